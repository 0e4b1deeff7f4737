#include "network/keepalive/channel/KeepAliveChannelNeighbours.h"

#include "app/dispatch/CBCommandCallback.h"
#include "app/dispatch/CTimedCallback.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "network/NetworkStartup.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/sessions/CreateIncomingRoutedSession.h"
#include "settings/classes/MachineSettings.h"
#include "settings/network/QuorlixIDForServer.h"
#include "transport/base/TransportSettings.h"

namespace klnetwork
{
namespace
{
// The group of the timed-callback registry under which the buddy channel's
// requests wait for their answers.
constexpr std::int32_t kBuddyAnswerGroup = 1;
}  // namespace

std::shared_ptr<klhelper::ISettings> KeepAliveChannelNeighbours::GetSettings()
{
    if (auto machine = GetNetworkMachineSettings())
    {
        return machine;
    }
    // A process that runs only the transport (the tests of this channel).
    return klasiolib::GetTransportSettings();
}

std::uint32_t KeepAliveChannelNeighbours::GetOwnQuorlixID()
{
    const auto settings = GetSettings();
    return settings ? static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*settings, L""))
                    : 0;
}

int KeepAliveChannelNeighbours::GetOSSessionForClientID(std::uint32_t clientID)
{
    const auto terminalServer = GetTerminalServer();
    return terminalServer ? terminalServer->GetOSSessionForClientID(clientID) : -1;
}

void KeepAliveChannelNeighbours::SendToProcesses(klhelper::BCommand& record,
                                                 std::uint32_t processMask, int osSession,
                                                 bool noQueue)
{
    if (const auto server = GetIpcServer())
    {
        server->SendToProcesses(record, processMask, osSession, noQueue);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CProcessCommandHandlerKeepAliveClient: no IPC server, %1% "
                                      L"dropped") %
                      record.ToString(),
                  klhelper::LogLevelWarning);
}

void KeepAliveChannelNeighbours::SendToMaster(klhelper::BCommand& record, std::uint32_t machineID)
{
    GetNetworkSideNeighbours()->SendBCommandToMaster(record, machineID);
}

std::shared_ptr<klclientbase::CBCommandCallback> KeepAliveChannelNeighbours::TakePendingAnswer(
    std::uint32_t commandID)
{
    return std::dynamic_pointer_cast<klclientbase::CBCommandCallback>(
        klclientbase::GetProcessTimedCallbacks().Take(kBuddyAnswerGroup,
                                                      static_cast<std::int32_t>(commandID)));
}

klhelper::ByteArrayTuple KeepAliveChannelNeighbours::GetBuddySessionKey()
{
    return klnetwork::GetBuddySessionKey();
}

std::wstring KeepAliveChannelNeighbours::GetLogFilePath()
{
    return klhelper::CLogging::Instance().GetLogFilePath();
}

void KeepAliveChannelNeighbours::ReceiveSecureNetworkCommand(
    const klhelper::BCommand& record, std::uint32_t secondID, std::uint32_t senderID,
    const std::shared_ptr<klhelper::CRCmdAck>& ack)
{
    std::make_shared<SecureNetwork>()->ReceiveCommand(record, secondID, senderID, ack);
}

void KeepAliveChannelNeighbours::StartPassiveRoutedSession(
    const klhelper::ByteArrayTuple& request, std::uint32_t ownID, std::uint32_t partnerID,
    const PartnerAccessRecord& access, const klhelper::ByteArrayTuple& sessionControlBlock,
    const klhelper::ByteArrayTuple& informationBlock,
    std::optional<std::uint32_t> sessionControlValue, std::uint32_t sessionNumber)
{
    CreateIncomingRoutedSession(request, ownID, partnerID, access, sessionControlBlock,
                                informationBlock, sessionControlValue, sessionNumber);
}

}  // namespace klnetwork
