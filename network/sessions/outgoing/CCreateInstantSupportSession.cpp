/*
 * Builds an outgoing instant support session, starting either from the interface's connect command
 * or from a connection request that already names the router. The first way asks the master for a
 * route, the second fills in a ready answer in the constructor, and both continue in
 * ConnectToRemote. That step checks the answer, stores the served side's data where needed and
 * opens the connection, whose outcome ConnectResult reports. Start must come first, as it sets up
 * the session information that the later steps use.
 */
#include "network/sessions/outgoing/CCreateInstantSupportSession.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "core/io/CIOService.h"
#include "core/io/CProcessConnector.h"
#include "core/logging/Logging.h"
#include "core/master/InstantSupportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/ConnectCommand.h"
#include "network/instantsupport/InstantSupportServiceCommands.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/outgoing/OutgoingSessionServices.h"
#include "network/sessions/outgoing/RouteAnswerData.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRouting.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{
namespace cc = klhelper::connectcommand;
namespace casefield = klhelper::instantsupport;
namespace connectionrequest = instantsupportservice::connectionrequest;

namespace
{
constexpr std::int32_t kIsRouteFound = 1;
constexpr std::int32_t kIsServedFlags = 2;
constexpr std::int32_t kIsRemoteControl = 1;
const std::wstring kIsNoRouteStatus = L"IDS_STATUS_NOROUTE_Error";
}  // namespace

// Only the identifier and the flags are read here. m_requestData stays empty, which later makes
// Start ask the master.
CCreateInstantSupportSession::CCreateInstantSupportSession(
    std::shared_ptr<klhelper::BCommand> connectCommand,
    std::shared_ptr<klhelper::CProcessConnector> connector)
    : CCreateOutgoingGatewaySession(std::move(connectCommand), std::move(connector),
                                    kKindInstantSupport)
{
    m_identifier = klhelper::SupportSessionIdentifier(ConnectText(cc::kSupportSession));
    m_flags = ConnectInt(cc::kInstantSupportFlags);
}

// There is no connect command on this way, so mode, flags and route come from constants and from
// the request. The meta data is copied to the heap, and its presence tells Start to skip the
// master.
CCreateInstantSupportSession::CCreateInstantSupportSession(
    const klhelper::BCommand& request, const klhelper::BCommand& metaData,
    std::shared_ptr<klhelper::CProcessConnector> connector,
    std::optional<std::int32_t> optionalValue)
    : CCreateOutgoingGatewaySession(std::move(connector), kKindInstantSupport),
      m_identifier(request.GetParamInt(connectionrequest::kParamNumber).second),
      m_flags(kIsServedFlags),
      m_requestData(std::make_shared<klhelper::BCommand>(metaData)),
      m_optionalValue(optionalValue)
{
    m_connectionMode = kIsRemoteControl;
    // The answer is made to look like a found route, so ConnectToRemote handles it like one from
    // the master.
    m_answer.result = kIsRouteFound;
    m_answer.router = request.GetParamString(connectionrequest::kParamRouter).second;
    m_answer.value4 = request.GetParamInt(connectionrequest::kParamConnection).second;
    // The meta data takes the place of the answer's command, from which ConnectToRemote reads the
    // password verifier, the salt and the session code.
    m_answer.command = metaData;
}

void CCreateInstantSupportSession::CreateForRequest(
    const klhelper::BCommand& request, const klhelper::BCommand& metaData,
    const std::shared_ptr<klhelper::CProcessConnector>& connector,
    std::optional<std::int32_t> optionalValue)
{
    const auto creator =
        std::make_shared<CCreateInstantSupportSession>(request, metaData, connector, optionalValue);
    // Without an I/O service nothing can run Start; the creator is then released on return and the
    // caller learns of it through the log alone.
    boost::asio::io_context* const service = klhelper::CIOService::Instance();
    if (!service)
    {
        klhelper::Log(L"CCreateInstantSupportSession: no I/O service, the session is not built",
                      klhelper::LogLevelError);
        return;
    }
    // Start runs later, on a thread that serves the I/O service, and not inside this call. The
    // lambda's copy of the pointer keeps the creator alive until then.
    boost::asio::post(*service, [creator] { creator->Start(creator); });
}

void CCreateInstantSupportSession::AddConnectAnswerParameters(klhelper::BCommand& answer)
{
    // The code is read in ConnectToRemote after the route and the served side's data have been
    // accepted; an answer sent before that does not have it yet.
    answer.AddParam(cc::kWaitingRoomText, m_sessionCode);
}

// The argument must point to this same object, since it is cast unchecked and handed on to keep
// the creator alive during the asynchronous steps.
void CCreateInstantSupportSession::Start(const std::shared_ptr<CCreateOutgoingGatewaySession>& self)
{
    const auto creator = std::static_pointer_cast<CCreateInstantSupportSession>(self);
    SetupSessionInformation();
    KLSessionInformation& session = *m_sessionInformation;
    session.setup->initiator = IsInitiator();
    session.sessionIdentifier = m_identifier;
    session.setup->instantSupport.number = m_identifier.GetNumber();
    session.setup->instantSupportFlags = static_cast<std::uint32_t>(m_flags);
    // Copied only if present, so that a given 0 stays distinct from no value at all.
    if (m_optionalValue)
    {
        session.setup->optionalValue = static_cast<std::uint32_t>(*m_optionalValue);
    }
    // The request already brought the route: the partner is taken from the meta data, and the
    // prepared answer is used directly, within this call.
    if (m_requestData)
    {
        session.partnerID = m_requestData->GetParamUInt(casefield::kParamSupporterMachine).second;
        session.partnerID2 = session.partnerID;
        ConnectToRemote(creator, m_answer);
        return;
    }
    const std::uint32_t ownID = session.ownID;
    const auto userID = static_cast<std::uint32_t>(m_processConnector->GetID());
    const auto settings = GetSessionEnvironment().settings();
    // A router from the settings is passed on only if the property is registered; without it, or
    // without settings, the request carries an empty text.
    const std::wstring router = settings && settings->IsPropertyRegistered(L"CustomRouter")
                                    ? settings->GetString(L"CustomRouter")
                                    : std::wstring();
    CMasterConnectorAsio::RequestInstantSupport(
        m_identifier, m_flags, m_connectionMode,
        userID != 0 && userID != ownID ? static_cast<std::int32_t>(userID) : 0, router,
        GetOutgoingSessionServices().masterRoute(),
        [creator](const Response& answer) { creator->ConnectToRemote(creator, answer); });
}

// Fills the session's support record from the command. False means that the verifier or the salt
// is missing; both are tested before the other fields are touched, and the caller must then not
// connect.
bool CCreateInstantSupportSession::ReadServedSideData(const klhelper::BCommand& data)
{
    InstantSupportSessionData& record = m_sessionInformation->setup->instantSupport;
    record.passwordVerifier = data.GetParam(casefield::kParamPasswordVerifier);
    record.salt = data.GetParam(casefield::kParamVerifierSalt);
    if (record.passwordVerifier.Length() == 0 || record.salt.Length() == 0)
    {
        return false;
    }
    const auto text = [&data](std::uint8_t number) { return data.GetParamString(number).second; };
    record.firstValue = data.GetParamUInt(casefield::kParamCreatorAccount).second;
    record.secondValue = data.GetParamUInt(casefield::kParamCreatorCompany).second;
    record.assignedAccount = data.GetParamUInt(casefield::kParamAssignedAccount).second;
    record.assignedAt = text(casefield::kParamAssignedAt);
    record.createdAt = text(casefield::kParamCreatedAt);
    record.validUntil = text(casefield::kParamValidUntil);
    record.note = text(casefield::kParamSummary);
    record.endCustomerName = text(casefield::kParamCustomerName);
    record.endCustomerEmail = text(casefield::kParamCustomerEmail);
    // The custom texts have consecutive parameter numbers: field 0 is read from
    // kParamFirstCustomText, field 2 from that number plus 2. The size of customFields sets how
    // many are read.
    for (std::size_t field = 0; field < record.customFields.size(); ++field)
    {
        record.customFields[field] =
            text(static_cast<std::uint8_t>(casefield::kParamFirstCustomText + field));
    }
    record.customApi = text(casefield::kParamCustomApi);
    return true;
}

// Reached from Start directly with a prepared answer, or from the master's callback. Whatever the
// session needs is stored before CreateActiveSession gets the session information.
void CCreateInstantSupportSession::ConnectToRemote(
    const std::shared_ptr<CCreateInstantSupportSession>& self, const Response& answer)
{
    // On the request way the argument is m_answer itself, so this is a self-assignment there.
    m_answer = answer;
    KLSessionInformation& session = *m_sessionInformation;
    SessionSetup& setup = *session.setup;
    setup.flagByte = answer.value9;
    // A result other than "found" ends here with the reason from the answer, and no connection is
    // opened.
    if (answer.result != kIsRouteFound)
    {
        SendStatusError(m_osSessionID, kIsNoRouteStatus, L"", L"");
        SendConnectAnswer(answer.noRouteReason);
        return;
    }
    const RouteBytes bytes = RouteBytesOf(answer);
    // The copy is unchecked, so routeData must have room for all of RouteBytes.
    std::copy(bytes.begin(), bytes.end(), setup.routeData.begin());
    setup.partnerValues = {static_cast<std::uint32_t>(answer.value13),
                           static_cast<std::uint32_t>(answer.value14)};
    setup.outgoing.streamSettings = answer.text12;
    // The initiator skips the reading altogether through the short-circuit; the served side cannot
    // go on without verifier and salt.
    if (!IsInitiator() && !ReadServedSideData(answer.command))
    {
        klhelper::Log(
            L"CCreateInstantSupportSession::ConnectToRemote() PasswordVerifier/Salt empty!",
            klhelper::LogLevelError);
        SendConnectAnswer(L"InvalidParameter");
        return;
    }
    m_sessionCode = answer.command.GetParamString(casefield::kParamSessionCode).second;
    session.participantIdentifier = klhelper::ParticipantIdentifier(
        static_cast<std::int32_t>(setup.localEndpoint), session.sessionID);
    // The result comes back through ConnectResult, and the captured self keeps the creator alive
    // until then.
    CommandHandlerRouting::CreateActiveSession(
        answer.router, ConfiguredProtocol(), m_sessionInformation,
        [self](CommandHandlerRouting* handler, klasiolib::ConnectResult result)
        { self->ConnectResult(handler, result); });
}

void CCreateInstantSupportSession::ConnectResult(CommandHandlerRouting* handler,
                                                 klasiolib::ConnectResult result)
{
    // Both a failed connection and a missing handler end here, before the handler is used.
    if (result != klasiolib::ConnectResult::Connected || !handler)
    {
        SendConnectAnswer(L"ConnectFailed");
        return;
    }
    handler->SendIdentify();
    // Passes 0 as the partner, unlike the classic session, which passes its partner ID.
    SendRequestConnect(0);
    // The time limit and the session mode are the initiator's part; the served side goes straight
    // on to reading.
    if (IsInitiator())
    {
        SessionSetup& setup = *m_sessionInformation->setup;
        setup.sessionControl->SetSessionTimeout(setup.GetMaxDuration());
        SendSessionMode();
    }
    // Reading begins after the greeting has been handed over and before the interface is told of
    // the success.
    StartReadingOnCarrier();
    SendConnectAnswer(L"Success");
}

}  // namespace klnetwork
