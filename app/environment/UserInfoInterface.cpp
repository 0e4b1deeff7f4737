#include "app/environment/UserInfoInterface.h"

#include "app/environment/UserNames.h"
#include "settings/user/CUserInfo.h"

namespace klshared
{

UserInfoInterface& UserInfoInterface::SharedInstance()
{
    static UserInfoInterface instance;
    return instance;
}

std::wstring UserInfoInterface::FirstDefaultMeetingName() const
{
    return GetDefaultMeetingUserName();
}

std::wstring UserInfoInterface::SecondDefaultMeetingName() const
{
    return GetMeetingUserNameSetting();
}

std::wstring UserInfoInterface::FirstDefaultRemoteControlName() const
{
    return GetOwnDisplayName();
}

}  // namespace klshared
