#pragma once

#include <string>

namespace klshared
{

// The names the windows and invitation texts offer for the local user, in
// one shared instance. Any thread.
class UserInfoInterface
{
public:
    static UserInfoInterface& SharedInstance();

    // GetDefaultMeetingUserName.
    std::wstring FirstDefaultMeetingName() const;
    // GetMeetingUserNameSetting: "Meeting_UserName" unchanged.
    std::wstring SecondDefaultMeetingName() const;
    // GetOwnDisplayName.
    std::wstring FirstDefaultRemoteControlName() const;

private:
    UserInfoInterface() = default;
};

}  // namespace klshared
