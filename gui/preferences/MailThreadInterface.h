#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/boxes/KLSingleton.h"

namespace klhelper
{
class MeetingIdentifier;
}

// Composes e-mail messages in the user's mail program.
class MailThreadInterface : public KLSingleton<MailThreadInterface>
{
public:
    // Placeholders of an invitation's texts and their values, replaced in
    // this order.
    using Placeholders = std::vector<std::pair<std::wstring, std::wstring>>;

    // This platform has no mail program to hand a composed message to: each
    // call logs that nothing was composed and answers false.
    bool ComposeRemoteControlInvitation();
    bool ComposeMessage(const std::wstring& subject, const std::wstring& content,
                        const std::wstring& caption, const std::wstring& recipient = L"");

    // The invitation into a meeting that starts now: the subject
    // ("CustomInvitationSubjectP", else the localised one) and the text
    // ("CustomInvitationTextP", else the localised one) with the meeting's
    // identifier, password and conference-call text filled in, opened as a
    // "mailto:" address in the desktop's mail program. False when nothing
    // opened it.
    bool ComposeMeetingInvitation(const klhelper::MeetingIdentifier& meeting,
                                  const std::wstring& password,
                                  const std::wstring& conferenceCallText);

    // Each key's occurrences, from the start, in the given order; the search
    // goes on behind each inserted value, and later keys also search the
    // values inserted for earlier ones.
    static std::wstring ReplacePlaceholders(const Placeholders& placeholders, std::wstring text);
    // The "mailto:" address of a message without recipient.
    static std::string MailtoAddress(const std::wstring& subject, const std::wstring& body);
};
