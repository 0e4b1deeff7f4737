#include "gui/preferences/invitations/InvitationPlaceholders.h"

#include <string>
#include <utility>
#include <vector>

#include "app/environment/UserNames.h"
#include "app/text/IDText.h"
#include "app/text/TranslateStringID.h"
#include "gui/preferences/invitations/InvitationTextServices.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

// A setting the user settings do not hold reads as empty or 0.
std::wstring StringSetting(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(key) ? settings->GetString(key)
                                                           : std::wstring();
}

int IntSetting(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->IsPropertyRegistered(key) ? settings->GetInt(key) : 0;
}

// The localised text with `value` for "%1%".
std::wstring WithFirstValue(const wchar_t* stringId, const std::wstring& value)
{
    std::wstring text = TranslateStringID(stringId);
    const std::size_t at = text.find(L"%1%");
    if (at != std::wstring::npos)
    {
        text.replace(at, 3, value);
    }
    return text;
}

// A piece of the text being filled: the text as written, which the keys
// search, or a value inserted for a key, which no key searches.
struct TextPiece
{
    std::wstring text;
    bool inserted;
};

}  // namespace

InvitationPlaceholders::InvitationPlaceholders()
{
    const std::wstring shortId = std::to_wstring(IntSetting(L"ClientIdOfSession"));
    std::wstring groupedId = shortId;
    klclientbase::FormatID(groupedId, true);
    m_values = {
        {L"@@PW@@", StringSetting(L"SessionPasswordText")},
        {L"@@PW:PRES@@", StringSetting(L"PresentationPassword")},
        {L"@@NAME@@", klshared::GetDefaultMeetingUserName()},
        {L"@@URL:FULL@@", TranslateStringID(L"IDS_URL_FULL_VERSION")},
        {L"@@URL:PH@@", TranslateStringID(L"IDS_URL_PH")},
        {L"@@URL:HOST@@", TranslateStringID(L"IDS_URL_HOST")},
        {L"@@URL:WEB@@", TranslateStringID(L"IDS_URL_WEB")},
        {L"@@URL:PM@@", TranslateStringID(L"IDS_URL_PM")},
        {L"@@SUBJECT@@", TranslateStringID(L"IDS_MEETING_DEFAULT_SUBJECT")},
        {L"@@CONFCALL@@", DefaultConferenceCallText()},
        {L"@@MID@@", L"mxx-xxx-xxx"},
        {L"@@URL:MID@@", TranslateStringID(L"IDS_URL_MEETING") + L"mxxxxxxxx"},
        {L"@@PW:MEETING@@", L"-"},
        {L"@@PW:MEETINGTEXT@@", WithFirstValue(L"IDS_MEETING_INVITATION_PASSWORD", L"xxxxx")},
        {L"@@STARTTIME@@", L"8:00"},
        {L"@@ENDTIME@@", L"9:00"},
        {L"@@TIMEZONE@@", L"UTC"},
        {L"@@SHORT_ID@@", shortId},
        {L"@@ID@@", groupedId},
        {L"@@VERSION@@", StringSetting(L"Version")},
    };
}

InvitationPlaceholders::InvitationPlaceholders(Map values) : m_values(std::move(values)) {}

void InvitationPlaceholders::SetPlaceholder(const std::wstring& key, const std::wstring& value)
{
    if (!key.empty())
    {
        m_values[key] = value;
    }
}

std::wstring InvitationPlaceholders::Value(const std::wstring& key) const
{
    const auto found = m_values.find(key);
    return found == m_values.end() ? std::wstring() : found->second;
}

std::wstring InvitationPlaceholders::DefaultConferenceCallText()
{
    if (IntSetting(L"AudioConference_MainMode") != 1)
    {
        return std::wstring();
    }
    if (IntSetting(L"ConferenceSelection") == 2)
    {
        return StringSetting(L"CustomConferenceText");
    }
    const auto& dialInText = GetInvitationTextServices().dialInText;
    return dialInText ? dialInText(std::wstring(), L"#### ### ###", L"mxx-xxx-xxx")
                      : std::wstring();
}

std::wstring ReplacePlaceholders(const InvitationPlaceholders& placeholders,
                                 const std::wstring& text)
{
    std::vector<TextPiece> pieces{{text, false}};
    for (const auto& [key, value] : placeholders.Values())
    {
        if (key.empty())
        {
            continue;
        }
        std::vector<TextPiece> filled;
        for (TextPiece& piece : pieces)
        {
            if (piece.inserted)
            {
                filled.push_back(std::move(piece));
                continue;
            }
            std::size_t from = 0;
            for (std::size_t at = piece.text.find(key); at != std::wstring::npos;
                 at = piece.text.find(key, from))
            {
                filled.push_back({piece.text.substr(from, at - from), false});
                filled.push_back({value, true});
                from = at + key.size();
            }
            filled.push_back({piece.text.substr(from), false});
        }
        pieces = std::move(filled);
    }
    std::wstring result;
    for (const TextPiece& piece : pieces)
    {
        result += piece.text;
    }
    return result;
}

}  // namespace klgui
