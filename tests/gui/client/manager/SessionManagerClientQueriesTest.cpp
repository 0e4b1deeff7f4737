/*
 * Checks what SessionManagerClient answers about the running outgoing sessions, which of them its
 * commands reach and how it handles a session's end. The fixture owns the session list and gives
 * the manager a function that returns it, so a test changes what the manager sees by adding or
 * ending sessions, without telling it. Found sessions are compared by their IDs, and sent commands
 * are read back from the fake endpoint, which must be emptied between two sends. The four sessions
 * made in the constructor differ in mode, partner and channels, and the expected values in the
 * tests follow from those differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/IDataTransceiverManagerGUI.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace klgui
{
namespace
{

// Put into the participant manager of session 11 alone, so a lookup has exactly one right socket.
const klhelper::ParticipantIdentifier kListedParticipant(7, 70);
// Never added to a session: looking it up must give no socket.
const klhelper::ParticipantIdentifier kUnlistedParticipant(8, 80);

// Four running outgoing sessions of the manager, each with its own pseudo
// socket on the fake interface endpoint:
//   11 remote control, partner "Alpha" (client 1110), audio open, knows
//      kListedParticipant;
//   12 meeting, partner "222", video open, all capabilities;
//   13 file transfer, partner "333", no media;
//   14 remote support, partner "444", audio and video open but only video
//      allowed.
// A session's data transceiver that says whether a transfer runs and
// remembers for whom it was asked.
class BusyQueryTransceiver : public IDataTransceiverManagerGUI
{
public:
    // The tests take an answer from IsTransferRunning only, so this and the other setup and
    // command overrides ignore their arguments.
    void InitializeSession(std::uint32_t, const std::shared_ptr<klshared::CParticipantManager>&,
                           klhelper::ISettings*, const std::weak_ptr<klshared::CConnectParam>&,
                           const std::shared_ptr<klshared::CPseudoSocket>&) override
    {
    }
    void SetupFileSharing(const std::shared_ptr<klshared::CConnectParam>&,
                          const std::shared_ptr<klshared::CPseudoSocket>&,
                          const std::shared_ptr<CServerClientBaseGUI>&) override
    {
    }
    void ConnectFileSharingToWidgets(const std::shared_ptr<CServerClientBaseGUI>&) override {}
    void ReceivedPartnerInformation(const klhelper::BCommand&,
                                    const klclientbase::RCAccessControl&) override
    {
    }
    void SynchronizeParticipants(const std::vector<klhelper::ParticipantIdentifier>&,
                                 const klclientbase::RCAccessControl&) override
    {
    }
    void ProcessCommand(const std::shared_ptr<klhelper::BCommand>&) override {}
    void ForwardLegacyFileTransferCommand(const std::shared_ptr<klhelper::BCommand>&,
                                          std::uint32_t) override
    {
    }
    bool ProcessCloudStorageCommand(const std::shared_ptr<klhelper::BCommand>&) override
    {
        return false;
    }
    bool IsTransferRunning(const klhelper::ParticipantIdentifier& participant) const override
    {
        // Noted before the answer is given, so a test can tell an idle transceiver that was asked
        // from one that was passed over.
        askedFor.push_back(participant);
        return running;
    }
    void StopTransfers(bool) override {}

    bool running = false;
    // Mutable because the const query IsTransferRunning writes to it.
    mutable std::vector<klhelper::ParticipantIdentifier> askedFor;
};

class SessionManagerClientQueriesTest : public kltest::ClientFixture
{
protected:
    SessionManagerClientQueriesTest() : ClientFixture(1)
    {
        // The manager gets a copy made under the lock, so it walks a fixed list and the mutex is
        // free again while it calls into the sessions.
        m_manager->SetSessionList(
            [this]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                return m_sessions;
            });
        // The last two arguments are bit masks of the open and the allowed channels, 1 for audio
        // and 2 for video. A session counts for a channel when both masks have it: here 1 & 3 = 1,
        // audio.
        Add(11, klshared::kRemoteControlConnection, L"Alpha", 1110, 1, 3);
        Add(12, klshared::kMeetingConnection, L"222", 1220, 2, 3);
        Add(13, klshared::kFileTransferConnection, L"333", 1330, 0, 3);
        // 3 & 2 = 2: audio is open but not allowed, so this session is in the answers for video
        // and missing from those for audio.
        Add(14, klshared::kRemoteSupportConnection, L"444", 1440, 3, 2);
        const auto participants = Session(11)->GetConnectParam()->GetParticipantManager();
        participants->SetSynchronisationRunning();
        participants->AddOrUpdateParticipant(
            *kltest::ScriptedNetworkSide::Participant(kListedParticipant, 1, L"Ann"));
        Session(12)->GetConnectParam()->GetParticipantManager()->SetAllCapabilitiesMode(true);
        // Drops what building the sessions put on the link, so a test reads only its own commands.
        endpoint->TakeSent();
    }

    // Gives the connect parameter and the pseudo socket the same ID, since queries compare the one
    // and hand out the other. Sessions are appended, and the lists the tests expect rely on that
    // order.
    void Add(std::uint32_t id, klshared::TConnectionMode mode, const std::wstring& partner,
             std::uint32_t partnerClient, std::uint32_t active, std::uint32_t allowed)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = id;
        param->connectionMode = mode;
        param->partnerIDText = partner;
        param->partnerID = partnerClient;
        auto client = kltest::TestableClient::Make(param);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(id);
        client->SetPseudoSocket(socket);
        client->SetActiveAVChannels(active);
        client->SetAllowedAVChannels(allowed);
        // Taken only once the client is complete, so the list never holds a half-built session.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.push_back(client);
    }

    // Null for an ID that is not in the list, also after End. Calls that go straight on to the
    // session therefore need one that is still listed.
    std::shared_ptr<CClient> Session(std::uint32_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& session : m_sessions)
        {
            if (session->GetSessionID() == id)
            {
                return session;
            }
        }
        return nullptr;
    }

    // Takes the session off the list without closing it, which is all the manager can notice of
    // its end. An unknown ID leaves the list as it is.
    void End(std::uint32_t id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions.erase(
            std::remove_if(m_sessions.begin(), m_sessions.end(),
                           [id](const auto& session) { return session->GetSessionID() == id; }),
            m_sessions.end());
    }

    // Turns "no session" into 0, an ID that no session here has, so found and not found fit into
    // the same table of numbers.
    static std::uint32_t IdOf(const std::shared_ptr<CClient>& session)
    {
        return session ? session->GetSessionID() : 0;
    }

    static std::vector<std::uint32_t> IdsOf(const std::vector<std::shared_ptr<CClient>>& sessions)
    {
        std::vector<std::uint32_t> ids;
        for (const auto& session : sessions)
        {
            ids.push_back(IdOf(session));
        }
        return ids;
    }

    // The sessions and channel flags the probe command went out to.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> SentProbes()
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
        for (const auto& command : TakeSentOf(kProbeType, kProbeClass))
        {
            // Parameter 252 holds the session a command went to and 251 its channel flags. Only
            // the values are read, not the first half of the returned pair.
            sent.emplace_back(command.GetParamUInt(252).second, command.GetParamUInt(251).second);
        }
        return sent;
    }

    static constexpr std::uint8_t kProbeType = 81;
    static constexpr std::uint8_t kProbeClass = 4;
    std::shared_ptr<SessionManagerClient> m_manager = std::make_shared<SessionManagerClient>();
    std::mutex m_mutex;
    std::vector<std::shared_ptr<CClient>> m_sessions;
};

using Ids = std::vector<std::uint32_t>;

TEST_F(SessionManagerClientQueriesTest, EachQueryAnswersFromTheRunningSessions)
{
    // For session 11 this is a real socket, so a lookup that returned null could not pass for the
    // right answer.
    const auto socketOf = [this](std::uint32_t id)
    {
        const auto session = Session(id);
        return session ? session->GetPseudoSocket() : nullptr;
    };
    struct Case
    {
        const char* query;
        // A list even for single answers, so that IDs, counts and yes or no (1 or 0) share one
        // comparison.
        Ids answer;
        Ids expected;
    };
    // Every query runs while this table is built, before the first comparison. The partner ID
    // cases show that the text must match whole and in the same case: "22" does not find "222".
    const Case cases[] = {
        {"by ID", {IdOf(m_manager->FindSessionByID(12))}, {12}},
        {"by an unknown ID", {IdOf(m_manager->FindSessionByID(99))}, {0}},
        {"by partner ID", {IdOf(m_manager->FindSessionByPartnerID(L"Alpha"))}, {11}},
        {"by partner ID in another case", {IdOf(m_manager->FindSessionByPartnerID(L"alpha"))}, {0}},
        {"by part of a partner ID", {IdOf(m_manager->FindSessionByPartnerID(L"22"))}, {0}},
        {"the meeting", {IdOf(m_manager->FindMeetingSession())}, {12}},
        {"the meeting as the session base",
         {m_manager->GetMeetingSession() == Session(12) ? 12u : 0u},
         {12}},
        {"all sessions", IdsOf(m_manager->GetSessions(0, false)), {11, 12, 13, 14}},
        {"with audio", IdsOf(m_manager->GetSessions(1, true)), {11}},
        {"with video", IdsOf(m_manager->GetSessions(2, true)), {12, 14}},
        {"with a channel no one has", IdsOf(m_manager->GetSessions(4, true)), {}},
        {"any with video", {m_manager->AnySessionWithAVChannels(2) ? 1u : 0u}, {1}},
        {"any with channel 4", {m_manager->AnySessionWithAVChannels(4) ? 1u : 0u}, {0}},
        {"the socket of a known participant",
         {m_manager->FindPseudoSocketOfParticipant(kListedParticipant) == socketOf(11) ? 11u : 0u},
         {11}},
        {"the socket of a stranger",
         {m_manager->FindPseudoSocketOfParticipant(kUnlistedParticipant) ? 1u : 0u},
         {0}},
        {"all capabilities", {IdOf(m_manager->FindAllCapabilitiesSession())}, {12}},
        {"screen sessions", {static_cast<std::uint32_t>(m_manager->CountScreenSessions())}, {3}},
        {"any outgoing", {m_manager->AnyOutgoingConnections() ? 1u : 0u}, {1}},
    };
    for (const Case& each : cases)
    {
        EXPECT_EQ(each.answer, each.expected) << each.query;
    }
}

// Sends to all sessions ignore the channels: session 13 has none open and still gets the probe.
// Sends with a mask reach a session that has at least one of the mask's channels both open and
// allowed.
TEST_F(SessionManagerClientQueriesTest, CommandsReachEverySessionOrThoseWithTheChannels)
{
    using SentTo = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const klhelper::BCommand probe(kProbeType, kProbeClass, nullptr);
    EXPECT_TRUE(m_manager->SendCommandToAllSessions(probe));
    // Reading the probes also removes them, so each later check sees just the send before it.
    EXPECT_EQ(SentProbes(), (SentTo{{11, 136}, {12, 136}, {13, 136}, {14, 136}}));

    struct Case
    {
        std::uint32_t mask;
        // 0 stands for every partner; another value keeps only the session with that partnerID.
        // With mask 1 and partner 1220 nothing is sent, because that is session 12, which has
        // video only.
        std::uint32_t partnerClient;
        SentTo expected;
    };
    // The flags follow the mask rather than the session: session 11 gets 192 for mask 1 but 64 for
    // mask 3.
    const Case cases[] = {
        {1, 0, {{11, 192}}},
        {2, 0, {{12, 64}, {14, 64}}},
        {3, 0, {{11, 64}, {12, 64}, {14, 64}}},
        {2, 1440, {{14, 64}}},
        {1, 1220, {}},
        {4, 0, {}},
    };
    for (const Case& each : cases)
    {
        m_manager->SendCommandToSessions(probe, each.mask, each.partnerClient);
        EXPECT_EQ(SentProbes(), each.expected) << each.mask << " " << each.partnerClient;
    }
    // A session whose partner chose the channels takes them as they are.
    Session(14)->GetConnectParam()->participantSynchronisation = true;
    // Session 14 now counts with its open channels alone: 3 & 1 = 1, where the allowed mask 2 kept
    // it out before.
    m_manager->SendCommandToSessions(probe, 1, 0);
    EXPECT_EQ(SentProbes(), (SentTo{{11, 192}, {14, 192}}));
}

// A session is busy while its data transceiver moves data for anyone (the
// invalid participant); sessions without a transceiver are not.
TEST_F(SessionManagerClientQueriesTest, ASessionIsBusyWhileItsTransceiverMovesData)
{
    std::vector<std::shared_ptr<BusyQueryTransceiver>> made;
    // The factory is process-wide and refers to the local list, so it must be removed before this
    // test returns.
    IDataTransceiverManagerGUI::SetFactory(
        [&made](std::uint32_t) -> std::shared_ptr<IDataTransceiverManagerGUI>
        {
            made.push_back(std::make_shared<BusyQueryTransceiver>());
            return made.back();
        });
    // No session has a transceiver yet, and a missing one counts as idle.
    EXPECT_FALSE(m_manager->AnySessionBusy());
    Session(12)->AttachDataTransceiverManager();
    Session(13)->AttachDataTransceiverManager();
    // Comes before the ASSERT below, which leaves the test when it fails and would otherwise leave
    // a factory that points to a dead list.
    IDataTransceiverManagerGUI::SetFactory(nullptr);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_FALSE(m_manager->AnySessionBusy());
    // The transceivers were made in the order of attaching, so index 1 belongs to session 13.
    // Session 12 stays idle, which shows that one busy session is enough and that an idle one does
    // not end the search.
    made[1]->running = true;
    EXPECT_TRUE(m_manager->AnySessionBusy());
    for (const auto& transceiver : made)
    {
        // back() on an empty vector is undefined, so the test has to stop here if a transceiver
        // was not asked.
        ASSERT_FALSE(transceiver->askedFor.empty());
        EXPECT_EQ(transceiver->askedFor.back(), klhelper::InvalidParticipantIdentifier);
    }
}

// Session 12 is the only meeting and the only one with all capabilities, so its end must empty
// both answers at once. Nothing tells the manager of it: an answer kept from earlier would show
// here.
TEST_F(SessionManagerClientQueriesTest, AnEndedSessionIsNoLongerAnswered)
{
    End(12);
    EXPECT_FALSE(m_manager->FindSessionByID(12));
    EXPECT_FALSE(m_manager->FindMeetingSession());
    EXPECT_FALSE(m_manager->GetMeetingSession());
    EXPECT_FALSE(m_manager->FindAllCapabilitiesSession());
    // Sessions 11 and 14 remain; the file transfer 13 is not counted as a screen session.
    EXPECT_EQ(m_manager->CountScreenSessions(), 2u);
    EXPECT_TRUE(m_manager->AnyOutgoingConnections());
    for (const std::uint32_t id : {11u, 13u, 14u})
    {
        End(id);
    }
    EXPECT_FALSE(m_manager->AnyOutgoingConnections());
    EXPECT_EQ(m_manager->CountScreenSessions(), 0u);
    // With no session left the call still returns true, so the result does not say that anyone
    // received the command.
    EXPECT_TRUE(m_manager->SendCommandToAllSessions(klhelper::BCommand(kProbeType, kProbeClass)));
    EXPECT_TRUE(SentProbes().empty());
}

// A login or session of an outgoing connection that is to end (event 1010)
// stops the controller of that session, and only that one.
TEST_F(SessionManagerClientQueriesTest, TheEndOfASessionStopsItsControllerOnly)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    // Property 1000 carries the ID of the session that is to end.
    properties->SetInt(1000, 13);
    // Handed to the manager directly instead of through the event hub, so no other listener takes
    // part.
    m_manager->HandleEvent(klshared::EVENT_SESSION_TERMINATE, properties);
    std::vector<std::uint32_t> closed;
    for (const std::uint32_t id : {11u, 12u, 13u, 14u})
    {
        if (Session(id)->IsClosed())
        {
            closed.push_back(id);
        }
    }
    // Braces make a list with the single element 13; parentheses would make thirteen zeros. The
    // stopped session is still found, as closing does not take it off the fixture's list.
    EXPECT_EQ(closed, Ids{13});
    // An ID that no session has stops nothing.
    properties->SetInt(1000, 99);
    // Uses the same properties object again, with 99 now in place of 13.
    m_manager->HandleEvent(klshared::EVENT_SESSION_TERMINATE, properties);
    EXPECT_FALSE(Session(11)->IsClosed());
}

}  // namespace
}  // namespace klgui
