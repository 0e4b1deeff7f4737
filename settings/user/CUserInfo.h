#pragma once

#include <memory>
#include <string>

namespace klshared
{

// The local user's login name and full name. Held through a shared pointer;
// any thread.
class CUserInfo
{
public:
    virtual ~CUserInfo() = default;

    virtual std::wstring GetUserName() = 0;
    virtual std::wstring GetFullUserName() = 0;
};

// The user running this process, from the system's user database.
class CCurrentUserInfoMac : public CUserInfo
{
public:
    std::wstring GetUserName() override;
    std::wstring GetFullUserName() override;
};

std::shared_ptr<CUserInfo> CreateCurrentUserInfo();

// The name shown to partners in sessions and invitations: signed in to an
// account ("BuddyLoginState"), "BuddyDisplayName" or else "BuddyLoginName";
// when that is empty or the user is signed out, "Username". Empty without
// settings.
std::wstring GetOwnDisplayName();

// The setting "Meeting_UserName" as stored (empty without settings).
std::wstring GetMeetingUserNameSetting();

}  // namespace klshared
