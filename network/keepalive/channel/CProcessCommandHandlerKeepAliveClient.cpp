#include "network/keepalive/channel/CProcessCommandHandlerKeepAliveClient.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "app/dispatch/CBCommandCallback.h"
#include "core/errors/CException.h"
#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"
#include "core/master/MasterMessageFields.h"
#include "core/text/HexText.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "crypto/legacy/CEncryption.h"
#include "network/keepalive/channel/IKeepAliveChannelOwner.h"
#include "network/keepalive/channel/KeepAliveChannelNeighbours.h"
#include "network/keepalive/channel/KeepAliveChannelRecords.h"
#include "network/proxy/CProxyConfiguration.h"
#include "platform/files/AtomicFile.h"
#include "settings/store/ISettings.h"
#include "transport/router/CRCmdAck.h"
#include "transport/router/RouterBCommand.h"
#include "transport/router/RouterCmdHeader.h"
#include "transport/sessions/OutgoingSessionConnect.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

constexpr std::size_t kRequestDumpLimit = 1024;

// Process masks of the local link.
constexpr std::uint32_t kInterfaceProcesses = 2;
constexpr std::uint32_t kExternalApiProcesses = 16;

// The contact-list class that forwarded records carry.
constexpr std::uint8_t kContactListClass = 3;

// Record types with a meaning of their own on this channel.
constexpr std::uint8_t kLogfileRequestType = klhelper::mastermessage::kType;
constexpr std::uint8_t kRouterPingType = 35;
constexpr std::uint8_t kRouteBuddyRecordType = 50;

// The log request's kind: asks for the file, is the answer with the file,
// or a request already served.
constexpr std::uint8_t kParamLogfileAction = klhelper::mastermessage::kKind;
constexpr std::uint32_t kLogfileSend = klhelper::mastermessage::kKindLogfileSend;
constexpr std::uint32_t kLogfileAnswer = klhelper::mastermessage::kKindLogfileAnswer;
constexpr std::uint32_t kLogfileServed = klhelper::mastermessage::kKindLogfileServed;
constexpr int kLogfileCompressionLevel = 2;

// "CommunityKeepAlivePortsEnabled" keeps the two low bits of the flags.
constexpr std::uint32_t kKeepAlivePortFlags = 3;

// Types that the external-API processes get besides the interface.
bool IsForExternalApi(std::uint8_t type)
{
    static constexpr std::uint8_t kTypes[] = {1, 8, 9, 14, 19, 20, 21, 22, 33};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

std::string ReadLogFile(const std::wstring& path)
{
    std::string bytes;
    const int error = klplatform::ReadWholeFile(klhelper::WStringToUtf8(path), bytes);
    if (error != 0)
    {
        throw klhelper::CException("cannot read " + klhelper::WStringToUtf8(path) + ": " +
                                   std::strerror(error));
    }
    return bytes;
}

// A whole zlib stream (header, deflate data, final block and checksum), so
// that the receiver can inflate it in one call.
std::vector<std::uint8_t> Compress(const std::string& plain)
{
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> packed(size);
    const int result = compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(plain.data()),
                                 static_cast<uLong>(plain.size()), kLogfileCompressionLevel);
    if (result != Z_OK)
    {
        throw klhelper::CException("compress2 failed: " + std::to_string(result));
    }
    packed.resize(size);
    return packed;
}
}  // namespace

CProcessCommandHandlerKeepAliveClient::CProcessCommandHandlerKeepAliveClient(
    klasiolib::RemoteSession& session, SessionCallback connectSuccess, SessionCallback connectEnded,
    SessionCallback connectFailure, SessionCallback reconnect, SessionCallback channelInitialized,
    std::shared_ptr<KeepAliveChannelNeighbours> neighbours)
    : CProcessCommandHandlerKeepAlive(session, std::move(connectSuccess), std::move(connectEnded),
                                      std::move(connectFailure), std::move(reconnect),
                                      std::move(channelInitialized)),
      m_Neighbours(neighbours ? std::move(neighbours)
                              : std::make_shared<KeepAliveChannelNeighbours>()),
      m_Assembler(session.GetObjectNumber())
{
}

CProcessCommandHandlerKeepAliveClient::~CProcessCommandHandlerKeepAliveClient() = default;

std::uint64_t CProcessCommandHandlerKeepAliveClient::Number() const
{
    return GetRemoteSession().GetObjectNumber();
}

std::shared_ptr<klasiolib::RemoteSession>
CProcessCommandHandlerKeepAliveClient::CreateKeepaliveChannel(
    const std::string& host, std::uint16_t port, SessionCallback connectSuccess,
    SessionCallback connectEnded, SessionCallback connectFailure, SessionCallback reconnect,
    SessionCallback channelInitialized, std::shared_ptr<KeepAliveChannelNeighbours> neighbours)
{
    const auto proxyConfiguration = GetProxyConfiguration();
    if (!proxyConfiguration)
    {
        // The keep-alive client asks only while online; null tells it that
        // nothing was started.
        Log(L"CProcessCommandHandlerKeepAliveClient::CreateKeepaliveChannel: Kolmarinth is offline",
            klhelper::LogLevelCritical);
        return nullptr;
    }
    klasiolib::RemoteSessionFactories factories;
    factories.commandHandler = [=](klasiolib::RemoteSession& session)
    {
        return std::unique_ptr<klasiolib::IProcessCommandHandler>(
            new CProcessCommandHandlerKeepAliveClient(session, connectSuccess, connectEnded,
                                                      connectFailure, reconnect, channelInitialized,
                                                      neighbours));
    };
    const auto started = klasiolib::OutgoingSessionConnect::Start(
        klasiolib::IConnection::GetPortIndex(port),
        klasiolib::SessionType::SessionType_MainKeepAliveConnection, factories, host, port,
        proxyConfiguration->GetProxyOptions(), kConnectTimeoutSeconds,
        [](klasiolib::ConnectResult result,
           const std::shared_ptr<klasiolib::RemoteSession>& session)
        {
            auto* handler =
                session
                    ? dynamic_cast<CProcessCommandHandlerKeepAliveClient*>(&session->GetHandler())
                    : nullptr;
            if (handler)
            {
                handler->HandleKeepAliveConnect(result, session);
            }
        });
    if (!started.session)
    {
        Log(L"CProcessCommandHandlerKeepAliveClient::CreateKeepaliveChannel: no remote session!",
            klhelper::LogLevelCritical);
        return nullptr;
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CreateKeepaliveChannel(): %2%:%3% "
                  L"Connection %4% ") %
            started.session->GetObjectNumber() % klhelper::Utf8ToWString(host) % port %
            started.connectionID,
        klhelper::LogLevelVerbose);
    return started.session;
}

// --- Buddy records ------------------------------------------------------------------

void CProcessCommandHandlerKeepAliveClient::ReceivedCmdBuddy(klhelper::CCommand& command,
                                                             klasiolib::CarrierType /*carrierType*/,
                                                             const AckPtr& /*ack*/)
{
    ReceivedCmdBuddy(command,
                     m_Neighbours->GetOSSessionForClientID(m_Neighbours->GetOwnQuorlixID()));
}

void CProcessCommandHandlerKeepAliveClient::ReceivedCmdBuddy(const klhelper::CCommand& command,
                                                             int osSession)
{
    auto record = m_Assembler.Add(command, m_Neighbours->GetBuddySessionKey());
    if (!record)
    {
        return;
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::ReceivedCmdBuddy(): %2%") %
            Number() % record->ToString(),
        klhelper::LogLevelInfo);
    const auto commandID = record->GetParamUInt(klhelper::BCommand::kParamCommandId);
    if (commandID.first != 0 && commandID.second != 0)
    {
        if (const auto pending = m_Neighbours->TakePendingAnswer(commandID.second))
        {
            pending->Call(*record);
            return;
        }
    }
    switch (record->GetCommandType())
    {
        case kLogfileRequestType:
            if (ReceivedLogfileRequest(*record))
            {
                return;
            }
            break;
        case kRouteBuddyRecordType:
            return;
        case kRouterPingType:
            CmdPingRouter(*record);
            return;
        default:
            break;
    }
    DeliverRecord(*record, osSession);
}

void CProcessCommandHandlerKeepAliveClient::DeliverRecord(klhelper::BCommand& record, int osSession)
{
    record.AddParam(klhelper::BCommand::kParamCommandClass, &kContactListClass, 1);
    if (osSession == -1)
    {
        return;
    }
    m_Neighbours->SendToProcesses(record, kInterfaceProcesses, osSession, false);
    if (IsForExternalApi(record.GetCommandType()))
    {
        m_Neighbours->SendToProcesses(record, kExternalApiProcesses, osSession, true);
    }
}

bool CProcessCommandHandlerKeepAliveClient::ReceivedLogfileRequest(const klhelper::BCommand& record)
{
    const auto action = record.GetParamUInt(kParamLogfileAction);
    if (record.GetCommandType() != kLogfileRequestType || action.first == 0)
    {
        return false;
    }
    switch (action.second)
    {
        case kLogfileServed:
            return true;
        case kLogfileSend:
            UploadLogFile(record);
            return true;
        default:
            return false;
    }
}

void CProcessCommandHandlerKeepAliveClient::UploadLogFile(const klhelper::BCommand& request)
{
    const std::uint32_t ownID = m_Neighbours->GetOwnQuorlixID();
    klhelper::BCommand answer(kLogfileRequestType, kContactListClass, nullptr);
    answer.AddParamUInt(kParamLogfileAction, kLogfileAnswer);
    namespace message = klhelper::mastermessage;
    answer.AddParamUInt(message::kSenderMachine, ownID);
    answer.AddParamUInt(message::kRecipient, request.GetParamUInt(message::kSenderMachine).second);
    answer.AddParamUInt(message::kLogfileWord, 0);
    try
    {
        const std::vector<std::uint8_t> packed =
            Compress(ReadLogFile(m_Neighbours->GetLogFilePath()));
        answer.AddParam(message::kLogfile, packed.data(), static_cast<std::int32_t>(packed.size()));
    }
    catch (const std::exception& exception)
    {
        answer.AddParam(message::kLogfileError,
                        L"failed: " + klhelper::Utf8ToWString(exception.what()));
    }
    m_Neighbours->SendToMaster(answer, ownID);
}

void CProcessCommandHandlerKeepAliveClient::CmdPingRouter(const klhelper::BCommand& command)
{
    CProcessCommandHandlerKeepAlive::CmdPingRouter(command);
    const auto settings = m_Neighbours->GetSettings();
    if (settings && !settings->GetBool(L"Is_Logged_In"))
    {
        settings->SetProperty(L"Is_Logged_In", true, false, klhelper::ChangedByLogic);
    }
}

// --- Connection requests ------------------------------------------------------------

void CProcessCommandHandlerKeepAliveClient::CmdRequestConnect(
    klhelper::CCommand& command, klasiolib::CarrierType /*carrierType*/, const AckPtr& /*ack*/)
{
    const auto request = ReadConnectRequest(command.GetData(), command.GetLength());
    if (!request)
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdRequestConnect(): "
                      L"CMD_REQUESTCONNECT invalid length = %2%, Dump:\r\n%3%") %
                Number() % command.GetLength() %
                klhelper::HexDump(command.GetData(),
                                  std::min<std::size_t>(command.GetLength(), kRequestDumpLimit)),
            klhelper::LogLevelCritical);
        return;
    }
    const std::uint32_t ownID = m_Neighbours->GetOwnQuorlixID();
    if (request->sourceClientID == ownID && ownID != 0 && !request->router.empty())
    {
        m_Neighbours->StartPassiveRoutedSession(request->bytes, ownID, request->remoteClientID,
                                                PartnerAccessRecord(), klhelper::ByteArrayTuple(),
                                                klhelper::ByteArrayTuple(), std::nullopt,
                                                request->sessionNumber);
        return;
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdRequestConnect(): "
                  L"SourceClientID=%2% RemoteClientID=%3%") %
            Number() % request->sourceClientID % request->remoteClientID,
        klhelper::LogLevelError);
}

void CProcessCommandHandlerKeepAliveClient::CmdRequestRouteBuddy(
    klhelper::CCommand& command, klasiolib::CarrierType /*carrierType*/, const AckPtr& /*ack*/)
{
    RequestRouteBuddy(command, false);
}

void CProcessCommandHandlerKeepAliveClient::CmdRequestRouteEncrypted(
    klhelper::CCommand& command, klasiolib::CarrierType /*carrierType*/, const AckPtr& /*ack*/)
{
    RequestRouteBuddy(command, true);
}

void CProcessCommandHandlerKeepAliveClient::RequestRouteBuddy(const klhelper::CCommand& command,
                                                              bool encrypted)
{
    std::vector<std::uint8_t> bytes = BuddyPayload(command);
    std::uint8_t* data = bytes.data();
    auto length = static_cast<std::uint32_t>(bytes.size());
    if (encrypted)
    {
        // The decryption reads at least one block or the checksum; an empty
        // or shorter payload cannot be an encrypted record.
        if (length == 0 || !klhelper::CEncryption().DeCryptBCommand(
                               data, length, m_Neighbours->GetBuddySessionKey()))
        {
            Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdRequestRouteBuddy() "
                          L"DeCryptBCommand failed!") %
                    Number(),
                klhelper::LogLevelError);
            return;
        }
    }
    klhelper::BCommand record;
    try
    {
        record.Deserialize(data, static_cast<std::int32_t>(length));
    }
    catch (const std::exception& exception)
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdRequestRouteBuddy() "
                      L"bcmd.Deserialize()%2%") %
                Number() % exception.what(),
            klhelper::LogLevelError);
        return;
    }
    RouteBuddyRequest request;
    const wchar_t* missing = nullptr;
    switch (ReadRouteBuddyRequest(record, request))
    {
        case RouteBuddyError::NoSourceClientID:
            missing = L"sourceClientID==0!";
            break;
        case RouteBuddyError::NoRemoteClientID:
            missing = L"remoteClientID==0!";
            break;
        case RouteBuddyError::NoRouter:
            missing = L"remoteAddress empty!";
            break;
        case RouteBuddyError::None:
            break;
    }
    if (missing != nullptr)
    {
        Log(LogFormat(L"CCProcessCommandHandlerKeepAliveClient[%1%]::CmdRequestRouteBuddy(): %2%") %
                Number() % missing,
            klhelper::LogLevelError);
        return;
    }
    const std::uint32_t ownID = m_Neighbours->GetOwnQuorlixID();
    const bool accepted = (request.sourceClientID == ownID) ||
                          m_Neighbours->GetOSSessionForClientID(request.sourceClientID) != -1;
    if (!accepted)
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdRequestRouteBuddy(): "
                      L"invalid SourceClientID=%2%") %
                Number() % request.sourceClientID,
            klhelper::LogLevelError);
        return;
    }
    m_Neighbours->StartPassiveRoutedSession(
        MakeConnectRequest(request.sourceClientID, request.remoteClientID, request.routerUtf8,
                           request.sessionNumber),
        request.sourceClientID, request.remoteClientID, request.access, request.sessionControlBlock,
        request.sessionInformationBlock, request.sessionControlValue, request.sessionNumber);
}

// --- Orders of the server -----------------------------------------------------------

void CProcessCommandHandlerKeepAliveClient::CmdNewMasterLogin(
    klhelper::CCommand& command, klasiolib::CarrierType /*carrierType*/, const AckPtr& /*ack*/)
{
    const auto order = ReadNewMasterLogin(command.GetData(), command.GetLength());
    if (!order)
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdNewMasterLogin(): cmd too "
                      L"short, length=%2%") %
                Number() % command.GetLength(),
            klhelper::LogLevelError);
        return;
    }
    bool force = false;
    if (!order->flags)
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdNewMasterLogin(): WaitTime "
                      L"%2% ms") %
                Number() % order->waitMilliseconds,
            klhelper::LogLevelInfo);
    }
    else
    {
        Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient[%1%]::CmdNewMasterLogin(): WaitTime "
                      L"%2% ms and Flags: %3%") %
                Number() % order->waitMilliseconds % *order->flags,
            klhelper::LogLevelInfo);
        if (const auto settings = m_Neighbours->GetSettings())
        {
            settings->SetProperty(L"CommunityKeepAlivePortsEnabled",
                                  static_cast<int>(*order->flags & kKeepAlivePortFlags), false,
                                  klhelper::ChangedByLogic);
        }
        force = *order->flags != 0;
    }
    if (const auto owner = GetKeepAliveChannelOwner())
    {
        owner->WaitAndReconnect(order->waitMilliseconds, force);
        return;
    }
    Log(L"CProcessCommandHandlerKeepAliveClient::CmdNewMasterLogin(): no keep-alive client",
        klhelper::LogLevelWarning);
}

void CProcessCommandHandlerKeepAliveClient::CmdRouteCmdToClientRelayCmd(klhelper::CCommand& command,
                                                                        std::uint32_t clientID)
{
    if (clientID == m_Neighbours->GetOwnQuorlixID())
    {
        const int osSession = m_Neighbours->GetOSSessionForClientID(clientID);
        if (osSession != -1)
        {
            ReceivedCmdBuddy(command, osSession);
            return;
        }
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient::CmdRouteCmdToClientRelayCmd: received "
                  L"command for unknown client ID %1%") %
            clientID,
        klhelper::LogLevelError);
    CmdRouteCmdToClientNoRoute(command, clientID);
}

void CProcessCommandHandlerKeepAliveClient::ProcessRouterCmdCCmd(klhelper::CCommand& command,
                                                                 klasiolib::CarrierType carrierType,
                                                                 const klhelper::tRouterCmd& header,
                                                                 const AckPtr& ack)
{
    if (header.targetID == m_Neighbours->GetOwnQuorlixID())
    {
        ProcessGatewayCommand(command, carrierType, ack);
        return;
    }
    if (ack)
    {
        ack->Complete(klhelper::ByteArrayTuple(), klrcmd::AckResultNoRoute);
    }
    Log(LogFormat(L"CProcessCommandHandlerKeepAliveClient::ProcessRouterCmdCCmd: received command "
                  L"for unknown client ID %1%") %
            header.targetID,
        klhelper::LogLevelError);
}

void CProcessCommandHandlerKeepAliveClient::RCmdSecureNetwork(klasiolib::RouterBCommand& command)
{
    m_Neighbours->ReceiveSecureNetworkCommand(command.command, command.targetID, command.senderID,
                                              command.ack);
}

}  // namespace klnetwork
