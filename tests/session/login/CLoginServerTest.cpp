// The receiving side's login against a partner that the test plays command
// by command: admission refusals, password guessing and the blocking.
#include "session/login/CLoginServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "crypto/hashes/CMD5Hash.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{
using kltest::FakeNetworkSide;
namespace auth = login::auth;

constexpr std::uint32_t kPartnerID = 4711;
constexpr std::uint32_t kServerSession = 9101;
const std::wstring kMeetingPassword = L"gate 42";

klhelper::ByteArrayTuple Md5Of(const klhelper::ByteArrayTuple& challenge,
                               const std::wstring& password)
{
    klhelper::CMD5Hash md5;
    md5.Update(challenge.Data(), challenge.Length());
    md5.UpdateString(password);
    std::uint32_t length = 0;
    const std::shared_ptr<std::uint8_t> digest = md5.Final(length);
    return klhelper::ByteArrayTuple::Copy(digest.get(), length);
}

bool IsChallenge(const klhelper::BCommand& command)
{
    return login::IsLoginCommand(command, login::KLCmdAuthenticate) &&
           command.GetParam(auth::kChallenge).Length() == auth::kChallengeLength;
}

// One partner session: the test's end on its own session, the server's on
// a paired one.
class Attacker
{
public:
    Attacker(FakeNetworkSide& network, std::uint32_t serverSession)
        : m_partner(serverSession + 5000), m_serverSession(serverSession)
    {
        network.Pair(serverSession + 5000, serverSession);
    }

    // Version and information exchange; false when the server did not get
    // that far.
    bool Greet(std::uint32_t mode, const std::string& version = std::string("KL 010.000\0\0", 12),
               bool videoChatCapable = true)
    {
        const auto serverVersion = m_partner.Read();
        if (!serverVersion || !login::IsLoginCommand(*serverVersion, login::KLCmdNegotiateVersion))
        {
            return false;
        }
        m_partner.SendVersion(version);
        const auto serverInfo = m_partner.Read();
        if (!serverInfo)
        {
            return false;
        }
        klhelper::BCommand info = login::CreateLoginCommand(login::KLCmdInfoBeforeAuthentication);
        info.AddParamUInt(login::info::kMode, mode);
        if (videoChatCapable)
        {
            login::AddBool(info, login::info::kVideoChatCapable, true);
        }
        m_partner.Send(info);
        return true;
    }
    std::shared_ptr<klhelper::BCommand> Read() { return m_partner.Read(); }
    void Answer(const klhelper::ByteArrayTuple& response)
    {
        klhelper::BCommand answer = kltest::ScriptedPartner::Authenticate();
        answer.AddParam(auth::kPasswordResponse, response);
        m_partner.Send(answer);
    }
    void Send(klhelper::BCommand command) { m_partner.Send(std::move(command)); }
    // Answers challenges with wrong guesses until the server ends the
    // attempt; the number of guesses made.
    int GuessUntilRefused(std::vector<std::uint32_t>* attemptsLeft = nullptr)
    {
        int guesses = 0;
        for (;;)
        {
            const auto command = Read();
            if (!command || !IsChallenge(*command))
            {
                m_last = command;
                return guesses;
            }
            if (attemptsLeft)
            {
                attemptsLeft->push_back(command->GetParamUInt(auth::kAttemptsLeft).second);
            }
            Answer(
                Md5Of(command->GetParam(auth::kChallenge), L"guess " + std::to_wstring(guesses)));
            ++guesses;
        }
    }
    std::shared_ptr<klhelper::BCommand> Last() const { return m_last; }
    // The partner goes away: the network side ends the server's session.
    void Drop()
    {
        if (const auto socket = CPseudoSocket::Find(m_serverSession))
        {
            socket->Close(false);
        }
    }

private:
    kltest::ScriptedPartner m_partner;
    std::uint32_t m_serverSession;
    std::shared_ptr<klhelper::BCommand> m_last;
};

class CLoginServerTest : public ::testing::Test
{
public:
    CLoginServerTest()
    {
        CLoginServer::SetTickSecondsSource([this] { return m_tick.load(); });
        m_network->SetInterfaceScript(
            [this](const klhelper::BCommand& question, klhelper::BCommand& answer)
            {
                if (question.GetCommandType() != 44 || !m_visibilityAnswered)
                {
                    return false;
                }
                answer = klhelper::BCommand(44, 1, nullptr);
                login::AddBool(answer, 3, m_visible);
                return true;
            });
    }
    ~CLoginServerTest() override
    {
        for (const auto& server : m_servers)
        {
            server->Stop();
        }
        CLoginServer::SetTickSecondsSource(nullptr);
    }

    klhelper::BCommand MeetingStart() const
    {
        klhelper::BCommand start(1, 2, nullptr);
        start.AddParamUInt(1, kPartnerID);
        start.AddParamUInt(9, 5150);
        start.AddParam(10, kMeetingPassword);
        return start;
    }
    std::shared_ptr<CLoginServer> StartServer(const klhelper::BCommand& start,
                                              std::uint32_t session)
    {
        auto server = CLoginServer::Create({}, m_settings);
        server->Start(start, session);
        m_servers.push_back(server);
        return server;
    }
    // A meeting guest's login up to the first answer after the greeting.
    std::unique_ptr<Attacker> Meeting(std::uint32_t session = kServerSession)
    {
        auto attacker = std::make_unique<Attacker>(*m_network, session);
        StartServer(MeetingStart(), session);
        EXPECT_TRUE(attacker->Greet(9));
        return attacker;
    }
    FakeNetworkSide::BlockRecord Record() { return m_network->BlockTable()[kPartnerID]; }
    bool WaitForWriteBacks(std::size_t count)
    {
        return kltest::WaitUntil([&] { return m_network->BlockWriteBacks() >= count; });
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<FakeNetworkSide> m_network = std::make_shared<FakeNetworkSide>();
    kltest::ScopedSessionEndpoint m_scope{m_network};
    std::shared_ptr<kltest::LoginClientSettings> m_settings =
        std::make_shared<kltest::LoginClientSettings>();
    std::atomic<std::uint32_t> m_tick{1000};
    std::atomic<bool> m_visibilityAnswered{true};
    std::atomic<bool> m_visible{true};
    std::vector<std::shared_ptr<CLoginServer>> m_servers;
};

TEST_F(CLoginServerTest, FiveWrongGuessesBlockThePartnerThenTwoMoreDoubleTheBlock)
{
    auto first = Meeting(kServerSession);
    std::vector<std::uint32_t> attemptsLeft;
    EXPECT_EQ(first->GuessUntilRefused(&attemptsLeft), 5);
    // The first challenge says nothing of attempts; the repeats count down.
    EXPECT_EQ(attemptsLeft, (std::vector<std::uint32_t>{0, 4, 3, 2, 1}));
    ASSERT_TRUE(first->Last());
    EXPECT_EQ(first->Last()->GetParamUInt(auth::kResult), std::make_pair(4u, 0u));
    ASSERT_TRUE(WaitForWriteBacks(1));
    EXPECT_EQ(Record().blockedUntil, 1030u);
    EXPECT_EQ(Record().blockCount, 1u);
    EXPECT_EQ(Record().failedAttempts, 0u);
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONREJECTED", 2));

    // While blocked: the seconds left, and no challenge to guess at.
    m_tick = 1010;
    auto blocked = Meeting(kServerSession + 1);
    EXPECT_EQ(blocked->GuessUntilRefused(), 0);
    ASSERT_TRUE(blocked->Last());
    EXPECT_EQ(blocked->Last()->GetParamUInt(auth::kRejectionReason),
              std::make_pair(4u, static_cast<std::uint32_t>(login::RejectNotAccepted)));
    EXPECT_EQ(blocked->Last()->GetParamUInt(auth::kBlockSecondsLeft), std::make_pair(4u, 20u));

    // After the block: two attempts, then twice as long.
    m_tick = 1031;
    auto second = Meeting(kServerSession + 2);
    attemptsLeft.clear();
    EXPECT_EQ(second->GuessUntilRefused(&attemptsLeft), 2);
    EXPECT_EQ(attemptsLeft, (std::vector<std::uint32_t>{0, 1}));
    ASSERT_TRUE(kltest::WaitUntil([&] { return Record().blockCount == 2; }));
    EXPECT_EQ(Record().blockedUntil, 1031u + 60u);
}

TEST_F(CLoginServerTest, TheRightPasswordAfterWrongOnesClearsTheRecordAndHandsOver)
{
    auto guest = Meeting();
    for (int guess = 0; guess < 3; ++guess)
    {
        const auto challenge = guest->Read();
        ASSERT_TRUE(challenge && IsChallenge(*challenge));
        if (guess > 0)
        {
            EXPECT_EQ(challenge->GetParamUInt(auth::kLastFailure),
                      std::make_pair(4u, static_cast<std::uint32_t>(login::FailureWrongPassword)));
        }
        guest->Answer(
            Md5Of(challenge->GetParam(auth::kChallenge), guess < 2 ? L"wrong" : kMeetingPassword));
    }
    const auto result = guest->Read();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->GetParamUInt(auth::kResult), std::make_pair(4u, 1u));
    // Anything but a connection mode, and one without its mode, is passed
    // over.
    guest->Send(kltest::ScriptedPartner::Authenticate());
    guest->Send(login::CreateLoginCommand(login::KLCmdConnectionMode));
    klhelper::BCommand mode = login::CreateLoginCommand(login::KLCmdConnectionMode);
    mode.AddParamUInt(login::mode::kMode, 9);
    guest->Send(mode);
    ASSERT_TRUE(kltest::WaitUntil([&] { return !m_network->Of(2, 8).empty(); }));
    EXPECT_EQ(m_network->Of(2, 8)[0].GetParamUInt(252), std::make_pair(4u, kServerSession));
    ASSERT_TRUE(WaitForWriteBacks(1));
    EXPECT_EQ(m_network->BlockTable().count(kPartnerID), 0u);
}

TEST_F(CLoginServerTest, ADroppedSessionKeepsItsFailedGuesses)
{
    {
        auto guest = Meeting();
        const auto challenge = guest->Read();
        ASSERT_TRUE(challenge && IsChallenge(*challenge));
        guest->Answer(Md5Of(challenge->GetParam(auth::kChallenge), L"wrong"));
        ASSERT_TRUE(guest->Read());
        guest->Drop();
    }
    ASSERT_TRUE(WaitForWriteBacks(1));
    EXPECT_EQ(Record().failedAttempts, 1u);
    EXPECT_EQ(Record().blockCount, 0u);

    auto next = Meeting(kServerSession + 1);
    EXPECT_EQ(next->GuessUntilRefused(), 4);
}

TEST_F(CLoginServerTest, ParallelSessionsOfOnePartnerShareTheFiveGuesses)
{
    auto one = Meeting(kServerSession);
    auto two = Meeting(kServerSession + 1);
    std::atomic<int> guesses{0};
    std::thread other([&] { guesses += two->GuessUntilRefused(); });
    guesses += one->GuessUntilRefused();
    other.join();
    EXPECT_EQ(guesses, 5);
    ASSERT_TRUE(WaitForWriteBacks(2));
    EXPECT_EQ(Record().blockCount, 1u);
}

TEST_F(CLoginServerTest, AnUnansweredBlockFetchRefusesWithoutWritingBack)
{
    m_network->SetBlockFetchAnswered(false);
    auto guest = Meeting();
    EXPECT_EQ(guest->GuessUntilRefused(), 0);
    ASSERT_TRUE(guest->Last());
    EXPECT_EQ(guest->Last()->GetParamUInt(auth::kResult), std::make_pair(4u, 0u));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(m_network->BlockWriteBacks(), 0u);
}

TEST_F(CLoginServerTest, AdmissionChecksRefuseBeforeAnyChallenge)
{
    struct Case
    {
        const char* name;
        std::function<void(CLoginServerTest&, klhelper::BCommand&)> arrange;
        std::uint32_t mode;
        std::string version;
        bool videoChatCapable;
        std::uint32_t reason;   // 0: admitted, a challenge follows
        std::uint32_t message;  // the message kind shown first, 0 none
        const wchar_t* status;
    };
    const std::string current("KL 010.000\0\0", 12);
    const std::string old("KL 009.004\0\0", 12);
    const auto set = [](const wchar_t* key, klhelper::PropertyValue value) {
        return [=](CLoginServerTest& test, klhelper::BCommand&)
        { test.m_settings->Set(key, value); };
    };
    const auto nothing = [](CLoginServerTest&, klhelper::BCommand&) {};
    const std::vector<Case> cases = {
        {"admitted", nothing, 1, current, true, 0, 0, nullptr},
        {"incoming refused", set(L"Security_AcceptIncoming", false), 1, current, true,
         login::RejectNotAccepted, 0, L"IDS_STATUS_AUTHENTICATIONFAILED"},
        {"meetings despite refused incoming", set(L"Security_AcceptIncoming", false), 9, current,
         true, 0, 0, nullptr},
        {"meeting hosting denied", set(L"AccessControl\\Meeting_AC_Custom_HostAMeetingAccess", 1),
         9, current, true, login::RejectNotAccepted, 0, L"IDS_STATUS_AUTHENTICATIONFAILED"},
        {"access level zero", set(L"Security\\Security_Limit_Authentication_Level", 0), 1, current,
         true, login::RejectNotAccepted, 0, L"IDS_STATUS_AUTHENTICATIONFAILED"},
        {"direct LAN refused",
         [](CLoginServerTest& test, klhelper::BCommand& start)
         {
             test.m_settings->Set(L"General_DirectLAN", false);
             start.AddParamUInt(23, 1);
         },
         1, current, true, login::RejectDirectLan, 0, L"IDS_STATUS_AUTHENTICATIONFAILED"},
        {"old partner", nothing, 1, old, true, login::RejectIncompatible,
         login::MessageIncompatibleVersion, L"IDS_STATUS_INCOMPATIBLE"},
        {"video chat to a partner without it",
         [](CLoginServerTest&, klhelper::BCommand& start) { login::AddBool(start, 17, true); }, 1,
         current, false, login::RejectIncompatible, login::MessageVideoChatBlocked,
         L"IDS_STATUS_AUTHENTICATIONFAILED"},
        {"interface says not visible",
         [](CLoginServerTest& test, klhelper::BCommand&) { test.m_visible = false; }, 1, current,
         true, login::RejectNotVisible, 0, L"IDS_STATUS_AUTHENTICATIONREJECTED"},
        {"interface does not answer",
         [](CLoginServerTest& test, klhelper::BCommand&) { test.m_visibilityAnswered = false; }, 1,
         current, true, login::RejectNotVisible, 0, L"IDS_STATUS_AUTHENTICATIONREJECTED"},
    };
    std::uint32_t session = kServerSession;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings = std::make_shared<kltest::LoginClientSettings>();
        m_visible = true;
        m_visibilityAnswered = true;
        klhelper::BCommand start(1, 2, nullptr);
        // Logins of one partner take turns: each case is another partner.
        start.AddParamUInt(1, kPartnerID + session);
        c.arrange(*this, start);
        Attacker partner(*m_network, ++session);
        const std::size_t statusesBefore = m_network->Statuses().size();
        StartServer(start, session);
        ASSERT_TRUE(partner.Greet(c.mode, c.version, c.videoChatCapable));
        auto command = partner.Read();
        ASSERT_TRUE(command);
        if (c.reason == 0)
        {
            EXPECT_FALSE(command->HasParam(auth::kRejectionReason));
            EXPECT_TRUE(IsChallenge(*command) || command->HasParam(auth::kResult));
            continue;
        }
        if (c.message != 0)
        {
            ASSERT_TRUE(login::IsLoginCommand(*command, login::KLCmdShowMessage));
            EXPECT_EQ(command->GetParamUInt(login::message::kKind), std::make_pair(4u, c.message));
            command = partner.Read();
            ASSERT_TRUE(command);
        }
        EXPECT_FALSE(IsChallenge(*command));
        EXPECT_EQ(command->GetParamUInt(auth::kRejectionReason), std::make_pair(4u, c.reason));
        ASSERT_TRUE(
            kltest::WaitUntil([&] { return m_network->Statuses().size() > statusesBefore; }));
        EXPECT_EQ(m_network->Statuses()[statusesBefore].first, c.status);
    }
}

TEST_F(CLoginServerTest, ABrokenVersionIsReportedOnlyWhenIncomingIsAccepted)
{
    std::uint32_t session = kServerSession;
    for (const bool accept : {true, false})
    {
        SCOPED_TRACE(accept);
        m_settings->Set(L"Security_AcceptIncoming", accept);
        kltest::ScriptedPartner partner(++session + 5000);
        m_network->Pair(session + 5000, session);
        const std::size_t statusesBefore = m_network->Statuses().size();
        StartServer(MeetingStart(), session);
        ASSERT_TRUE(partner.Read());
        partner.SendVersion("KL 10.0");
        if (accept)
        {
            ASSERT_TRUE(
                kltest::WaitUntil([&] { return m_network->Statuses().size() > statusesBefore; }));
        }
        else
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        const auto statuses = m_network->Statuses();
        if (accept)
        {
            ASSERT_EQ(statuses.size(), statusesBefore + 1);
            EXPECT_EQ(statuses.back().first, L"IDS_CONNECT_PROTOCOL_ERROR");
        }
        else
        {
            EXPECT_EQ(statuses.size(), statusesBefore);
        }
    }
}

}  // namespace
}  // namespace klshared
