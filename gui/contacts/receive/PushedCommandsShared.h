#pragma once

#include <string>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

// What the contact list's receivers of pushed commands
// (CBuddyClientReceivePushed.cpp, CBuddyClientReceiveManager.cpp) share: the
// error lines and the manager process's commands.
namespace klgui
{
namespace pushedcommands
{

inline void LogError(const std::wstring& line)
{
    klhelper::Log(line, klhelper::LogLevelError);
}

inline void LogError(const klhelper::LogFormat& line)
{
    klhelper::Log(line, klhelper::LogLevelError);
}

// The manager process's edits of the list (types 41 and 43 to 47): a
// resync, or an entry or group added, deleted or renamed, or the password
// changed, forwarded to the server for the signed-in account.
void ReceivedManagerCommand(const klhelper::BCommand& command);

}  // namespace pushedcommands
}  // namespace klgui
