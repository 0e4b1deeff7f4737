#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/mainwindow/dialogs/proxy/ProxyAuthentificationController.h"
#include "gui/mainwindow/dialogs/proxy/ProxyDialogController.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxyGUI.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "tests/gui/edition/MainWindowFixture.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/FakeIpcEndpoint.h"

namespace klgui
{
namespace
{
namespace proxyinformation = klhelper::ipccontrol::proxyinformation;
namespace proxysettings = klhelper::ipccontrol::proxysettings;

constexpr std::uint32_t kInterfaceType = 4;
constexpr std::uint32_t kNetworkSideType = 1;

// Fresh user settings and a recording link to the network side.
class ProxyTest : public ::testing::Test
{
protected:
    ProxyTest() { klshared::SetSettingsIpcEndpoint(m_endpoint); }
    ~ProxyTest() override { klshared::SetSettingsIpcEndpoint(nullptr); }

    void StoreProxy(int type, const std::wstring& address, const std::wstring& user = L"",
                    const std::wstring& password = L"")
    {
        m_settings.Set(L"Proxy_Type", type);
        m_settings.Set(L"Proxy_IP", address);
        m_settings.Set(L"ProxyUsername", user);
        m_settings.Set(L"ProxyPasswordAES", password);
    }
    // What was sent of one command type (the settings changes travel too).
    std::vector<kltest::FakeIpcEndpoint::Sent> Sent(std::uint8_t type)
    {
        std::vector<kltest::FakeIpcEndpoint::Sent> sent;
        for (auto& command : m_endpoint->TakeSent())
        {
            if (command.command.GetCommandType() == type)
            {
                sent.push_back(std::move(command));
            }
        }
        return sent;
    }
    std::shared_ptr<ProxyDialogController> OpenDialog()
    {
        auto dialog = std::make_shared<ProxyDialogController>();
        dialog->WindowDidLoad();
        dialog->BeginSheet(m_options->GetNumber(),
                           [this](int code) { m_sheetCodes.push_back(code); });
        return dialog;
    }

    kltest::GuiSettingsFixture m_settings;
    std::shared_ptr<kltest::FakeIpcEndpoint> m_endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(kInterfaceType, kNetworkSideType);
    std::shared_ptr<klplatform::HeadlessWindow> m_options =
        klplatform::HeadlessWindow::Create("Options");
    std::vector<int> m_sheetCodes;
};

TEST_F(ProxyTest, TheDialogShowsTheStoredProxy)
{
    struct Case
    {
        int type;
        std::wstring address;
        int tag;
        std::wstring host;
        std::wstring port;
    };
    for (const Case& c : std::vector<Case>{{2, L"proxy.example:8080", 2, L"proxy.example", L"8080"},
                                           {2, L"proxyhost", 2, L"proxyhost", L""},
                                           {2, L"proxyhost:99999", 2, L"proxyhost", L""},
                                           {1, L"[::1]:3128", 1, L"[::1]", L"3128"},
                                           {7, L"proxy.example:8080", 0, L"proxy.example", L"8080"},
                                           {-1, L"", 0, L"", L""}})
    {
        SCOPED_TRACE(c.type);
        StoreProxy(c.type, c.address, L"alice", L"pw");
        const auto dialog = OpenDialog();
        const auto& content = dialog->GetContent();
        EXPECT_EQ(content.selectedTag, c.tag);
        EXPECT_EQ(content.enableCustomSettings, c.tag == 2);
        EXPECT_EQ(content.ip, c.host);
        EXPECT_EQ(content.port, c.port);
        EXPECT_EQ(content.username, L"alice");
        EXPECT_EQ(content.password.GetPrivatePassword(), L"pw");
        EXPECT_EQ(dialog->GetWindow()->GetLabel("Password"), "****")
            << "a secret field shows only that it holds text";
        dialog->ClickCancelButton();
    }
    EXPECT_TRUE(Sent(15).empty()) << "Cancel sends nothing";
    EXPECT_EQ(m_sheetCodes, std::vector<int>(6, 0));
}

TEST_F(ProxyTest, OkSendsTheProxySettingsCommandOfTheChosenType)
{
    struct Case
    {
        int tag;
        const char* title;
        std::uint32_t type;
        std::wstring address;
        std::wstring user;
        std::wstring password;
    };
    for (const Case& c :
         std::vector<Case>{{2, "Manual proxy", 2, L"proxy.example:8080", L"alice", L"pw"},
                           {1, "System proxy", 1, L"", L"", L""},
                           {0, "No proxy", 0, L"", L"", L""}})
    {
        SCOPED_TRACE(c.tag);
        StoreProxy(2, L"proxy.example:8080", L"alice", L"pw");
        const auto dialog = OpenDialog();
        // The choice of the type enables the manual fields at once.
        const auto& window = dialog->GetWindow();
        EXPECT_TRUE(window->GetContentView()->PressText(c.title));
        EXPECT_EQ(window->GetLabel("Proxy"), std::string(c.title) + " \xe2\x96\xbe");
        EXPECT_EQ(dialog->GetContent().enableCustomSettings, c.tag == 2);
        EXPECT_EQ(window->EditTextField("User name", "alice"), c.tag == 2)
            << "only a manual proxy takes edits of its fields";
        EXPECT_EQ(dialog->GetWindow()->GetLabel("Manual settings"),
                  c.tag == 2 ? "enabled" : "disabled");
        EXPECT_TRUE(dialog->ClickOkButton());

        const auto sent = Sent(15);
        ASSERT_EQ(sent.size(), 1u);
        const klhelper::BCommand& command = sent[0].command;
        EXPECT_EQ(sent[0].mask, kNetworkSideType);
        EXPECT_FALSE(sent[0].withCallback);
        EXPECT_EQ(command.GetCommandType(), 15);
        EXPECT_EQ(command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 1);
        const auto type = command.GetParam(proxysettings::kType);
        // Four bytes, little-endian.
        ASSERT_EQ(type.Length(), 4u);
        EXPECT_EQ((std::vector<std::uint8_t>(type.Data(), type.Data() + 4)),
                  (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.type), 0, 0, 0}));
        EXPECT_EQ(command.GetParamString(proxysettings::kAddress).second, c.address);
        EXPECT_EQ(command.GetParamString(proxysettings::kUser).second, c.user);
        EXPECT_EQ(command.GetParamString(proxysettings::kPassword).second, c.password);
        const std::pair<std::uint8_t, std::wstring> texts[] = {
            {proxysettings::kAddress, c.address},
            {proxysettings::kUser, c.user},
            {proxysettings::kPassword, c.password}};
        for (const auto& [text, expected] : texts)
        {
            // UTF-16 with its terminator; an empty text is the terminator.
            const auto raw = command.GetParam(text);
            EXPECT_EQ(raw.Length(), 2 * (expected.size() + 1));
            EXPECT_EQ(raw.Data()[raw.Length() - 2], 0);
            EXPECT_EQ(raw.Data()[raw.Length() - 1], 0);
        }
        EXPECT_FALSE(dialog->GetWindow()->IsVisible());
    }
    EXPECT_EQ(m_sheetCodes, std::vector<int>(3, 1));
    // The dialog writes no setting itself.
    EXPECT_EQ(m_settings.Settings().GetInt(L"Proxy_Type"), 2);
}

TEST_F(ProxyTest, AManualProxyNeedsAHostAndAPortFromOneTo65535)
{
    StoreProxy(2, L"proxyhost");
    const auto dialog = OpenDialog();
    EXPECT_FALSE(dialog->ClickOkButton());
    EXPECT_EQ(dialog->GetFirstResponder(), "Port");
    for (const wchar_t* port : {L"0", L"65536", L"80a", L"-1", L" 80"})
    {
        dialog->SetPort(port);
        EXPECT_FALSE(dialog->ClickOkButton()) << klhelper::WStringToUtf8(port);
        EXPECT_EQ(dialog->GetFirstResponder(), "Port");
    }
    EXPECT_EQ(dialog->GetWindow()->GetFirstResponder()->GetName(), "Port");
    EXPECT_TRUE(dialog->GetWindow()->EditTextField("Host", ""));
    EXPECT_TRUE(dialog->GetWindow()->EditTextField("Port", "65535"));
    EXPECT_FALSE(dialog->ClickOkButton());
    EXPECT_EQ(dialog->GetFirstResponder(), "Host");
    EXPECT_EQ(dialog->GetWindow()->GetFirstResponder()->GetName(), "Host");
    EXPECT_TRUE(Sent(15).empty());
    EXPECT_TRUE(dialog->GetWindow()->IsVisible()) << "the sheet stays open";
    EXPECT_TRUE(m_sheetCodes.empty());

    dialog->SetIP(L"edge");
    dialog->SetPasswordField(L"typed");
    EXPECT_TRUE(dialog->ClickOkButton());
    const auto sent = Sent(15);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command.GetParamString(proxysettings::kAddress).second, L"edge:65535");
    EXPECT_EQ(sent[0].command.GetParamString(proxysettings::kPassword).second, L"typed");
}

TEST(ProxyAuthentificationTest, TheCredentialsSheetAnswersWhatTheUserChose)
{
    kltest::MainWindowFixture main;
    using Answer = std::tuple<bool, std::wstring, std::wstring, bool>;
    std::vector<Answer> answers;
    const auto record =
        [&answers](bool accepted, const std::wstring& user, const std::wstring& password, bool save)
    { answers.emplace_back(accepted, user, password, save); };

    main.m_mainWindow->ShowProxyAuthentification(L"proxy.example:8080", L"", record, L"alice",
                                                 L"old");
    auto sheet = klplatform::HeadlessWindow::Find("Proxy authentication");
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->GetSheetParent(), main.m_controller->GetWindow()->GetNumber());
    EXPECT_EQ(sheet->GetLabel("Description"),
              klhelper::WStringToUtf8(
                  CMainWindow::ProxyAuthentificationDescription(L"proxy.example:8080", L"")));
    EXPECT_EQ(sheet->GetLabel("User name"), "alice");
    EXPECT_EQ(sheet->GetLabel("Password"), "****");
    EXPECT_TRUE(sheet->PrintsLine("[ ] Save credentials"));
    EXPECT_TRUE(sheet->GetContentView()->PressText("Save credentials"));
    EXPECT_TRUE(sheet->PrintsLine("[x] Save credentials"));
    EXPECT_TRUE(sheet->PressKey("\r"));
    EXPECT_FALSE(sheet->IsVisible());
    sheet.reset();

    main.m_mainWindow->ShowProxyAuthentification(L"proxy.example:8080", L"", record, L"bob", L"pw");
    sheet = klplatform::HeadlessWindow::Find("Proxy authentication");
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->PressKey("\x1b"));
    EXPECT_FALSE(sheet->IsVisible());
    EXPECT_FALSE(sheet->PressKey("\x1b")) << "the ended sheet's controller is gone";

    EXPECT_EQ(answers, (std::vector<Answer>{Answer{true, L"alice", L"old", true},
                                            Answer{false, L"bob", L"pw", false}}))
        << "each sheet answers once";
}

TEST(ProxyAuthentificationTest, EditsReachTheAnswer)
{
    std::vector<std::tuple<bool, std::wstring, std::wstring, bool>> answers;
    const auto parent = klplatform::HeadlessWindow::Create("Main");
    const auto dialog = std::make_shared<ProxyAuthentificationController>(
        L"alice", L"old", L"why",
        [&answers](bool accepted, const std::wstring& user, const std::wstring& password, bool save)
        { answers.emplace_back(accepted, user, password, save); });
    dialog->BeginSheetOn(parent->GetNumber());
    const auto& window = dialog->GetWindow();
    EXPECT_TRUE(window->EditTextField("User name", "carol"));
    EXPECT_TRUE(window->EditTextField("Password", "***x"));
    EXPECT_EQ(window->GetLabel("User name"), "carol");
    dialog->CloseDialogOK();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_tuple(true, std::wstring(L"carol"), std::wstring(L"x"), false))
        << "the prefilled password is replaced by what was typed";
}

// The listener's requests as the network side sees them.
class WorkingProxyTest : public ProxyTest
{
protected:
    std::vector<kltest::FakeIpcEndpoint::Sent> Requests()
    {
        auto sent = Sent(47);
        for (const auto& request : sent)
        {
            EXPECT_EQ(request.command.GetCommandType(), 47);
            EXPECT_EQ(request.command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second,
                      1);
            EXPECT_EQ(request.command.GetParamUChar(proxyinformation::kIsRequest).second, 1);
            EXPECT_EQ(request.mask, kNetworkSideType);
            EXPECT_TRUE(request.withCallback);
            EXPECT_EQ(request.timeoutSeconds, 10u);
        }
        return sent;
    }
    static klhelper::BCommand AnswerTo(const kltest::FakeIpcEndpoint::Sent& request,
                                       std::optional<std::uint32_t> type,
                                       const std::wstring& address, const std::wstring& user)
    {
        klhelper::BCommand answer(47, 1, nullptr);
        answer.AddParamUInt(klhelper::BCommand::kParamRequestId, request.id);
        if (type)
        {
            answer.AddParamUInt(proxyinformation::kType, *type);
        }
        answer.AddParam(proxyinformation::kAddress, address);
        answer.AddParam(proxyinformation::kUser, user);
        answer.AddParam(proxyinformation::kPassword, std::wstring());
        return answer;
    }
};

TEST_F(WorkingProxyTest, OneListenerAsksOnceAndAgainAtEachChangeOfItsKeys)
{
    auto first = WorkingProxyGUI::GetListener();
    auto second = WorkingProxyGUI::GetListener();
    EXPECT_EQ(first->GetListener(), second->GetListener());
    EXPECT_EQ(Requests().size(), 1u);

    for (const wchar_t* key : {L"Proxy_Type", L"Proxy_IP", L"ProxyUsername", L"ProxyPasswordAES"})
    {
        m_settings.Set(key, key == std::wstring(L"Proxy_Type") ? klhelper::PropertyValue(1)
                                                               : klhelper::PropertyValue(L"x"));
        EXPECT_EQ(Requests().size(), 1u) << klhelper::WStringToUtf8(key);
    }
    m_settings.Set(L"Is_Logged_In", true);
    EXPECT_EQ(Requests().size(), 1u);
    m_settings.Set(L"ClientIdOfSession", 3);
    EXPECT_EQ(Requests().size(), 0u) << "other keys ask nothing";

    // With every handle gone, the listener goes; the next one asks anew.
    const std::weak_ptr<klclientbase::WorkingProxy::Listener> watch = first->GetListener();
    first.reset();
    second.reset();
    EXPECT_TRUE(watch.expired());
    m_settings.Set(L"ProxyUsername", std::wstring(L"y"));
    EXPECT_EQ(Requests().size(), 0u);
    const auto third = WorkingProxyGUI::GetListener();
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(WorkingProxyTest, TheAnswerBecomesTheWorkingProxy)
{
    const auto handle = WorkingProxyGUI::GetListener();
    auto initial = Requests();
    ASSERT_EQ(initial.size(), 1u);
    int changes = 0;
    const boost::signals2::scoped_connection counting =
        handle->GetListener()->changed.connect([&changes] { ++changes; });

    EXPECT_TRUE(m_endpoint->Answer(AnswerTo(initial[0], 2u, L"proxy.example:8080", L"alice")));
    auto options = handle->GetProxyOptions();
    ASSERT_TRUE(options);
    EXPECT_EQ(options->host, L"proxy.example");
    EXPECT_EQ(options->port, 8080);
    EXPECT_EQ(options->user, std::wstring(L"alice"));
    EXPECT_EQ(changes, 1);

    // The same answer again changes nothing; the handle's callback still
    // hears it once.
    int called = 0;
    handle->RequestWorkingProxy([&called] { ++called; });
    auto again = Requests();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(m_endpoint->Answer(AnswerTo(again[0], 2u, L"proxy.example:8080", L"alice")));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(called, 1);

    // A request that times out falls back to the direct connection; so does
    // an answer without a type, and an address without a port gives no
    // options.
    handle->RequestWorkingProxy([&called] { ++called; });
    EXPECT_TRUE(m_endpoint->TimeOut(Requests().at(0).id));
    EXPECT_EQ(handle->GetListener()->GetProxy().type, 0);
    EXPECT_FALSE(handle->GetProxyOptions());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(called, 2) << "once, through the change";

    handle->GetListener()->RequestUpdate();
    EXPECT_TRUE(m_endpoint->Answer(AnswerTo(Requests().at(0), 2u, L"proxyhost", L"")));
    EXPECT_EQ(handle->GetListener()->GetProxy().type, 2);
    EXPECT_FALSE(handle->GetProxyOptions());
}

TEST_F(WorkingProxyTest, AnAnswerForAHandleThatWentAwayIsDropped)
{
    const auto keep = WorkingProxyGUI::GetListener();
    Requests();
    auto gone = WorkingProxyGUI::GetListener();
    int called = 0;
    gone->RequestWorkingProxy([&called] { ++called; });
    const auto request = Requests().at(0);
    gone.reset();
    EXPECT_TRUE(m_endpoint->Answer(AnswerTo(request, 2u, L"proxy.example:8080", L"")));
    EXPECT_EQ(called, 0);
    EXPECT_EQ(keep->GetListener()->GetProxy().type, -1) << "not updated by that request";
}

}  // namespace
}  // namespace klgui
