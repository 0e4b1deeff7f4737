#pragma once

#include <string>

namespace klclientbase
{

// The session kind of a connection mode for the connection logs:
// "RemoteControl" (1, 10; "RemoteSupport" without `flag`), "Filetransfer" (5),
// "VPN" (6), "SessionPlayer" (7 without `flag`, else empty), "Meeting" (9),
// "Unknown" for any other mode. Any thread.
std::wstring GetSessionTypeName(int connectionMode, bool flag);

}  // namespace klclientbase
