#include "network/sessions/outgoing/CCreateMeetingSession.h"

#include "core/identity/SessionIdentifier.h"
#include "core/io/CProcessConnector.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/ConnectCommand.h"
#include "crypto/account/PasswordHashing.h"
#include "crypto/random/RandomNumber.h"
#include "network/meeting/participants/CPersistentParticipantManager.h"
#include "network/securenetwork/meeting/MeetingAuthentication.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/outgoing/OutgoingSessionServices.h"
#include "network/sessions/outgoing/RouteAnswerData.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRouting.h"

namespace klnetwork
{
namespace cc = klhelper::connectcommand;

namespace
{
constexpr std::uint32_t kMtPasswordFlag = 1;
constexpr std::uint32_t kMtHashLength = 20;
constexpr std::uint32_t kMtConnectedState = 2;

std::vector<std::uint8_t> MtBytesOf(const klhelper::ByteArrayTuple& tuple)
{
    return std::vector<std::uint8_t>(tuple.Data(), tuple.Data() + tuple.Length());
}
}  // namespace

CCreateMeetingSession::CCreateMeetingSession(std::shared_ptr<klhelper::BCommand> connectCommand,
                                             std::shared_ptr<klhelper::CProcessConnector> connector)
    : CCreateOutgoingGatewaySession(std::move(connectCommand), std::move(connector),
                                    kKindMeetingLocal)
{
}

void CCreateMeetingSession::Start(const std::shared_ptr<CCreateOutgoingGatewaySession>& self)
{
    klhelper::Log(klhelper::LogFormat(L"Thread: %1%") % L"CreateMeetingSession_Network",
                  klhelper::LogLevelVerbose);
    // shared_from_this throws when the creator is not owned: such a creator
    // cannot start.
    const auto meeting = std::static_pointer_cast<CCreateMeetingSession>(self->shared_from_this());
    GetOutgoingSessionServices().requestOwnPrivateKey(
        [meeting](const std::shared_ptr<klencrypt::CryptoKey>& key)
        { meeting->KeyAnswer(meeting, key); });
}

void CCreateMeetingSession::AddConnectAnswerParameters(klhelper::BCommand& answer)
{
    if (!m_sessionInformation)
    {
        return;
    }
    answer.AddParam(cc::kMeetingIdentifier, m_sessionInformation->sessionIdentifier.ToString());
    if (m_meetingStatus != 0 && m_sessionInformation->meetingInfo)
    {
        m_sessionInformation->meetingInfo->SendStatusToGUI(m_meetingStatus);
    }
}

bool CCreateMeetingSession::IsAllCapabilitiesMode() const
{
    const KLSessionInformation& session = *m_sessionInformation;
    return session.participantManager ? session.participantManager->IsAllCapabilitiesMode()
                                      : session.setup->outgoing.allCapabilitiesMode;
}

std::wstring CCreateMeetingSession::Admission(bool allCapabilities) const
{
    LocalConnectionGuard& guard = *m_sessionInformation->setup->localConnectionGuard;
    if (allCapabilities)
    {
        return guard.TryJoinVideoCall() ? std::wstring() : L"VideoChatAlreadyRunning";
    }
    const bool host = m_sessionInformation->sessionIdentifier.IsSpecial() || m_accountID != 0;
    if (host)
    {
        return guard.TrySetHostMeeting() ? std::wstring() : L"ConnectForbidden";
    }
    return guard.TryJoinMeeting() ? std::wstring() : L"ConnectAlreadyJoined";
}

void CCreateMeetingSession::KeyAnswer(const std::shared_ptr<CCreateMeetingSession>& self,
                                      const std::shared_ptr<klencrypt::CryptoKey>& key)
{
    if (!key)
    {
        klhelper::Log(L"CCreateMeetingSession::Start(): could not get own private key!",
                      klhelper::LogLevelError);
        klhelper::BCommand answer(2, 2, m_connectCommand);
        answer.AddParam(cc::kResult, std::wstring(L"KeyError"));
        m_processConnector->SendBCommand(answer);
        return;
    }
    SetupSessionInformation();
    KLSessionInformation& session = *m_sessionInformation;
    OutgoingSessionData& meeting = session.setup->outgoing;
    if (!session.meetingInfo)
    {
        session.meetingInfo = std::make_shared<MeetingInfo>(session);
    }
    // The meeting login: the router's authentication result arrives there.
    if (!session.meetingAuthentication)
    {
        session.meetingAuthentication = std::make_shared<MeetingAuthentication>(session);
    }
    meeting.participantName = ConnectText(cc::kMeetingParticipantName);
    const auto capabilities = m_connectCommand->GetParamBool(cc::kMeetingCapabilities);
    if (capabilities.first != 0)
    {
        meeting.allCapabilitiesMode = capabilities.second;
        if (session.participantManager)
        {
            // The session's participant manager starts in the asked mode.
            session.participantManager->SetAllCapabilitiesMode(capabilities.second);
        }
    }
    session.setup->connectText = ConnectText(cc::kConnectText);
    meeting.meetingParticipant = true;
    meeting.meetingAccessRights = m_connectCommand->GetParam(cc::kMeetingAccessRights);
    meeting.interactionDefaults = m_connectCommand->GetParam(cc::kMeetingInteractionDefaults);
    session.sessionIdentifier = klhelper::MeetingIdentifier(ConnectText(cc::kPartner));
    meeting.meetingFlags = static_cast<std::uint32_t>(ConnectInt(cc::kMeetingFlags));
    m_accountID = ConnectInt(cc::kMeetingAccount);
    meeting.accountID = m_accountID;
    const klhelper::ByteArrayTuple requestData =
        m_connectCommand->GetParam(cc::kMeetingRequestData);
    const klhelper::ByteArrayTuple accountSecret = m_connectCommand->GetParam(cc::kSessionSecret);
    const std::int32_t accountSession = ConnectInt(cc::kSmartAccessSession);
    meeting.meetingPassword = ConnectText(cc::kMeetingPassword);
    meeting.meetingFlag = m_connectCommand->GetParamBool(cc::kMeetingFlag).second;
    meeting.meetingValue = static_cast<std::uint32_t>(ConnectInt(cc::kMeetingValue));
    meeting.meetingBytes = m_connectCommand->GetParam(cc::kMeetingAccountCommand);

    CMasterConnectorAsio::MeetingJoin join;
    if ((meeting.meetingFlags & kMtPasswordFlag) != 0)
    {
        // A fresh salt for every join, so that a recorded hash is of no use
        // for the next one.
        meeting.meetingSalt = klhelper::GetRandomNumber(0, 0xFFFFFFFFU);
        klhelper::ByteArrayTuple hash;
        std::uint32_t length = kMtHashLength;
        klhelper::HashPasswordPBKDF2(meeting.meetingPassword, meeting.meetingSalt, hash, length);
        join.passwordBody = MtBytesOf(hash);
        join.salt = std::to_wstring(meeting.meetingSalt);
    }

    const std::wstring refusal = Admission(IsAllCapabilitiesMode());
    if (!refusal.empty())
    {
        SendConnectAnswer(refusal);
        return;
    }
    session.participantIdentifier = klhelper::ParticipantIdentifier(
        static_cast<std::int32_t>(session.setup->localEndpoint), session.sessionID);

    join.meetingId = session.sessionIdentifier.ToString();
    join.flags = static_cast<std::int32_t>(meeting.meetingFlags);
    join.accountId = m_accountID;
    join.accountSessionId = accountSession;
    join.accountSessionSecret = MtBytesOf(accountSecret);
    join.accountBody = MtBytesOf(requestData);
    const auto userID = static_cast<std::uint32_t>(m_processConnector->GetID());
    join.terminalUserId = userID != session.ownID ? static_cast<std::int32_t>(userID) : 0;
    CMasterConnectorAsio::ConnectToMeeting(join, GetOutgoingSessionServices().masterRoute(),
                                           [self](const Response& answer)
                                           { self->MeetingAnswer(self, answer); });
}

void CCreateMeetingSession::MeetingAnswer(const std::shared_ptr<CCreateMeetingSession>& self,
                                          const Response& answer)
{
    m_answer = answer;
    if (!answer.answerText.empty())
    {
        SendConnectAnswer(answer.answerText);
        return;
    }
    KLSessionInformation& session = *m_sessionInformation;
    SessionSetup& setup = *session.setup;
    const bool allCapabilities = IsAllCapabilitiesMode();
    const bool hosted = session.sessionIdentifier.IsSpecial();
    session.sessionIdentifier = answer.meeting;
    const RouteBytes bytes = RouteBytesOf(answer);
    std::copy(bytes.begin(), bytes.end(), setup.routeData.begin());
    if (allCapabilities)
    {
        setup.localConnectionGuard->UpdateVideoCall();
    }
    else if (hosted)
    {
        setup.localConnectionGuard->UpdateHostedMeeting();
    }
    setup.outgoing.meetingSalt = static_cast<std::uint32_t>(answer.value6);
    setup.outgoing.routerMediated = answer.flag13;
    setup.flagByte = answer.value3;
    setup.outgoing.streamSettings = answer.text11;
    setup.outgoing.meetingPartnerValue = answer.value10;
    m_routerAddress = answer.router;
    CommandHandlerRouting::CreateActiveSession(
        answer.router, ConfiguredProtocol(), m_sessionInformation,
        [self](CommandHandlerRouting* handler, klasiolib::ConnectResult result)
        { self->ConnectResult(handler, result); });
}

void CCreateMeetingSession::ConnectResult(CommandHandlerRouting* handler,
                                          klasiolib::ConnectResult result)
{
    KLSessionInformation& session = *m_sessionInformation;
    SessionSetup& setup = *session.setup;
    const auto meetingNumber = static_cast<std::uint32_t>(session.sessionIdentifier.GetNumber());
    if (result != klasiolib::ConnectResult::Connected || !handler)
    {
        const std::uint32_t connection = setup.GetConnectionNumber();
        if (connection != 0 && meetingNumber != 0)
        {
            CMasterConnectorAsio::ServerUnavailable(
                m_answer.router, static_cast<std::int32_t>(connection),
                static_cast<std::int32_t>(meetingNumber),
                GetOutgoingSessionServices().masterRoute(), nullptr);
        }
        SendConnectAnswer(L"ConnectFailed");
        return;
    }
    handler->SendIdentify();
    if (setup.outgoing.routerMediated)
    {
        m_meetingStatus = kStatusRouter;
        m_sessionKind = kKindMeetingRouted;
        // The partner is the meeting's router, which takes meeting commands
        // (no session command of a partner machine will say so).
        setup.partnerCanMeetingCommands.store(true);
        SendRequestConnect(meetingNumber);
        SendSessionMode();
        setup.sessionControl->SetSessionTimeout(setup.GetMaxDuration());
    }
    else
    {
        m_meetingStatus = kStatusPseudoRouter;
        m_sessionKind = kKindMeetingLocal;
        SendRequestConnect(meetingNumber);
        session.interfaceTarget = 2;
        setup.consoleReportValue = ~std::uint64_t{0};
    }
    setup.outgoing.meetingState = kMtConnectedState;
    StartReadingOnCarrier();
    SendConnectAnswer(L"Success");
}

}  // namespace klnetwork
