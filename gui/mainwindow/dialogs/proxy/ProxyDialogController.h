#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/mainwindow/dialogs/ChoicePopUpView.h"
#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "gui/mainwindow/dialogs/password/PasswordObfuscator.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klgui
{

// The proxy sheet of the options window: no proxy (0), the system's proxy
// (1) or a manual one (2) with host, port, user name and password. OK sends
// the choice to the network side as the proxy-settings command (type 15,
// class 1; 2 the type, 3 "host:port", 4 the user name, 5 the password, the
// texts empty unless manual) and ends the sheet; the dialog writes no
// setting itself. A manual proxy without a host, or with a port that is
// not a number from 1 to 65535, keeps the sheet open with that field
// focused. The sheet shows the type as a pop-up button above the manual
// fields (the password a secret one), which only a manual proxy enables.
// Main thread.
class ProxyDialogController : public DialogBaseWindowController
{
public:
    static constexpr int kProxySettingsType = 15;

    // What the dialog's controls show and edit.
    struct Content
    {
        int selectedTag = 0;
        std::wstring ip;
        std::wstring port;
        std::wstring username;
        PasswordObfuscator password;
        // Exactly when selectedTag is 2: the manual fields are enabled.
        bool enableCustomSettings = false;
    };

    ProxyDialogController();

    // Fills the content from "Proxy_Type" (outside 0..2: 0), "Proxy_IP"
    // (split at its last colon), "ProxyUsername" and "ProxyPasswordAES".
    void WindowDidLoad();

    // The user's edits.
    void SelectTag(int tag);
    void SetIP(std::wstring ip);
    void SetPort(std::wstring port);
    void SetUsername(std::wstring username);
    // The password field's content after an edit.
    void SetPasswordField(std::wstring fieldContent);

    // True when the command was sent and the sheet ended.
    bool ClickOkButton();
    void ClickCancelButton();

    const Content& GetContent() const { return m_content; }
    // The focused field's name ("Host", "Port"), empty for none.
    const std::string& GetFirstResponder() const { return m_firstResponder; }

private:
    void ShowContent();
    void Focus(const std::shared_ptr<klplatform::EditableFieldView>& field);

    Content m_content;
    std::string m_firstResponder;
    std::shared_ptr<ChoicePopUpView> m_typeChoice;
    std::shared_ptr<klplatform::EditableFieldView> m_hostField;
    std::shared_ptr<klplatform::EditableFieldView> m_portField;
    std::shared_ptr<klplatform::EditableFieldView> m_usernameField;
    std::shared_ptr<klplatform::EditableFieldView> m_passwordField;
};

}  // namespace klgui
