#include "network/sessions/datapath/StreamedDataCmdSender.h"

#include "network/meeting/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{

void StreamedDataCmdSender::SendBCommand(const klhelper::BCommand& command)
{
    const auto& setup = GetSession().setup;
    if (setup && setup->streamManager)
    {
        setup->streamManager->OutgoingKLCommand(command);
    }
}

}  // namespace klnetwork
