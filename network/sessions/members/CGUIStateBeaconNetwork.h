#pragma once

#include <cstdint>

#include "app/utilities/system/CGUIStateBeacon.h"

namespace klnetwork
{

// The network side's connection-state beacon for the interface of one OS
// session: active from construction (its state is sent at once) to
// destruction (the inactive state follows). The creators hold one while a
// route request runs.
//
// Threads: any; the state goes through the IPC server to the interface
// process (type 2) of the OS session, and nowhere without an IPC server.
class CGUIStateBeaconNetwork : public klclientbase::CGUIStateBeacon
{
public:
    CGUIStateBeaconNetwork(std::int32_t state, std::int32_t detail, int osSession, bool active);
    ~CGUIStateBeaconNetwork() override;

protected:
    void SendCommand(const klhelper::BCommand& command) override;

private:
    const int m_osSession;
};

}  // namespace klnetwork
