#pragma once

#include "settings/Settings.h"

namespace klnetwork
{

// Stands for the transport settings, the base of the machine settings, until
// that class exists: the facade built for the machine-settings kind with the
// client keys that the machine settings read, write and connect to,
// registered as the client settings register them. Replaced by the transport
// settings when they arrive.
class MachineSettingsBase : public klhelper::Settings
{
public:
    MachineSettingsBase();
    ~MachineSettingsBase() override;

    // The transport settings' added query: true in this class.
    virtual bool AddedBooleanQuery();
};

}  // namespace klnetwork
