#pragma once

#include <memory>
#include <string>

#include "app/boxes/KLSingleton.h"

namespace klgui
{
class MailUtil;
}

// The interface's entry to the invitations and prepared mails: it holds the
// shared composer for its own life and turns the callers' texts into its
// calls. Main thread.
class MailThreadInterface : public KLSingleton<MailThreadInterface>
{
public:
    MailThreadInterface();

    std::shared_ptr<klgui::MailUtil> GetMailUtil() const { return m_wrappedMailUtilPtr; }

    void ComposeRemoteControlInvitation();
    // The defaults plus "@@NAME@@" = the own display name, no recipient,
    // the partner's caption.
    void ComposeRemoteControlMessage(const std::wstring& subject, const std::wstring& content);
    // The same with "@@NAME@@" = the meeting name.
    void ComposeMeetingMessage(const std::wstring& subject, const std::wstring& content);
    // The defaults; no recipient when it is empty.
    void ComposeMessage(const std::wstring& subject, const std::wstring& content,
                        const std::wstring& caption, const std::wstring& recipient = L"");
    // `meetingId` as the user reads it ("m12-345-678").
    void ComposeVideoCallInvitation(const std::wstring& meetingId, const std::wstring& password,
                                    const std::wstring& subject, bool copyToClipboard);
    // The localised conference-call text with the dial-in and session
    // numbers (empty, and logged, when the localised format does not fit).
    void ComposeConferenceCallInvitation(const std::wstring& dialInNumber,
                                         const std::wstring& sessionNumber, bool copyToClipboard);

    // The conference-call text ComposeConferenceCallInvitation composes.
    static std::wstring ConferenceCallText(const std::wstring& dialInNumber,
                                           const std::wstring& sessionNumber);

private:
    std::shared_ptr<klgui::MailUtil> m_wrappedMailUtilPtr;
};
