#include "gui/mainwindow/dialogs/proxy/ProxyAuthentificationController.h"

#include <memory>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/dialogs/DialogContent.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

constexpr klplatform::WindowFrame kCredentialsFrame = {0, 0, 400, 200};

}  // namespace

ProxyAuthentificationController::ProxyAuthentificationController(std::wstring username,
                                                                 const std::wstring& password,
                                                                 std::wstring description,
                                                                 Callback callback)
    : DialogBaseWindowController("Proxy authentication"),
      m_descriptionText(std::move(description)),
      m_username(std::move(username)),
      m_password(password),
      m_callback(std::move(callback))
{
    const auto& window = GetWindow();
    window->SetButtons({{klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")), "\x1b", true,
                         [this] { CloseDialogCancel(); }},
                        {klhelper::WStringToUtf8(TranslateStringID(L"IDS_OK")), "\r", true,
                         [this] { CloseDialogOK(); }}});
    window->SetFrame(kCredentialsFrame);
    const auto stack = AddDialogStack(*window);
    m_descriptionView = std::make_shared<klplatform::TextView>("Description");
    m_descriptionView->SetWraps(true);
    stack->AddArranged(m_descriptionView, klplatform::ViewAlignment::Fill);
    m_usernameField = std::make_shared<klplatform::EditableFieldView>("User name");
    m_usernameField->SetLabel("User name");
    m_usernameField->SetEditHandler([this](const std::string& text)
                                    { SetUsername(klhelper::Utf8ToWString(text)); });
    stack->AddArranged(m_usernameField, klplatform::ViewAlignment::Fill);
    m_passwordField = std::make_shared<klplatform::EditableFieldView>("Password", true);
    m_passwordField->SetLabel("Password");
    m_passwordField->SetEditHandler([this](const std::string& text)
                                    { SetPasswordField(klhelper::Utf8ToWString(text)); });
    stack->AddArranged(m_passwordField, klplatform::ViewAlignment::Fill);
    m_saveBox = std::make_shared<klplatform::CheckBoxView>("Save credentials", "Save credentials");
    m_saveBox->SetToggleHandler([this](bool checked) { SetSaveCredentials(checked); });
    stack->AddArranged(m_saveBox);
    window->SetInitialFirstResponder(m_usernameField);
    ShowContent();
}

ProxyAuthentificationController::~ProxyAuthentificationController()
{
    m_callback = nullptr;
}

void ProxyAuthentificationController::BeginSheetOn(std::int64_t parentWindow)
{
    BeginSheet(parentWindow,
               [this](int code)
               {
                   const Callback callback = std::move(m_callback);
                   m_callback = nullptr;
                   if (callback)
                   {
                       callback(code == kCodeOK, m_username, m_password.GetPrivatePassword(),
                                m_saveCredentials);
                   }
                   // Whoever presented the sheet may let it hold itself.
                   SetInstance(nullptr);
               });
}

void ProxyAuthentificationController::SetUsername(std::wstring username)
{
    m_username = std::move(username);
    ShowContent();
}

void ProxyAuthentificationController::SetPasswordField(std::wstring fieldContent)
{
    m_password.SetDisplayPassword(std::move(fieldContent));
    ShowContent();
}

void ProxyAuthentificationController::SetSaveCredentials(bool save)
{
    m_saveCredentials = save;
    ShowContent();
}

void ProxyAuthentificationController::ShowContent()
{
    m_descriptionView->SetText(klhelper::WStringToUtf8(m_descriptionText));
    m_usernameField->SetText(klhelper::WStringToUtf8(m_username));
    m_passwordField->SetText(klhelper::WStringToUtf8(m_password.GetDisplayPassword()));
    m_saveBox->SetChecked(m_saveCredentials);
}

}  // namespace klgui
