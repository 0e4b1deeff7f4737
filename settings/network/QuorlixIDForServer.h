#pragma once

#include <string>

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// The machine's own numeric ID for a master server: the default ID
// ("ClientID") when the name is empty or "Uses_CustomServer" is off, else the
// ID stored for that server, 0 when none is stored.
//
// The session framework owns this lookup and the IDs of custom servers; it
// lives here until that layer arrives. No custom-server IDs are stored yet.
int GetQuorlixIDForServer(klhelper::ISettings& settings, const std::wstring& serverName);

}  // namespace klshared
