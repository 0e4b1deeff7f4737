#pragma once

#include <memory>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>

#include "gui/preferences/invitations/CMailMessage.h"
#include "gui/preferences/invitations/InvitationPlaceholders.h"

namespace klhelper
{
class MeetingIdentifier;
}

namespace klgui
{

// Composes the program's invitations and other prepared mails: a subject and
// a text template (the user's own stored text, percent-escaped, or the
// localised one) with their placeholders filled, handed to the invitation
// mail window, which shows it, copies its text or sends it at once. Holds no
// data; one instance per process while someone holds it (Shared). Main
// thread.
class MailUtil
{
public:
    // The living instance, or a new one when no one holds it.
    static std::shared_ptr<MailUtil> Shared();

    // To control this computer: "CustomInvitationSubject" and
    // "CustomInvitationText", else the localised texts; "@@NAME@@" is the
    // own display name. Shown in the window.
    void ComposeRemoteControlInvitation();
    // Into a meeting from `start` to `end` (equal times: an instant meeting
    // without end). The subject passed, else "CustomInvitationSubjectP",
    // else the localised one; "CustomInvitationTextP", else the localised
    // text. Shown in the window.
    void ComposeMeetingInvitation(const klhelper::MeetingIdentifier& meeting,
                                  const std::wstring& password, const std::wstring& subject,
                                  const boost::posix_time::ptime& start,
                                  const boost::posix_time::ptime& end,
                                  const std::wstring& conferenceCallText);
    // Into a video chat; copied to the clipboard when `copyToClipboard` is
    // set, else shown in the window.
    void ComposeVideoCallInvitation(const klhelper::MeetingIdentifier& meeting,
                                    const std::wstring& password, const std::wstring& subject,
                                    bool copyToClipboard);
    // Into a conference call; copied when `copyToClipboard` is set, else
    // handed to the mail program at once.
    void ComposeConferenceCallInvitation(const std::wstring& subject,
                                         const std::wstring& conferenceCallText,
                                         bool copyToClipboard);
    // The caller's texts and values, shown in the window titled `caption`;
    // a non-empty recipient is its one addressee.
    void ComposeMessage(const InvitationPlaceholders& placeholders, const std::wstring& recipient,
                        const std::wstring& subject, const std::wstring& text,
                        const std::wstring& caption);

    // An empty sender and address lists; subject and text with their
    // placeholders replaced.
    static CMailMessage BuildMailMessage(const InvitationPlaceholders& placeholders,
                                         const std::wstring& subject, const std::wstring& text);
    // The stored text decoded from its percent escapes when it is not empty,
    // else the localised text of `stringId` as it is.
    static std::wstring CustomOrLocalised(const wchar_t* key, const wchar_t* stringId);

private:
    // The last step of every builder: the message to a window titled
    // `caption`, copied (copy flag), sent (send flag) or shown.
    void ShowMailMessage(const InvitationPlaceholders& placeholders, const std::wstring& recipient,
                         const std::wstring& subject, const std::wstring& text,
                         const std::wstring& caption, bool copyToClipboard, bool send);
    // The meeting values over the defaults ("@@NAME@@", "@@MID@@",
    // "@@URL:MID@@", "@@PW:MEETING@@", "@@PW:MEETINGTEXT@@").
    static void SetMeetingValues(InvitationPlaceholders& placeholders,
                                 const klhelper::MeetingIdentifier& meeting,
                                 const std::wstring& password);
};

}  // namespace klgui
