#include "gui/server/remotesupport/CRemoteSupportSession.h"

#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"

#include "core/master/RSCommandFields.h"

#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"

#include "gui/server/remotesupport/RSModuleManager_Server.h"

#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint8_t kSessionRSClass = klhelper::rscommand::kClass;
constexpr std::uint8_t kSessionKLClass = 4;
constexpr std::uint32_t kStreamFlags = 0x88;
constexpr std::uint32_t kToNetworkSide = 1;
// The data-transceiver commands a module takes (init, infos, chunks).
constexpr std::uint8_t kFirstModuleSessionType = 61;
constexpr std::uint8_t kLastModuleSessionType = 63;
constexpr std::uint8_t kKLCmdRemoteSupportAccess = 23;

// The first property byte (the send priority) of each stream type.
struct StreamPriority
{
    std::uint32_t type;
    std::uint8_t priority;
};
constexpr StreamPriority kStreamPriorities[] = {
    {14, 192}, {15, 128}, {16, 64},  {17, 128}, {18, 128},
    {19, 128}, {20, 64},  {21, 128}, {22, 192}, {23, 64},
};

}  // namespace

CRemoteSupportSession::CRemoteSupportSession(
    const std::shared_ptr<klshared::CPseudoSocket>& socket,
    const std::shared_ptr<klshared::CConnectParam>& connectParam,
    std::shared_ptr<IRSModuleFactory> moduleFactory, RemoteSupportEnvironment environment)
    : klshared::CConnectionHandler(connectParam),
      m_localAccess(klclientbase::RCAccessControl::kFullAccessProfile),
      m_partnerAccess(klclientbase::RCAccessControl::kFullAccessProfile),
      m_effectiveAccess(klclientbase::RCAccessControl::kFullAccessProfile),
      m_environment(WithProcessDefaults(std::move(environment))),
      m_dataTransceiverManager(std::make_shared<kldatatransceiver::DataTransceiverManager>()),
      m_moduleFactory(std::move(moduleFactory))
{
    CConnectionHandler::SetPseudoSocket(socket);
    for (const auto& entry : kStreamPriorities)
    {
        klshared::CParticipantManager::StreamProperties properties;
        properties.priority = entry.priority;
        properties.compression = 2;
        properties.requiredFeatures = 1;
        m_streamProperties[entry.type] = properties;
    }
}

CRemoteSupportSession::~CRemoteSupportSession()
{
    std::unique_ptr<klgui::GuiTimer> timers[3];
    std::lock_guard<std::mutex> lock(m_watchdogMutex);
    for (int i = 0; i < 3; ++i)
    {
        timers[i] = std::move(m_watchdogs[i]);
    }
}

std::uint64_t CRemoteSupportSession::GetPartnerCapabilities() const
{
    const auto param = GetConnectParam();
    return param ? param->remoteSupportCapabilities : 0;
}

// --- Receiving.

void CRemoteSupportSession::NewSocketData()
{
    // Commands reach the session through TakeSocketCommand, before they are
    // queued; the queue belongs to the incoming session beside it. What is
    // left to hear here is the socket closing.
    const auto socket = GetPseudoSocket();
    if (!socket || !socket->IsClosed() || GetState() == RSStateEnded)
    {
        return;
    }
    StopWatchdog(WatchdogTeardown);
    StopWatchdog(WatchdogSessionEnd);
    setState(RSStateEnded);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::NewSocketData: status=%1%") %
                      socket->GetState(),
                  klhelper::LogLevelWarning);
}

bool CRemoteSupportSession::TakeSocketCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (!command)
    {
        return false;
    }
    const std::uint8_t commandClass =
        command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
    if (commandClass == kSessionRSClass)
    {
        ProcessRSCommand(command);
        return true;
    }
    const std::uint8_t type = command->GetCommandType();
    if (commandClass == kSessionKLClass && type >= kFirstModuleSessionType &&
        type <= kLastModuleSessionType && (GetState() & RSStateRunning) != 0)
    {
        // Taken only when a module consumes it; the others stay for the
        // incoming session that reads the same socket.
        const auto manager = GetModuleManager();
        return manager && manager->ProcessCommand(command, shared_from_this());
    }
    return false;
}

void CRemoteSupportSession::Dispatch(const std::shared_ptr<klhelper::BCommand>& command)
{
    switch (command->GetParamUChar(klhelper::BCommand::kParamCommandClass).second)
    {
        case kSessionRSClass:
            ProcessRSCommand(command);
            break;
        case kSessionKLClass:
            ProcessKLCommand(command);
            break;
        default:
            break;
    }
}

bool CRemoteSupportSession::ProcessRSCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    RemovePendingCommand(*command);
    switch (command->GetCommandType())
    {
        case klhelper::RSCmdSessionTeardown:
            return Received_SessionTeardown();
        case klhelper::RSCmdSessionTeardownResponse:
            UpdatePartnerState(RSStateEnding);
            return true;
        case klhelper::RSCmdSessionEnd:
            return Received_SessionEnd();
        default:
            return false;
    }
}

void CRemoteSupportSession::ProcessKLCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    if (ForwardToModuleManager(command, RSStateRunning))
    {
        return;
    }
    if (command->GetCommandType() == kKLCmdRemoteSupportAccess &&
        (m_negotiatedFlags & kFlagVersion2) == 0)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::ProcessKLCommand: Command: %1% was "
                                      L"not handled!") %
                      static_cast<int>(command->GetCommandType()),
                  klhelper::LogLevelWarning);
}

bool CRemoteSupportSession::ForwardToModuleManager(
    const std::shared_ptr<klhelper::BCommand>& command, std::uint32_t stateMask)
{
    const std::uint32_t state = GetState();
    if ((state & stateMask) != state)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::ForwardToModuleManager: "
                                          L"Received BCommand %1% in wrong session state: %2%") %
                          static_cast<int>(command->GetCommandType()) % state,
                      klhelper::LogLevelError);
        return false;
    }
    const auto manager = GetModuleManager();
    if (!manager)
    {
        klhelper::Log(
            L"CRemoteSupportSession::ForwardToModuleManager: module manager is not "
            L"available!",
            klhelper::LogLevelError);
        return false;
    }
    return manager->ProcessCommand(command, shared_from_this());
}

// --- Sending.

void CRemoteSupportSession::SendCommandOnStream(klhelper::BCommand& command,
                                                std::uint32_t streamType)
{
    std::uint32_t streamID = 0;
    if (GetStreamIDForStreamTypeWithCaching(streamType, streamID, command))
    {
        SendBCommand(command, streamID);
    }
}

void CRemoteSupportSession::SendRequestOnStream(klhelper::BCommand& command,
                                                std::uint32_t streamType)
{
    m_pending.Add(command.GetCommandType());
    SendCommandOnStream(command, streamType);
}

bool CRemoteSupportSession::SendRaw(klhelper::BCommand& command)
{
    const auto socket = GetPseudoSocket();
    return socket && socket->Send(command, kStreamFlags, kToNetworkSide, nullptr, 0);
}

void CRemoteSupportSession::SendBCommand(klhelper::BCommand& command, std::uint32_t streamID)
{
    command.AddParamUInt(klhelper::BCommand::kParamStreamType, streamID);
    klhelper::Log(
        klhelper::LogFormat(L"CRemoteSupportSession::SendBCommand: %1%") % command.ToString(),
        klhelper::LogLevelVerbose);
    if (!SendRaw(command))
    {
        klhelper::Log(L"CRemoteSupportSession::SendBCommand: Send failed", klhelper::LogLevelError);
    }
}

bool CRemoteSupportSession::GetStreamIDForStreamTypeWithCaching(std::uint32_t streamType,
                                                                std::uint32_t& streamID,
                                                                const klhelper::BCommand& command)
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    const auto found = m_streamMetaData.find(streamType);
    if (found == m_streamMetaData.end())
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::GetStreamIDForStreamTypeWith"
                                          L"Caching: stream type '%1%' not found") %
                          streamType,
                      klhelper::LogLevelError);
        return false;
    }
    streamID = found->second.streamID;
    if (streamType == 20)
    {
        klhelper::Log(
            L"CRemoteSupportSession::GetStreamIDForStreamTypeWithCaching: "
            L"StreamType_RS_Logs",
            klhelper::LogLevelError);
    }
    if (streamID == 0)
    {
        found->second.cached.push_back(command);
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::GetStreamIDForStreamTypeWith"
                                          L"Caching: caching command %1% for stream type '%2%'") %
                          command.ToString() % streamType,
                      klhelper::LogLevelInfo);
        return false;
    }
    return true;
}

bool CRemoteSupportSession::IsStreamRegistered(std::uint32_t streamType) const
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    const auto found = m_streamMetaData.find(streamType);
    return found != m_streamMetaData.end() && found->second.streamID != 0;
}

void CRemoteSupportSession::RemovePendingCommand(const klhelper::BCommand& command)
{
    if (m_pending.RemoveAnsweredBy(command.GetCommandType()))
    {
        TrySessionTeardown();
    }
}

}  // namespace klremotesupport
