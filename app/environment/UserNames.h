#pragma once

#include <string>

namespace klshared
{

class CUserInfo;

// The names this program proposes for the local user. Any thread; the
// settings serialise their own access.

// Whether a name may be proposed: at least two characters, not "System
// Administrator", and at least one character that is neither punctuation, a
// control character nor white space (by the process's global locale).
bool IsUsableUserName(const std::wstring& name);

// The name proposed for joining meetings: `meetingUserName` (the setting
// "Meeting_UserName") unless it is empty or "System Administrator"; else
// `username` (the setting "Username") when it is usable; else the user's full
// name when it is usable; else the login name, usable or not.
std::wstring GetDefaultMeetingUserName(const std::wstring& meetingUserName,
                                       const std::wstring& username, CUserInfo& user);
// The same with the process-wide settings (both values empty without them)
// and the user running the process.
std::wstring GetDefaultMeetingUserName();

}  // namespace klshared
