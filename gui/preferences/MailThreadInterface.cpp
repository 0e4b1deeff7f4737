/*
 * Builds a meeting invitation as a "mailto:" address and gives it to the desktop. Subject and body
 * each start as the user's stored text or the localised one, then have their placeholders filled
 * and are percent-encoded into the address. The other two compose calls only log and answer false.
 */
#include "gui/preferences/MailThreadInterface.h"

#include "app/text/TranslateStringID.h"
#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "platform/application/services/UrlOpener.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace
{

// A text the user stored (kept percent-escaped), else the localised one.
std::wstring CustomOrLocalised(const wchar_t* key, const wchar_t* stringId)
{
    // Without user settings the custom text counts as empty, so the localised text is used.
    const auto settings = klshared::GetUserSettings();
    const std::wstring custom = settings ? settings->GetString(key) : std::wstring();
    if (!custom.empty())
    {
        // The escapes stand for UTF-8 bytes, so decoding has to happen on the UTF-8 form, before
        // the conversion to wide characters.
        return klhelper::Utf8ToWString(klhelper::PercentDecode(klhelper::WStringToUtf8(custom)));
    }
    return TranslateStringID(stringId);
}

}  // namespace

bool MailThreadInterface::ComposeRemoteControlInvitation()
{
    klhelper::Log(L"MailThreadInterface: no mail program; invitation not composed",
                  klhelper::LogLevelWarning);
    return false;
}

bool MailThreadInterface::ComposeMessage(const std::wstring& subject, const std::wstring&,
                                         const std::wstring&, const std::wstring&)
{
    // Only the subject reaches the log; the other three texts are left out.
    klhelper::Log(
        klhelper::LogFormat(L"MailThreadInterface: no mail program; %1% not composed") % subject,
        klhelper::LogLevelWarning);
    return false;
}

std::wstring MailThreadInterface::ReplacePlaceholders(const Placeholders& placeholders,
                                                      std::wstring text)
{
    for (const auto& [key, value] : placeholders)
    {
        // An empty key is found at every position, so the loop below would never end.
        if (key.empty())
        {
            continue;
        }
        // Going on behind the value keeps a value that holds its own key from being replaced
        // again: "%1%" with the value "x%1%" turns "PW: %1%" into "PW: x%1%" and stops.
        for (std::size_t at = text.find(key); at != std::wstring::npos;
             at = text.find(key, at + value.size()))
        {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

std::string MailThreadInterface::MailtoAddress(const std::wstring& subject,
                                               const std::wstring& body)
{
    // Only the unreserved marks stay: "&", "=" and "?" would end a field.
    constexpr const char* kKept = "-._~";
    // A subject "a&b" is sent as "a%26b", so the mail program does not take "b" as a further
    // field.
    return "mailto:?subject=" + klhelper::PercentEncode(klhelper::WStringToUtf8(subject), kKept) +
           "&body=" + klhelper::PercentEncode(klhelper::WStringToUtf8(body), kKept);
}

bool MailThreadInterface::ComposeMeetingInvitation(const klhelper::MeetingIdentifier& meeting,
                                                   const std::wstring& password,
                                                   const std::wstring& conferenceCallText)
{
    // With no password this stays empty, so the placeholder vanishes instead of leaving a sentence
    // without a password.
    const std::wstring passwordText =
        password.empty()
            ? std::wstring()
            : ReplacePlaceholders({{L"%1%", password}},
                                  TranslateStringID(L"IDS_MEETING_INVITATION_PASSWORD"));
    // A meeting that starts now has no end and the instant meeting's
    // subject.
    const Placeholders values{
        {L"@@MID@@", meeting.ToString()},
        {L"@@PW:MEETINGTEXT@@", passwordText},
        {L"@@PW:MEETING@@", password},
        {L"@@CONFCALL@@", conferenceCallText},
        {L"@@ENDTIME@@", TranslateStringID(L"IDS_MAIL_DEFAULT_NO_END")},
        {L"@@SUBJECT@@", TranslateStringID(L"IDS_MAIL_DEFAULT_INSTANT_MEETING_SUBJECT")},
    };
    const std::wstring subject = ReplacePlaceholders(
        values,
        CustomOrLocalised(L"CustomInvitationSubjectP", L"IDS_INVITATION_SUBJECT_PRESENTATION"));
    const std::wstring body = ReplacePlaceholders(
        values, CustomOrLocalised(L"CustomInvitationTextP", L"IDS_MEETING_INVITATION_TEXT"));
    if (!klplatform::OpenWithDefaultApplication(MailtoAddress(subject, body)))
    {
        klhelper::Log(L"MailThreadInterface: the mail program did not open the meeting invitation",
                      klhelper::LogLevelWarning);
        return false;
    }
    return true;
}
