// The remote-support session's access controls and the streams of its
// modules.
#include "gui/server/remotesupport/CRemoteSupportSession.h"

#include <utility>

#include <boost/signals2/connection.hpp>

#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"

#include "core/master/RSCommandFields.h"

#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "network/meeting/MeetingCommands.h"
#include "participants/AccessControlCommandHelpers.h"

#include "session/connect/CConnectParam.h"

namespace klremotesupport
{
namespace
{

namespace meetingcommand = klnetwork::meetingcommand;

}  // namespace

// --- Access controls.

void CRemoteSupportSession::SendAccessControls(bool expectAnswer)
{
    if ((m_negotiatedFlags & kFlagVersion2) == 0)
    {
        klhelper::Log(
            L"CRemoteSupportSession::SendAccessControls: Only supported since RS Version 2",
            klhelper::LogLevelError);
        return;
    }
    const auto param = GetConnectParam();
    if (!param)
    {
        klhelper::Log(L"CRemoteSupportSession::SendAccessControls: connect param is null",
                      klhelper::LogLevelError);
        return;
    }
    klhelper::BCommand command(klhelper::RSCmdSendAccessControls, klhelper::rscommand::kClass,
                               nullptr);
    const klclientbase::RCAccessControl access = param->accessControl;
    klclientbase::RSCommandAccessControlHelper::ApplyAccessControlToRSCommand(access, command);
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::SendAccessControls: Sending "
                                      L"RCAccessControls: %1%") %
                      access.ToString(),
                  klhelper::LogLevelInfo);
    if (expectAnswer)
    {
        SendRequestOnStream(command, kMainStreamType);
    }
    else
    {
        SendCommandOnStream(command, kMainStreamType);
    }
}

bool CRemoteSupportSession::ApplyRemoteAccessControls(const klhelper::BCommand& command)
{
    if ((m_negotiatedFlags & kFlagVersion2) == 0)
    {
        klhelper::Log(
            L"CRemoteSupportSession::ApplyRemoteAccessControls: Only supported since RS "
            L"Version 2",
            klhelper::LogLevelError);
        return false;
    }
    klclientbase::RSCommandAccessControlHelper::ApplyAccessControlFromRSCommand(m_partnerAccess,
                                                                                command);
    m_effectiveAccess = m_localAccess.Restrict(m_partnerAccess);
    const auto manager = GetModuleManager();
    if (!manager)
    {
        klhelper::Log(
            L"CRemoteSupportSession::Received_SendAccessControls: module manager is not "
            L"available!",
            klhelper::LogLevelError);
        SendSessionTeardown();
        return false;
    }
    manager->ApplyAccessControls(m_effectiveAccess, GetPartnerCapabilities(), m_moduleFactory);
    const auto param = GetConnectParam();
    const bool automatedSendFile =
        (klhelper::IsEditionFullClient() || klhelper::IsEditionUnattended() ||
         klhelper::IsEditionPockethelp()) &&
        param && param->HasModeChangeOrItems();
    if (automatedSendFile && !manager->GetModule(RSModuleType::SendFile))
    {
        klhelper::Log(
            L"CRemoteSupportSession::Received_SendAccessControls: SendFile module was "
            L"not created within automated SendFile-session, initiating shutdown!",
            klhelper::LogLevelError);
        SendSessionTeardown();
        return false;
    }
    m_accessControlsApplied = true;
    return true;
}

// --- Streams.

void CRemoteSupportSession::CreateModuleStream(std::uint32_t streamType)
{
    {
        std::lock_guard<std::mutex> lock(m_streamMutex);
        const auto found = m_streamMetaData.find(streamType);
        if (found != m_streamMetaData.end())
        {
            klhelper::Log(found->second.streamID != 0
                              ? L"CRemoteSupportSession::CreateModuleStream: registration already "
                                L"triggered"
                              : L"CRemoteSupportSession::CreateModuleStream: registration already "
                                L"triggered - pending",
                          klhelper::LogLevelWarning);
            return;
        }
        StreamMetaData metaData;
        metaData.registrationPending = true;
        m_streamMetaData.emplace(streamType, std::move(metaData));
    }
    RegisterStream(streamType);
}

void CRemoteSupportSession::RegisterStream(std::uint32_t streamType)
{
    const auto participants = GetParticipantManager();
    if (!participants)
    {
        return;
    }
    const auto properties = m_streamProperties.find(streamType);
    if (properties == m_streamProperties.end())
    {
        klhelper::Log(L"CRemoteSupportSession::CreateModuleStream: Stream properties not found",
                      klhelper::LogLevelError);
        return;
    }
    const std::weak_ptr<CRemoteSupportSession> weak = weak_from_this();
    participants->RegisterNewStream(
        streamType,
        [weak](const klhelper::BCommand& answer, int result)
        {
            if (const auto self = weak.lock())
            {
                self->StreamRegisteredCallback(answer, result);
            }
        },
        properties->second);
}

void CRemoteSupportSession::StreamRegisteredCallback(const klhelper::BCommand& answer, int result)
{
    const klhelper::ParticipantIdentifier registrar(
        answer.GetParamINT64(meetingcommand::kParamSource).second);
    if (!(registrar == GetMyParticipantIdentifier()))
    {
        return;
    }
    if (result != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StreamRegisteredCallback: "
                                          L"Unable to register stream, callback result %1%") %
                          result,
                      klhelper::LogLevelWarning);
        if (result == 1 && GetParticipantManager())
        {
            klhelper::Log(L"try again to register stream", klhelper::LogLevelInfo);
            const std::uint32_t type =
                answer.GetParamUInt(meetingcommand::registerstream::kParamStreamType).second;
            if (m_streamProperties.count(type) == 0)
            {
                klhelper::Log(
                    L"CRemoteSupportSession::StreamRegisteredCallback: Stream properties "
                    L"not found",
                    klhelper::LogLevelError);
                return;
            }
            RegisterStream(type);
        }
        return;
    }
    const std::uint32_t error = answer.GetParamUInt(meetingcommand::kParamResult).second;
    if (error != 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CRemoteSupportSession::StreamRegisteredCallback: Stream "
                                L"registration failed with error %1%") %
                error,
            klhelper::LogLevelError);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::StreamRegisteredCallback: "
                                      L"Datastream registered with id %1%") %
                      answer.GetParamUInt(meetingcommand::kParamStreamId).second,
                  klhelper::LogLevelInfo);
}

void CRemoteSupportSession::ConnectStreamSignals()
{
    const auto participants = GetParticipantManager();
    if (!participants)
    {
        return;
    }
    const std::weak_ptr<CRemoteSupportSession> weak = weak_from_this();
    participants->ConnectStreamRegistered(
        [weak](const klhelper::DataStream& stream)
        {
            if (const auto self = weak.lock())
            {
                self->NewStream(stream);
            }
        });
    participants->ConnectSubscriberChanged(
        [weak](const klhelper::DataStream& stream,
               const klhelper::ParticipantIdentifier& subscriber, bool subscribed)
        {
            if (const auto self = weak.lock())
            {
                self->RemoteSupportStreamSubscribed(stream, subscriber, subscribed);
            }
        });
}

void CRemoteSupportSession::NewStream(const klhelper::DataStream& stream)
{
    if (stream.source == GetMyParticipantIdentifier() || stream.streamType < kFirstStreamType ||
        stream.streamType > kLastStreamType)
    {
        return;
    }
    if (stream.streamType == 20)
    {
        klhelper::Log(L" NewStream : StreamType_RS_Logs", klhelper::LogLevelInfo);
    }
    if (const auto participants = GetParticipantManager())
    {
        participants->CheckAndSubscribeNewStream(stream);
    }
}

void CRemoteSupportSession::RemoteSupportStreamSubscribed(
    const klhelper::DataStream& stream, const klhelper::ParticipantIdentifier& subscriber,
    bool subscribed)
{
    if (!subscribed || subscriber == GetMyParticipantIdentifier())
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::RemoteSupportStreamSubscribed: "
                                      L"Datastream registered with id %1%") %
                      stream.streamID,
                  klhelper::LogLevelInfo);
    if (stream.streamType == 0)
    {
        klhelper::Log(L"CRemoteSupportSession::RemoteSupportStreamSubscribed: StreamType_Unknown",
                      klhelper::LogLevelError);
        return;
    }
    std::lock_guard<std::mutex> lock(m_streamMutex);
    const auto found = m_streamMetaData.find(stream.streamType);
    if (found == m_streamMetaData.end())
    {
        klhelper::Log(klhelper::LogFormat(L"CRemoteSupportSession::RemoteSupportStreamSubscribed: "
                                          L"StreamRegisteredCallback %1% not found for type %2% ") %
                          stream.streamID % stream.streamType,
                      klhelper::LogLevelVerbose);
        return;
    }
    found->second.registrationPending = false;
    found->second.streamID = stream.streamID;
    // The cache keeps its entries: a later subscriber of the stream (a
    // partner reconnecting) hears them again.
    for (auto cached : found->second.cached)
    {
        SendBCommand(cached, stream.streamID);
    }
}

}  // namespace klremotesupport
