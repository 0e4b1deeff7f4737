#include "gui/mainwindow/dialogs/proxy/ProxyDialogController.h"

#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/machine/SystemProxies.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{
namespace proxysettings = klhelper::ipccontrol::proxysettings;

constexpr std::uint32_t kProxySettingsTarget = 1;
constexpr klplatform::WindowFrame kProxyFrame = {0, 0, 400, 230};

// The manual proxy's port as typed: a decimal number from 1 to 65535.
bool IsValidPort(const std::wstring& port)
{
    const auto read = klclientbase::SplitProxyAddress(L":" + port);
    return read.port && *read.port != 0;
}

const char* TagName(int tag)
{
    switch (tag)
    {
        case 1:
            return "System proxy";
        case 2:
            return "Manual proxy";
        default:
            return "No proxy";
    }
}

}  // namespace

ProxyDialogController::ProxyDialogController()
    : DialogBaseWindowController(klhelper::WStringToUtf8(TranslateStringID(L"IDS_PROXY_SETTINGS")))
{
    const auto& window = GetWindow();
    window->SetButtons({{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")), "\x1b", true,
                         [this] { ClickCancelButton(); }},
                        {klhelper::WStringToUtf8(TranslateStringID(L"IDS_OK")), "\r", true,
                         [this] { ClickOkButton(); }}});
    window->SetFrame(kProxyFrame);
    const auto stack = AddDialogStack(*window);
    // The proxy type: a press on an item's title chooses it, too.
    m_typeChoice = std::make_shared<ChoicePopUpView>("Proxy");
    m_typeChoice->SetItems({TagName(0), TagName(1), TagName(2)});
    m_typeChoice->SetChoiceHandler([this](int tag) { SelectTag(tag); });
    stack->AddArranged(m_typeChoice);
    const auto addField =
        [&stack](const char* name, bool secret, std::function<void(std::wstring)> store)
    {
        auto field = std::make_shared<klplatform::EditableFieldView>(name, secret);
        field->SetLabel(name);
        field->SetEditHandler([store = std::move(store)](const std::string& text)
                              { store(klhelper::Utf8ToWString(text)); });
        stack->AddArranged(field, klplatform::ViewAlignment::Fill);
        return field;
    };
    m_hostField = addField("Host", false, [this](std::wstring text) { SetIP(std::move(text)); });
    m_portField = addField("Port", false, [this](std::wstring text) { SetPort(std::move(text)); });
    m_usernameField =
        addField("User name", false, [this](std::wstring text) { SetUsername(std::move(text)); });
    m_passwordField = addField("Password", true,
                               [this](std::wstring text) { SetPasswordField(std::move(text)); });
    window->SetInitialFirstResponder(m_typeChoice);
}

void ProxyDialogController::Focus(const std::shared_ptr<klplatform::EditableFieldView>& field)
{
    m_firstResponder = field->GetName();
    GetWindow()->MakeFirstResponder(field);
}

void ProxyDialogController::WindowDidLoad()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        ShowContent();
        return;
    }
    int type = settings->GetInt(L"Proxy_Type");
    if (type < 0 || type > 2)
    {
        type = 0;
    }
    m_content.password.SetPrivatePassword(settings->GetString(L"ProxyPasswordAES"));
    const std::wstring address = settings->GetString(L"Proxy_IP");
    const klclientbase::ProxyAddress split = klclientbase::SplitProxyAddress(address);
    const std::wstring host = split.host;
    const std::uint16_t port = split.port.value_or(0);
    m_content.selectedTag = type;
    m_content.enableCustomSettings = type == 2;
    m_content.ip = host;
    m_content.port = port == 0 ? std::wstring() : std::to_wstring(port);
    m_content.username = settings->GetString(L"ProxyUsername");
    ShowContent();
}

void ProxyDialogController::SelectTag(int tag)
{
    m_content.selectedTag = tag;
    m_content.enableCustomSettings = tag == 2;
    ShowContent();
}

void ProxyDialogController::SetIP(std::wstring ip)
{
    m_content.ip = std::move(ip);
    ShowContent();
}

void ProxyDialogController::SetPort(std::wstring port)
{
    m_content.port = std::move(port);
    ShowContent();
}

void ProxyDialogController::SetUsername(std::wstring username)
{
    m_content.username = std::move(username);
    ShowContent();
}

void ProxyDialogController::SetPasswordField(std::wstring fieldContent)
{
    m_content.password.SetDisplayPassword(std::move(fieldContent));
    ShowContent();
}

bool ProxyDialogController::ClickOkButton()
{
    std::wstring address;
    std::wstring username;
    std::wstring password;
    std::uint32_t type = 0;
    if (m_content.selectedTag == 2)
    {
        if (m_content.ip.empty())
        {
            Focus(m_hostField);
            return false;
        }
        if (m_content.port.empty() || !IsValidPort(m_content.port))
        {
            Focus(m_portField);
            return false;
        }
        address = m_content.ip + L":" + m_content.port;
        username = m_content.username;
        password = m_content.password.GetPrivatePassword();
        type = 2;
    }
    else if (m_content.selectedTag == 1)
    {
        const auto proxies = klplatform::GetSystemHttpProxies();
        const bool hasHost = !proxies.empty() && !proxies.front().host.empty();
        const bool hasPort = hasHost && proxies.front().port.value_or(0) != 0;
        if (!hasHost)
        {
            klhelper::Log(L"Check BrowserProxy configuration; no ip found",
                          klhelper::LogLevelWarning);
        }
        if (!hasPort)
        {
            klhelper::Log(L"Check BrowserProxy configuration; no port found",
                          klhelper::LogLevelWarning);
        }
        type = 1;
    }
    m_firstResponder.clear();
    klhelper::BCommand command(kProxySettingsType, 1, nullptr);
    command.AddParamUInt(proxysettings::kType, type);
    command.AddParam(proxysettings::kAddress, address);
    command.AddParam(proxysettings::kUser, username);
    command.AddParam(proxysettings::kPassword, password);
    if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
    {
        endpoint->SendCommand(command, kProxySettingsTarget);
    }
    else
    {
        klhelper::Log(
            L"ProxyDialogController: no link to the network side, the proxy choice "
            L"is not sent",
            klhelper::LogLevelWarning);
    }
    CloseDialogOK();
    return true;
}

void ProxyDialogController::ClickCancelButton()
{
    CloseDialogCancel();
}

void ProxyDialogController::ShowContent()
{
    // The record line says what the greyed fields show.
    GetWindow()->SetLabel("Manual settings",
                          m_content.enableCustomSettings ? "enabled" : "disabled");
    m_typeChoice->SetSelected(m_content.selectedTag);
    m_hostField->SetText(klhelper::WStringToUtf8(m_content.ip));
    m_portField->SetText(klhelper::WStringToUtf8(m_content.port));
    m_usernameField->SetText(klhelper::WStringToUtf8(m_content.username));
    m_passwordField->SetText(klhelper::WStringToUtf8(m_content.password.GetDisplayPassword()));
    for (const auto& field : {m_hostField, m_portField, m_usernameField, m_passwordField})
    {
        field->SetEnabled(m_content.enableCustomSettings);
    }
}

}  // namespace klgui
