#include "network/sessions/datapath/StreamedDataCmdSender.h"

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/meeting/streams/CStreamManager.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/datapath/DataPathSession.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{

void StreamedDataCmdSender::SendBCommand(const klhelper::BCommand& command)
{
    const auto& setup = GetSession().setup;
    if (!setup || !setup->streamManager)
    {
        klhelper::Log(klhelper::LogFormat(L"StreamedDataCmdSender[%1%]::SendBCommand(): no stream "
                                          L"manager, command type %2% not sent") %
                          TransportLogNumber(GetSession()) %
                          static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelError);
        return;
    }
    setup->streamManager->OutgoingKLCommand(command);
}

}  // namespace klnetwork
