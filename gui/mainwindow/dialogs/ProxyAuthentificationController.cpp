#include "gui/mainwindow/dialogs/ProxyAuthentificationController.h"

#include <memory>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{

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
    GetWindow()->SetButtons(
        {{"Save credentials", "", true, [this] { SetSaveCredentials(!m_saveCredentials); }},
         {klhelper::WStringToUtf8(TranslateStringID(L"IDS_CANCEL")), "\x1b", true,
          [this] { CloseDialogCancel(); }},
         {klhelper::WStringToUtf8(TranslateStringID(L"IDS_OK")), "\r", true,
          [this] { CloseDialogOK(); }}});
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
    const auto& window = GetWindow();
    window->SetLabel("Description", klhelper::WStringToUtf8(m_descriptionText));
    window->SetLabel("User name", klhelper::WStringToUtf8(m_username));
    window->SetLabel("Password", klhelper::WStringToUtf8(m_password.GetDisplayPassword()));
    window->SetLabel("Save credentials", m_saveCredentials ? "yes" : "no");
}

}  // namespace klgui
