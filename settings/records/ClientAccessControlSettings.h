#pragma once

#include "settings/records/RCAccessControl.h"

namespace klhelper
{
class ISettings;
}

namespace klshared
{

// The access control this machine applies to its outgoing connections, as
// kept in the settings store: the profile type and the custom profile's
// items. Without a settings object the readers answer profile 0 and empty
// items, the writers do nothing. Any thread (the settings are thread-safe).

int ReadClientAccessControlType(klhelper::ISettings* settings);
void WriteClientAccessControlType(int type, klhelper::ISettings* settings);

// The custom record: every item from its key, changing sides always denied
// (outgoing connections keep no such setting), the flag from the
// persistent domain.
klclientbase::RCAccessControl ReadClientAccessControl(klhelper::ISettings* settings,
                                                      klhelper::ISettings* persistent);
// Every item with a key, the flag as a Boolean.
void WriteClientAccessControl(const klclientbase::RCAccessControl& record,
                              klhelper::ISettings* settings);

}  // namespace klshared
