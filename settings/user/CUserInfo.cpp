#include "settings/user/CUserInfo.h"

#include "core/text/TextConversion.h"
#include "platform/user/UserInfo.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{
namespace
{

std::wstring StringSetting(klhelper::ISettings& settings, const wchar_t* key)
{
    return settings.IsPropertyRegistered(key) ? settings.GetString(key) : std::wstring();
}

}  // namespace

std::wstring CCurrentUserInfoMac::GetUserName()
{
    return klhelper::Utf8ToWString(klplatform::UserInfo::Create()->UserName());
}

std::wstring CCurrentUserInfoMac::GetFullUserName()
{
    return klhelper::Utf8ToWString(klplatform::UserInfo::Create()->FullUserName());
}

std::shared_ptr<CUserInfo> CreateCurrentUserInfo()
{
    return std::make_shared<CCurrentUserInfoMac>();
}

std::wstring GetOwnDisplayName()
{
    const auto settings = GetUserSettings();
    if (!settings)
    {
        return std::wstring();
    }
    std::wstring name;
    if (settings->IsPropertyRegistered(UserSettingsKeys::BuddyLoginState) &&
        settings->GetBool(UserSettingsKeys::BuddyLoginState))
    {
        name = StringSetting(*settings, UserSettingsKeys::BuddyDisplayName);
        if (name.empty())
        {
            name = StringSetting(*settings, UserSettingsKeys::BuddyLoginName);
        }
    }
    if (name.empty())
    {
        name = StringSetting(*settings, UserSettingsKeys::Username);
    }
    return name;
}

std::wstring GetMeetingUserNameSetting()
{
    const auto settings = GetUserSettings();
    return settings ? StringSetting(*settings, UserSettingsKeys::Meeting_UserName) : std::wstring();
}

}  // namespace klshared
