#include "app/environment/UserNames.h"

#include <algorithm>
#include <locale>
#include <memory>

#include "core/text/TextConversion.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/user/CUserInfo.h"

namespace klshared
{
namespace
{

constexpr const wchar_t* kSystemAdministrator = L"System Administrator";

std::wstring StringSetting(const wchar_t* key)
{
    const auto settings = GetUserSettings();
    if (!settings || !settings->IsPropertyRegistered(key))
    {
        return std::wstring();
    }
    return settings->GetString(key);
}

}  // namespace

bool IsUsableUserName(const std::wstring& name)
{
    if (name.size() < 2 || name == kSystemAdministrator)
    {
        return false;
    }
    const std::locale locale;
    return std::any_of(name.begin(), name.end(),
                       [&locale](wchar_t c) {
                           return !std::ispunct(c, locale) && !std::iscntrl(c, locale) &&
                                  !std::isspace(c, locale);
                       });
}

std::wstring GetDefaultMeetingUserName(const std::wstring& meetingUserName,
                                       const std::wstring& username, CUserInfo& user)
{
    if (!meetingUserName.empty() && meetingUserName != kSystemAdministrator)
    {
        return meetingUserName;
    }
    if (IsUsableUserName(username))
    {
        return username;
    }
    const std::wstring fullName = user.GetFullUserName();
    if (IsUsableUserName(fullName))
    {
        return fullName;
    }
    return user.GetUserName();
}

std::wstring GetDefaultMeetingUserName()
{
    return GetDefaultMeetingUserName(GetMeetingUserNameSetting(),
                                     StringSetting(UserSettingsKeys::Username),
                                     *CreateCurrentUserInfo());
}

}  // namespace klshared
