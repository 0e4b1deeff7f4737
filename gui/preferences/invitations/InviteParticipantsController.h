#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "gui/preferences/invitations/CMailMessage.h"

namespace klplatform
{
class EditableFieldView;
}  // namespace klplatform

namespace klgui
{

class CMessageBoxImpl;

// The small window that shows a prepared mail before it leaves the program:
// its subject and its editable text, with Send (the mail program, through a
// "mailto:" link) and Copy (the text to the clipboard). The same controller
// copies or sends a prepared mail without being shown. A caller that shows
// it lets the window hold the controller (SetInstance) until it closes.
// Main thread.
class InviteParticipantsController : public DialogBaseWindowController
{
public:
    // The window titled `title` (the caption of the mail's kind).
    explicit InviteParticipantsController(const std::wstring& title);
    ~InviteParticipantsController() override;

    // Copies every field; the shown subject and text become the message's.
    void SetMailMessage(const CMailMessage& message);
    CMailMessage GetMailMessage() const { return m_mailMessage; }

    // What the window shows; the user's edits change these, not the
    // message.
    const std::wstring& GetSubject() const { return m_subject; }
    const std::wstring& GetMessage() const { return m_message; }
    void SetSubject(std::wstring subject);
    void SetMessage(std::wstring message);

    // The recipients, copy and blind-copy recipients of the message, each
    // list joined by ",", with the shown subject and text, to the mail
    // program. When nothing takes the link, an alert on the window says
    // that no mail program is there. True when the mail program took it.
    bool SendEMail();
    // The shown text (not the subject) to the general pasteboard.
    void CopyToClipboard();

    static std::vector<std::wstring> ListFromAddressList(const std::vector<std::wstring>& list);

protected:
    // Releases the controller the window held while it was shown.
    void WindowWillClose() override;

private:
    void ShowContent();

    CMailMessage m_mailMessage;
    std::wstring m_subject;
    std::wstring m_message;
    std::shared_ptr<klplatform::EditableFieldView> m_subjectField;
    std::shared_ptr<klplatform::EditableFieldView> m_messageField;
    // The alert that no mail program took the message, while it shows.
    std::shared_ptr<CMessageBoxImpl> m_noMailProgramAlert;
};

}  // namespace klgui
