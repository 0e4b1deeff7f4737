#include "gui/preferences/invitations/MailThreadInterface.h"

#include <boost/format.hpp>

#include "app/environment/UserNames.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/preferences/invitations/MailUtil.h"
#include "settings/user/CUserInfo.h"

MailThreadInterface::MailThreadInterface() : m_wrappedMailUtilPtr(klgui::MailUtil::Shared()) {}

void MailThreadInterface::ComposeRemoteControlInvitation()
{
    m_wrappedMailUtilPtr->ComposeRemoteControlInvitation();
}

void MailThreadInterface::ComposeRemoteControlMessage(const std::wstring& subject,
                                                      const std::wstring& content)
{
    klgui::InvitationPlaceholders placeholders;
    placeholders.SetPlaceholder(L"@@NAME@@", klshared::GetOwnDisplayName());
    m_wrappedMailUtilPtr->ComposeMessage(placeholders, std::wstring(), subject, content,
                                         TranslateStringID(L"IDS_MAILTO_CAPTION_PARTNER"));
}

void MailThreadInterface::ComposeMeetingMessage(const std::wstring& subject,
                                                const std::wstring& content)
{
    klgui::InvitationPlaceholders placeholders;
    placeholders.SetPlaceholder(L"@@NAME@@", klshared::GetDefaultMeetingUserName());
    m_wrappedMailUtilPtr->ComposeMessage(placeholders, std::wstring(), subject, content,
                                         TranslateStringID(L"IDS_MAILTO_CAPTION_PARTNER"));
}

void MailThreadInterface::ComposeMessage(const std::wstring& subject, const std::wstring& content,
                                         const std::wstring& caption, const std::wstring& recipient)
{
    m_wrappedMailUtilPtr->ComposeMessage(klgui::InvitationPlaceholders(), recipient, subject,
                                         content, caption);
}

void MailThreadInterface::ComposeVideoCallInvitation(const std::wstring& meetingId,
                                                     const std::wstring& password,
                                                     const std::wstring& subject,
                                                     bool copyToClipboard)
{
    m_wrappedMailUtilPtr->ComposeVideoCallInvitation(klhelper::MeetingIdentifier(meetingId),
                                                     password, subject, copyToClipboard);
}

void MailThreadInterface::ComposeConferenceCallInvitation(const std::wstring& dialInNumber,
                                                          const std::wstring& sessionNumber,
                                                          bool copyToClipboard)
{
    m_wrappedMailUtilPtr->ComposeConferenceCallInvitation(
        std::wstring(), ConferenceCallText(dialInNumber, sessionNumber), copyToClipboard);
}

std::wstring MailThreadInterface::ConferenceCallText(const std::wstring& dialInNumber,
                                                     const std::wstring& sessionNumber)
{
    const std::wstring format = TranslateStringID(L"IDS_CONFCALL_FORMAT_P3");
    try
    {
        return (boost::wformat(format) % dialInNumber % sessionNumber %
                TranslateStringID(L"IDS_CONFCALL_NUMBERS_LINK"))
            .str();
    }
    catch (const boost::io::format_error& error)
    {
        klhelper::Log(klhelper::LogFormat(L"MailThreadInterface: the conference-call text "
                                          L"%1% does not fit its values: %2%") %
                          format % klhelper::Utf8ToWString(error.what()),
                      klhelper::LogLevelError);
        return std::wstring();
    }
}
