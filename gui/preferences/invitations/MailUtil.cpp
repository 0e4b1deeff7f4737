#include "gui/preferences/invitations/MailUtil.h"

#include <mutex>

#include "app/environment/UserNames.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/SessionIdentifier.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "core/text/dates/TimeUtils.h"
#include "gui/preferences/invitations/InviteParticipantsController.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/user/CUserInfo.h"

namespace klgui
{
namespace
{

std::wstring DecodedEscapes(const std::wstring& text)
{
    return klhelper::Utf8ToWString(klhelper::PercentDecode(klhelper::WStringToUtf8(text)));
}

std::wstring StoredText(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(key) ? settings->GetString(key)
                                                           : std::wstring();
}

// The subject passed in, decoded, else the user's or the localised one.
std::wstring MeetingSubject(const std::wstring& subject, const wchar_t* localisedId)
{
    return subject.empty() ? MailUtil::CustomOrLocalised(L"CustomInvitationSubjectP", localisedId)
                           : DecodedEscapes(subject);
}

std::wstring Localised(const wchar_t* stringId)
{
    return TranslateStringID(stringId);
}

}  // namespace

std::shared_ptr<MailUtil> MailUtil::Shared()
{
    static std::mutex mutex;
    static std::weak_ptr<MailUtil> living;
    const std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<MailUtil> instance = living.lock();
    if (!instance)
    {
        instance = std::make_shared<MailUtil>();
        living = instance;
    }
    return instance;
}

std::wstring MailUtil::CustomOrLocalised(const wchar_t* key, const wchar_t* stringId)
{
    const std::wstring custom = StoredText(key);
    return custom.empty() ? Localised(stringId) : DecodedEscapes(custom);
}

void MailUtil::ComposeRemoteControlInvitation()
{
    InvitationPlaceholders placeholders;
    placeholders.SetPlaceholder(L"@@NAME@@", klshared::GetOwnDisplayName());
    ShowMailMessage(
        placeholders, std::wstring(),
        CustomOrLocalised(L"CustomInvitationSubject", L"IDS_INVITATION_SUBJECT_REMOTE_CONTROL"),
        CustomOrLocalised(L"CustomInvitationText", L"IDS_INVITE_MESSAGE_REMOTE_CONTROL"),
        Localised(L"IDS_MAILTO_CAPTION_PARTNER"), false, false);
}

void MailUtil::SetMeetingValues(InvitationPlaceholders& placeholders,
                                const klhelper::MeetingIdentifier& meeting,
                                const std::wstring& password)
{
    placeholders.SetPlaceholder(L"@@NAME@@", klshared::GetDefaultMeetingUserName());
    placeholders.SetPlaceholder(L"@@MID@@", meeting.ToString());
    placeholders.SetPlaceholder(L"@@URL:MID@@",
                                Localised(L"IDS_URL_MEETING") + meeting.ToCompactString());
    placeholders.SetPlaceholder(L"@@PW:MEETING@@", password);
    std::wstring passwordText;
    if (!password.empty())
    {
        passwordText = Localised(L"IDS_MEETING_INVITATION_PASSWORD");
        const std::size_t at = passwordText.find(L"%1%");
        if (at != std::wstring::npos)
        {
            passwordText.replace(at, 3, password);
        }
    }
    placeholders.SetPlaceholder(L"@@PW:MEETINGTEXT@@", passwordText);
}

void MailUtil::ComposeMeetingInvitation(const klhelper::MeetingIdentifier& meeting,
                                        const std::wstring& password, const std::wstring& subject,
                                        const boost::posix_time::ptime& start,
                                        const boost::posix_time::ptime& end,
                                        const std::wstring& conferenceCallText)
{
    InvitationPlaceholders placeholders;
    SetMeetingValues(placeholders, meeting, password);
    placeholders.SetPlaceholder(L"@@CONFCALL@@", conferenceCallText);
    placeholders.SetPlaceholder(L"@@TIMEZONE@@", klhelper::GetTimeZoneText(true));
    placeholders.SetPlaceholder(L"@@STARTTIME@@",
                                klhelper::TimeUtils::Time2String(start, L"%H:%M", false));
    const std::wstring mailSubject =
        MeetingSubject(subject, L"IDS_INVITATION_SUBJECT_PRESENTATION");
    if (start != end)
    {
        placeholders.SetPlaceholder(L"@@ENDTIME@@",
                                    klhelper::TimeUtils::Time2String(end, L"%H:%M", false));
        placeholders.SetPlaceholder(L"@@SUBJECT@@", mailSubject);
    }
    else
    {
        placeholders.SetPlaceholder(L"@@ENDTIME@@", Localised(L"IDS_MAIL_DEFAULT_NO_END"));
        placeholders.SetPlaceholder(L"@@SUBJECT@@",
                                    Localised(L"IDS_MAIL_DEFAULT_INSTANT_MEETING_SUBJECT"));
    }
    ShowMailMessage(placeholders, std::wstring(), mailSubject,
                    CustomOrLocalised(L"CustomInvitationTextP", L"IDS_MEETING_INVITATION_TEXT"),
                    Localised(L"IDS_MAILTO_CAPTION_PARTICIPANT"), false, false);
}

void MailUtil::ComposeVideoCallInvitation(const klhelper::MeetingIdentifier& meeting,
                                          const std::wstring& password, const std::wstring& subject,
                                          bool copyToClipboard)
{
    InvitationPlaceholders placeholders;
    SetMeetingValues(placeholders, meeting, password);
    ShowMailMessage(placeholders, std::wstring(),
                    MeetingSubject(subject, L"IDS_INVITATION_SUBJECT_PRESENTATION"),
                    Localised(L"IDS_VIDEOCHAT_INVITE_MESSAGE"),
                    Localised(L"IDS_MAILTO_CAPTION_PARTICIPANT"), copyToClipboard, false);
}

void MailUtil::ComposeConferenceCallInvitation(const std::wstring& subject,
                                               const std::wstring& conferenceCallText,
                                               bool copyToClipboard)
{
    InvitationPlaceholders placeholders;
    placeholders.SetPlaceholder(L"@@NAME@@", klshared::GetDefaultMeetingUserName());
    placeholders.SetPlaceholder(L"@@CONFCALL@@", conferenceCallText);
    ShowMailMessage(
        placeholders, std::wstring(),
        subject.empty() ? Localised(L"IDS_INVITATION_SUBJECT_CONFERENCE_CALL") : subject,
        Localised(L"IDS_CONFERENCE_CALL_INVITE_MESSAGE"),
        Localised(L"IDS_MAILTO_CAPTION_PARTICIPANT"), copyToClipboard, true);
}

void MailUtil::ComposeMessage(const InvitationPlaceholders& placeholders,
                              const std::wstring& recipient, const std::wstring& subject,
                              const std::wstring& text, const std::wstring& caption)
{
    ShowMailMessage(placeholders, recipient, subject, text, caption, false, false);
}

CMailMessage MailUtil::BuildMailMessage(const InvitationPlaceholders& placeholders,
                                        const std::wstring& subject, const std::wstring& text)
{
    CMailMessage message;
    message.m_subject = ReplacePlaceholders(placeholders, subject);
    message.m_text = ReplacePlaceholders(placeholders, text);
    return message;
}

void MailUtil::ShowMailMessage(const InvitationPlaceholders& placeholders,
                               const std::wstring& recipient, const std::wstring& subject,
                               const std::wstring& text, const std::wstring& caption,
                               bool copyToClipboard, bool send)
{
    CMailMessage message = BuildMailMessage(placeholders, subject, text);
    if (!recipient.empty())
    {
        message.m_toAddresses.push_back(recipient);
    }
    auto controller = std::make_shared<InviteParticipantsController>(caption);
    controller->SetMailMessage(message);
    if (copyToClipboard)
    {
        controller->CopyToClipboard();
    }
    else if (send)
    {
        controller->SendEMail();
    }
    else
    {
        controller->SetInstance(controller);
        controller->ShowWindow();
    }
}

}  // namespace klgui
