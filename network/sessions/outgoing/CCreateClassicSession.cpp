/*
 * Builds an outgoing session from a connect command, either through a router that the master names
 * or directly over the local network. Start normalises the typed partner text and chooses the way:
 * text that reads as a non-zero 32-bit number goes through StartRouted and RouteAnswer, other text
 * through StartLan. Both ways meet in ConnectResult, which greets the partner and answers the
 * interface, or cleans up. The steps share m_sessionInformation, which has to be set up before the
 * rest runs, and the pending callbacks hold a shared pointer that keeps the creator alive between
 * them.
 */
#include "network/sessions/outgoing/CCreateClassicSession.h"

#include <cwctype>
#include <limits>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CProcessConnector.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/ConnectCommand.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/CGUIStateBeaconNetwork.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/outgoing/OutgoingSessionServices.h"
#include "network/sessions/outgoing/RouteAnswerData.h"
#include "network/sessions/registry/SessionEnvironment.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/CommandHandlerRouting.h"
#include "network/sessions/routing/CommandHandlerRoutingLan.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{
namespace cc = klhelper::connectcommand;

namespace
{
constexpr std::int32_t kClRouteFound = 1;
constexpr std::int32_t kClNoRoute = 2;
constexpr std::int32_t kClRouteFailed = 3;
constexpr std::uint32_t kClLanPartnerValue = 32;
constexpr std::int32_t kClBeaconState = 4;
const std::wstring kClNoRouteStatus = L"IDS_STATUS_NOROUTE_Error";

// The first local IPv4 address outside the loopback range, as a number.
std::uint32_t ClFirstLocalAddress()
{
    for (const std::wstring& text : klhelper::LocalIPVector())
    {
        const std::uint32_t address = klhelper::StringToIP(text);
        if (address != 0 && (address >> 24) != 127)
        {
            return address;
        }
    }
    // Nothing but loopback or unusable addresses: StartLan still goes on and builds its
    // participant identifier from 0.
    return 0;
}
}  // namespace

CCreateClassicSession::CCreateClassicSession(std::shared_ptr<klhelper::BCommand> connectCommand,
                                             std::shared_ptr<klhelper::CProcessConnector> connector)
    : CCreateOutgoingGatewaySession(std::move(connectCommand), std::move(connector), kKindClassic)
{
    m_partnerText = ConnectText(cc::kPartner);
    m_routerHint = ConnectText(cc::kRouterHint);
    m_actionID = ConnectInt(cc::kAction);
    // A non-zero action changes the session kind set by the base constructor; it also goes into
    // the route request later on.
    if (m_actionID != 0)
    {
        m_sessionKind = kKindClassicAction;
    }
    m_access.access = ConnectInt(cc::kSmartAccess);
    m_access.accountId = ConnectInt(cc::kSmartAccessAccount);
    m_access.targetBuddyId = ConnectInt(cc::kSmartAccessTargetContact);
    m_access.passwordHash = klhelper::WStringToUtf8(ConnectText(cc::kSmartAccessPasswordHash));
    // The secret is copied byte by byte into m_access, which therefore owns its bytes; a missing
    // or empty parameter of length 0 leaves it empty.
    const klhelper::ByteArrayTuple secret = m_connectCommand->GetParam(cc::kSessionSecret);
    m_access.sessionSecret.assign(secret.Data(), secret.Data() + secret.Length());
    m_access.sessionId = ConnectInt(cc::kSmartAccessSession);
}

// Lower-casing comes first, so the suffix is lower case too: "#Host7@Office" gives "host7" and the
// suffix "office". Without an "@" the caller's suffix is left untouched.
std::wstring CCreateClassicSession::NormalisePartner(const std::wstring& typed,
                                                     std::wstring& suffix)
{
    std::wstring text;
    text.reserve(typed.size());
    for (const wchar_t character : typed)
    {
        text += static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(character)));
    }
    if (!text.empty() && text[0] == L'#')
    {
        text.erase(0, 1);
    }
    const std::size_t at = text.find(L'@');
    if (at != std::wstring::npos)
    {
        suffix = text.substr(at + 1);
        text.erase(at);
    }
    return text;
}

std::uint32_t CCreateClassicSession::PartnerNumber(const std::wstring& normalised)
{
    if (normalised.empty())
    {
        return 0;
    }
    std::uint64_t value = 0;
    for (const wchar_t character : normalised)
    {
        if (character < L'0' || character > L'9')
        {
            return 0;
        }
        value = value * 10 + static_cast<std::uint64_t>(character - L'0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // and the 64-bit sum cannot wrap. "4294967295" is still accepted, "4294967296" gives 0.
        if (value > std::numeric_limits<std::uint32_t>::max())
        {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(value);
}

void CCreateClassicSession::AddConnectAnswerParameters(klhelper::BCommand&) {}

// The argument must be the shared pointer to this same object, because the static cast is
// unchecked and the callbacks keep the creator alive through it.
void CCreateClassicSession::Start(const std::shared_ptr<CCreateOutgoingGatewaySession>& self)
{
    const auto classic = std::static_pointer_cast<CCreateClassicSession>(self);
    SetupSessionInformation();
    m_sessionInformation->setup->connectText = ConnectText(cc::kConnectText);
    // Tested before normalising, so a connect command without a partner is answered at once and no
    // route or connection is tried.
    if (m_partnerText.empty())
    {
        SendConnectAnswer(L"InvalidParameter");
        return;
    }
    m_partnerText = NormalisePartner(m_partnerText, m_partnerSuffix);
    // The interface shows "connecting" while the route is looked for.
    const CGUIStateBeaconNetwork beacon(kClBeaconState, 0, m_osSessionID, true);
    if (PartnerNumber(m_partnerText) != 0)
    {
        StartRouted(classic);
    }
    else
    {
        StartLan(classic);
    }
}

void CCreateClassicSession::StartRouted(const std::shared_ptr<CCreateClassicSession>& self)
{
    KLSessionInformation& session = *m_sessionInformation;
    if (m_actionID != 0)
    {
        // All 64 bits set, for sessions with an action only.
        session.setup->consoleReportValue = ~std::uint64_t{0};
    }
    session.setup->outgoing.connectValue = ConnectInt(cc::kConnectValue);
    session.participantIdentifier = klhelper::ParticipantIdentifier(
        static_cast<std::int32_t>(session.setup->localEndpoint), session.sessionID);
    const std::uint32_t ownID = session.ownID;
    const auto userID = static_cast<std::uint32_t>(m_processConnector->GetID());
    // The user ID is named only if it is known and differs from the session's own ID; in the other
    // cases the request carries 0.
    const std::int32_t terminalUser =
        userID != 0 && userID != ownID ? static_cast<std::int32_t>(userID) : 0;
    // The number is turned back into text, so the master gets the plain decimal form: "007" is
    // requested as "7". The answer arrives later in RouteAnswer, and the captured self holds the
    // creator until then.
    CMasterConnectorAsio::RequestRoute2(
        std::to_wstring(PartnerNumber(m_partnerText)), m_routerHint, m_routerAddress, terminalUser,
        m_connectionMode, m_access, m_actionID, GetOutgoingSessionServices().masterRoute(),
        [self](const CMasterConnectorAsio::RequestRouteResponse& answer)
        { self->RouteAnswer(self, answer); });
}

// No master is asked here, so the fields that RouteAnswer would take from an answer get fixed
// values, and the partner ID is the same constant for every local partner.
void CCreateClassicSession::StartLan(const std::shared_ptr<CCreateClassicSession>& self)
{
    KLSessionInformation& session = *m_sessionInformation;
    session.setup->lan = true;
    session.partnerID = CommandHandlerRoutingLan::kLanRemoteID;
    session.partnerID2 = CommandHandlerRoutingLan::kLanRemoteID;
    session.setup->partnerValues = {kClLanPartnerValue, kClLanPartnerValue};
    session.participantIdentifier = klhelper::ParticipantIdentifier(
        static_cast<std::int32_t>(ClFirstLocalAddress()), session.sessionID);
    CommandHandlerRoutingLan::CreateOutgoing(
        m_partnerText, m_sessionInformation,
        [self](CommandHandlerRouting* handler, klasiolib::ConnectResult result)
        { self->ConnectResult(handler, result); });
}

// Moves the master's answer into the session setup and then opens the connection. The setup is
// filled first because CreateActiveSession receives the session information.
void CCreateClassicSession::RouteAnswer(const std::shared_ptr<CCreateClassicSession>& self,
                                        const CMasterConnectorAsio::RequestRouteResponse& answer)
{
    // Kept beyond this call because ConnectResult needs the router's address if the connection
    // fails.
    m_routeAnswer = answer;
    KLSessionInformation& session = *m_sessionInformation;
    SessionSetup& setup = *session.setup;
    setup.flagByte = answer.value9;
    // The master's own reason goes to the interface here, while the other failures below are
    // answered with the general "ConnectFailed".
    if (answer.result == kClNoRoute)
    {
        SendStatusError(m_osSessionID, kClNoRouteStatus, L"", L"");
        SendConnectAnswer(answer.noRouteReason);
        return;
    }
    if (answer.result == kClRouteFailed || answer.result != kClRouteFound)
    {
        // Without an answer there is no router to try: an empty address
        // would only fail later, after a pointless connection attempt.
        SendStatusError(m_osSessionID, kClNoRouteStatus, L"", L"");
        SendConnectAnswer(L"ConnectFailed");
        return;
    }
    m_routerAddress = answer.router;
    const RouteBytes bytes = RouteBytesOf(answer);
    // std::copy checks no bounds, so routeData has to be at least as long as RouteBytes.
    std::copy(bytes.begin(), bytes.end(), setup.routeData.begin());
    setup.routeText = answer.text7;
    setup.outgoing.routerGiven = !m_routerHint.empty();
    session.partnerID = static_cast<std::uint32_t>(answer.value10);
    session.partnerID2 = session.partnerID;
    setup.partnerValues = {static_cast<std::uint32_t>(answer.value13),
                           static_cast<std::uint32_t>(answer.value14)};
    // The block is optional; without it partnerBlock keeps its earlier value.
    if (answer.binary)
    {
        setup.partnerBlock = klhelper::ByteArrayTuple::Copy(
            answer.binary->data(), static_cast<std::uint32_t>(answer.binary->size()));
    }
    setup.outgoing.streamSettings = answer.text12;

    // The beacon in Start was a local object and ended when Start returned, so the connection
    // attempt gets one of its own.
    const CGUIStateBeaconNetwork beacon(kClBeaconState, 0, m_osSessionID, true);
    CommandHandlerRouting::CreateActiveSession(
        m_routerAddress, ConfiguredProtocol(), m_sessionInformation,
        [self](CommandHandlerRouting* handler, klasiolib::ConnectResult result)
        { self->ConnectResult(handler, result); });
    const auto settings = GetSessionEnvironment().settings();
    // All three conditions must hold: a signed-in account, an available settings object and the
    // setting switched off. Otherwise the flag stays as it was.
    if (m_connectCommand->GetParamBool(cc::kAccountSignedIn).second && settings &&
        !settings->GetBool(L"UseUDPForLegacyClientsWithSessionReporting"))
    {
        setup.outgoing.consoleReporting = true;
    }
}

// Common end of the routed and the local way. A connected result without a handler counts as a
// failure, since there would be nothing to send the greeting through.
void CCreateClassicSession::ConnectResult(CommandHandlerRouting* handler,
                                          klasiolib::ConnectResult result)
{
    if (result == klasiolib::ConnectResult::Connected && handler)
    {
        KLSessionInformation& session = *m_sessionInformation;
        SendStatusMessage(m_osSessionID, L"IDS_STATUS_MSG_CONNECTED_EXTERNALOUT", L"", L"");
        // The identification goes out before the connect request and the session mode. Reading
        // starts after these three, and the interface hears "Success" last, when the carrier is
        // already being read.
        handler->SendIdentify();
        SendRequestConnect(session.partnerID);
        SendSessionMode();
        session.setup->sessionControl->SetSessionTimeout(session.setup->GetMaxDuration());
        StartReadingOnCarrier();
        SendConnectAnswer(L"Success");
        GetOutgoingSessionServices().reportTraffic(session);
        return;
    }
    SendStatusError(m_osSessionID, kClNoRouteStatus, L"", L"");
    // Read before the session is closed and its record released below, because the report to the
    // master still needs the number.
    const std::uint32_t connection = m_sessionInformation->setup->GetConnectionNumber();
    m_sessionInformation->setup->sessionControl->CloseSession(kReasonConnectAnswer);
    // A connection number of 0 means there is no connection to name, so no report goes to the
    // master.
    if (connection != 0)
    {
        CMasterConnectorAsio::ServerUnavailable(
            m_routeAnswer.router, static_cast<std::int32_t>(connection), 0,
            GetOutgoingSessionServices().masterRoute(), nullptr);
    }
    // The creator gives up its reference before the answer is sent; code that runs after this must
    // not use m_sessionInformation.
    m_sessionInformation.reset();
    SendConnectAnswer(L"ConnectFailed");
}

}  // namespace klnetwork
