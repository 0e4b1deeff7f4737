#pragma once

#include <functional>
#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "gui/mainwindow/dialogs/password/PasswordObfuscator.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

// The sheet that asks for the proxy's credentials when the network side
// reports that the proxy wants them: a description, the user name and the
// password (a secret field, prefilled), and a check box whether to store
// them. When the sheet ends the
// callback hears (accepted = OK, user name, password, save). Main thread.
class ProxyAuthentificationController : public DialogBaseWindowController
{
public:
    using Callback = std::function<void(bool accepted, const std::wstring& username,
                                        const std::wstring& password, bool save)>;

    ProxyAuthentificationController(std::wstring username, const std::wstring& password,
                                    std::wstring description, Callback callback);
    ~ProxyAuthentificationController() override;

    // Shows the sheet on the parent window; its end answers the callback
    // once.
    void BeginSheetOn(std::int64_t parentWindow);

    const std::wstring& GetDescriptionText() const { return m_descriptionText; }
    const std::wstring& GetUsername() const { return m_username; }
    const std::wstring& GetPassword() const { return m_password.GetPrivatePassword(); }
    bool GetSaveCredentials() const { return m_saveCredentials; }

    // The user's edits.
    void SetUsername(std::wstring username);
    void SetPasswordField(std::wstring fieldContent);
    void SetSaveCredentials(bool save);

private:
    void ShowContent();

    std::wstring m_descriptionText;
    std::wstring m_username;
    PasswordObfuscator m_password;
    bool m_saveCredentials = false;
    Callback m_callback;
    std::shared_ptr<klplatform::TextView> m_descriptionView;
    std::shared_ptr<klplatform::EditableFieldView> m_usernameField;
    std::shared_ptr<klplatform::EditableFieldView> m_passwordField;
    std::shared_ptr<klplatform::CheckBoxView> m_saveBox;
};

}  // namespace klgui
