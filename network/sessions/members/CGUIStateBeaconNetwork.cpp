#include "network/sessions/members/CGUIStateBeaconNetwork.h"

#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/SessionEnvironment.h"

namespace klnetwork
{

CGUIStateBeaconNetwork::CGUIStateBeaconNetwork(std::int32_t state, std::int32_t detail,
                                               int osSession, bool active)
    : CGUIStateBeacon(state, detail, active), m_osSession(osSession)
{
    if (active)
    {
        SendState(true);
    }
}

CGUIStateBeaconNetwork::~CGUIStateBeaconNetwork()
{
    SetActive(false);
}

void CGUIStateBeaconNetwork::SendCommand(const klhelper::BCommand& command)
{
    klhelper::BCommand copy = command;
    GetSessionEnvironment().sendToProcesses(copy, IPCHandler::kMaskInterface, m_osSession, false);
}

}  // namespace klnetwork
