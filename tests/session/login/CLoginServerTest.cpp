// The receiving side's login against a partner that the test plays command
// by command: admission refusals, password guessing and the blocking.
#include "session/login/CLoginServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "crypto/account/LoginToken.h"
#include "crypto/account/SRP.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/hashes/CMD5Hash.h"
#include "crypto/hashes/CryptoHashSHA2_512.h"
#include "crypto/hashes/CryptoMAC_HMAC_SHA2_512.h"
#include "crypto/keys/CryptoKeyMAC.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/random/RandomBytes.h"
#include "network/securenetwork/relay/SecureNetworkRelayCommands.h"
#include "session/authentication/AuthenticationPublicKey.h"
#include "session/connect/NearbyAccess.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "session/securenetwork/SecureNetwork.h"
#include "session/securenetwork/SecureNetworkIpcEndpoint.h"
#include "settings/records/SRPPasswordHelper.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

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

// The interface's link to the network side as the secure-channel relay sees
// it: every command it is given, in order.
class RecordingRelayLink : public ISecureNetworkIpcEndpoint
{
public:
    std::uint32_t SendCommand(const klhelper::BCommand& command, std::uint32_t mask) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.emplace_back(command, mask);
        return static_cast<std::uint32_t>(m_sent.size());
    }
    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<klhelper::BCommand, std::uint32_t>> m_sent;
};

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
               bool videoChatCapable = true,
               const std::function<void(klhelper::BCommand&)>& more = nullptr)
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
        if (more)
        {
            more(info);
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
                if (question.GetCommandType() == 26)
                {
                    answer = klhelper::BCommand(26, 1, nullptr);
                    answer.AddParamUInt(3, m_userChoice);
                    return m_userChoice != 0;
                }
                namespace warning = login::connectionwarning;
                namespace accountcheck = login::accountcheck;
                namespace mainwindow = klhelper::ipccontrol::mainwindow;
                if (question.GetCommandType() == warning::kType && m_warningDecision != 0)
                {
                    answer = klhelper::BCommand(warning::kType, warning::kClass, nullptr);
                    answer.AddParamUInt(warning::kParamDecision, m_warningDecision);
                    login::AddBool(answer, warning::kParamMarked, m_warningMarked);
                    return true;
                }
                if (question.GetCommandType() == accountcheck::kType)
                {
                    ++m_accountQuestions;
                    answer = klhelper::BCommand(accountcheck::kType, accountcheck::kClass, nullptr);
                    answer.AddParamUInt(accountcheck::kParamResult, m_accountAnswer);
                    return true;
                }
                if (question.GetCommandType() != klhelper::ipclink::Control_MainWindowCreated ||
                    !m_visibilityAnswered)
                {
                    return false;
                }
                answer = klhelper::BCommand(klhelper::ipclink::Control_MainWindowCreated,
                                            klhelper::ipclink::ClassControl, nullptr);
                login::AddBool(answer, mainwindow::kVisible, m_visible);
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
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID);
        start.AddParamUInt(klhelper::sessionstart::kMeetingNumber, 5150);
        start.AddParam(klhelper::sessionstart::kMeetingPassword, kMeetingPassword);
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
    std::atomic<std::uint32_t> m_accountAnswer{0};
    std::atomic<std::uint32_t> m_userChoice{0};
    std::atomic<int> m_accountQuestions{0};
    std::atomic<std::uint32_t> m_warningDecision{0};
    std::atomic<bool> m_warningMarked{false};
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
    // The last refusal says how long the block lasts, here and to the partner.
    EXPECT_EQ(first->Last()->GetParamUInt(auth::kBlockSecondsLeft), std::make_pair(4u, 30u));
    ASSERT_TRUE(WaitForWriteBacks(1));
    EXPECT_EQ(Record().blockedUntil, 1030u);
    EXPECT_EQ(Record().blockCount, 1u);
    EXPECT_EQ(Record().failedAttempts, 0u);
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_PARTNER_BLOCKED", 2));
    EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONREJECTED", 2));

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
    ASSERT_TRUE(second->Last());
    EXPECT_EQ(second->Last()->GetParamUInt(auth::kBlockSecondsLeft), std::make_pair(4u, 60u));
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

// A LAN partner's ID is only its claim; its address answers for the
// attempts too. One guess per login, each under another ID: the fifth from
// the address blocks it for 30 seconds, whatever ID comes next; after that,
// two guesses block it for 60.
TEST_F(CLoginServerTest, ALanPartnerThatClaimsAnotherIdOnEachGuessIsBlockedByItsAddress)
{
    constexpr std::uint32_t kAddress = 0x0A000117;
    std::uint32_t session = kServerSession;
    std::uint32_t claimed = kPartnerID;
    const auto lanLogin = [&](std::uint32_t address)
    {
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, ++claimed);
        start.AddParamUInt(klhelper::sessionstart::kMeetingNumber, 5150);
        start.AddParam(klhelper::sessionstart::kMeetingPassword, kMeetingPassword);
        if (address != 0)
        {
            start.AddParamUInt(klhelper::sessionstart::kPartnerAddress, address);
        }
        auto attacker = std::make_unique<Attacker>(*m_network, ++session);
        StartServer(start, session);
        EXPECT_TRUE(attacker->Greet(9));
        return attacker;
    };
    for (int guess = 0; guess < 4; ++guess)
    {
        SCOPED_TRACE(guess);
        auto attacker = lanLogin(kAddress);
        const auto challenge = attacker->Read();
        ASSERT_TRUE(challenge && IsChallenge(*challenge));
        attacker->Answer(Md5Of(challenge->GetParam(auth::kChallenge), L"wrong"));
        // The next challenge: the guess was counted.
        const auto next = attacker->Read();
        ASSERT_TRUE(next && IsChallenge(*next));
        EXPECT_EQ(next->GetParamUInt(auth::kAttemptsLeft),
                  std::make_pair(4u, static_cast<std::uint32_t>(4 - guess)));
        attacker->Drop();
        ASSERT_TRUE(WaitForWriteBacks(2 * (guess + 1)));
    }
    EXPECT_EQ(m_network->AddressBlockTable()[kAddress].failedAttempts, 4u);
    auto fifth = lanLogin(kAddress);
    EXPECT_EQ(fifth->GuessUntilRefused(), 1);
    ASSERT_TRUE(fifth->Last());
    EXPECT_EQ(fifth->Last()->GetParamUInt(auth::kResult), std::make_pair(4u, 0u));
    ASSERT_TRUE(WaitForWriteBacks(10));
    EXPECT_EQ(m_network->AddressBlockTable()[kAddress].blockedUntil, 1030u);
    EXPECT_EQ(m_network->AddressBlockTable()[kAddress].blockCount, 1u);
    // The IDs keep their own records as before.
    EXPECT_EQ(m_network->BlockTable()[kPartnerID + 1].failedAttempts, 1u);
    EXPECT_EQ(m_network->BlockTable()[kPartnerID + 5].blockCount, 1u);

    // A new ID from the blocked address: refused at once.
    m_tick = 1010;
    auto blocked = lanLogin(kAddress);
    EXPECT_EQ(blocked->GuessUntilRefused(), 0);
    ASSERT_TRUE(blocked->Last());
    EXPECT_EQ(blocked->Last()->GetParamUInt(auth::kBlockSecondsLeft), std::make_pair(4u, 20u));
    // Another address and a partner off the LAN are not concerned.
    EXPECT_EQ(lanLogin(kAddress + 1)->GuessUntilRefused(), 5);
    EXPECT_EQ(lanLogin(0)->GuessUntilRefused(), 5);

    m_tick = 1031;
    std::vector<std::uint32_t> attemptsLeft;
    EXPECT_EQ(lanLogin(kAddress)->GuessUntilRefused(&attemptsLeft), 2);
    EXPECT_EQ(attemptsLeft, (std::vector<std::uint32_t>{0, 1}));
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return m_network->AddressBlockTable()[kAddress].blockCount == 2; }));
    EXPECT_EQ(m_network->AddressBlockTable()[kAddress].blockedUntil, 1031u + 60u);
}

// Logins from one LAN address under different IDs take turns as well: two
// at once share the address's five guesses.
TEST_F(CLoginServerTest, ParallelLanSessionsFromOneAddressShareTheFiveGuesses)
{
    constexpr std::uint32_t kAddress = 0x0A000118;
    std::vector<std::unique_ptr<Attacker>> attackers;
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID + 100 + i);
        start.AddParamUInt(klhelper::sessionstart::kMeetingNumber, 5150);
        start.AddParam(klhelper::sessionstart::kMeetingPassword, kMeetingPassword);
        start.AddParamUInt(klhelper::sessionstart::kPartnerAddress, kAddress);
        attackers.push_back(std::make_unique<Attacker>(*m_network, kServerSession + i));
        StartServer(start, kServerSession + i);
        ASSERT_TRUE(attackers.back()->Greet(9));
    }
    std::atomic<int> guesses{0};
    std::thread other([&] { guesses += attackers[1]->GuessUntilRefused(); });
    guesses += attackers[0]->GuessUntilRefused();
    other.join();
    EXPECT_EQ(guesses, 5);
    ASSERT_TRUE(WaitForWriteBacks(4));
    EXPECT_EQ(m_network->AddressBlockTable()[kAddress].blockCount, 1u);
}

// A login that starts with SRP from the session start counts its failure
// like a wrong password in the challenges: the fifth blocks the partner.
TEST_F(CLoginServerTest, FailedLoginsWithSrpFromTheStartAreCountedAndBlock)
{
    const klhelper::ByteArrayTuple salt = klencrypt::SRP::CreateSalt();
    const std::wstring identity = L"start identity";
    klhelper::BCommand start = MeetingStart();
    start.AddParamUInt(klhelper::sessionstart::kInstantSupportFlags, 1);
    start.AddParam(klhelper::sessionstart::kPasswordVerifier,
                   klencrypt::SRP::CreatePasswordVerifier(salt, identity, L"right"));
    start.AddParam(klhelper::sessionstart::kPasswordSalt, salt);
    kltest::LogFileCapture log(klhelper::LogLevelError);
    for (std::uint32_t login = 0; login < 5; ++login)
    {
        SCOPED_TRACE(login);
        Attacker attacker(*m_network, kServerSession + login);
        StartServer(start, kServerSession + login);
        ASSERT_TRUE(attacker.Greet(9));
        klencrypt::SRP client(L"guess " + std::to_wstring(login), klhelper::ByteArrayTuple());
        klhelper::BCommand clientData = kltest::ScriptedPartner::Authenticate();
        clientData.AddParam(auth::kSRPClientData, client.CreateClientPublicValue());
        attacker.Send(clientData);
        const auto challenge = attacker.Read();
        ASSERT_TRUE(challenge);
        klhelper::ByteArrayTuple secret;
        ASSERT_TRUE(client.FinishLogin(challenge->GetParam(auth::kSRPServerChallenge),
                                       challenge->GetParam(auth::kSRPSalt), identity, secret));
        klhelper::BCommand proof = kltest::ScriptedPartner::Authenticate();
        proof.AddParam(auth::kSRPClientSecret, secret);
        attacker.Send(proof);
        const auto result = attacker.Read();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->GetParamUInt(auth::kResult), std::make_pair(4u, 0u));
        ASSERT_TRUE(WaitForWriteBacks(login + 1));
        EXPECT_EQ(Record().failedAttempts, login < 4 ? login + 1 : 0u);
        EXPECT_EQ(Record().blockCount, login < 4 ? 0u : 1u);
    }
    EXPECT_TRUE(log.Contains("clientSecret!=serverSecret"));
    EXPECT_EQ(Record().blockedUntil, 1030u);
    auto blocked = Meeting(kServerSession + 5);
    EXPECT_EQ(blocked->GuessUntilRefused(), 0);
    ASSERT_TRUE(blocked->Last());
    EXPECT_EQ(blocked->Last()->GetParamUInt(auth::kBlockSecondsLeft), std::make_pair(4u, 30u));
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
             start.AddParamUInt(klhelper::sessionstart::kPartnerAddress, 1);
         },
         1, current, true, login::RejectDirectLan, 0, L"IDS_STATUS_AUTHENTICATIONFAILED"},
        {"old partner", nothing, 1, old, true, login::RejectIncompatible,
         login::MessageIncompatibleVersion, L"IDS_STATUS_INCOMPATIBLE"},
        {"video chat to a partner without it",
         [](CLoginServerTest&, klhelper::BCommand& start)
         { login::AddBool(start, klhelper::sessionstart::kVideoChat, true); },
         1, current, false, login::RejectIncompatible, login::MessageVideoChatBlocked,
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
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        // Logins of one partner take turns: each case is another partner.
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID + session);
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
        // An admitted case before may still post its own status after this
        // case began: the refusal's status is looked for among the later ones.
        const auto refusalPosted = [&]
        {
            const auto statuses = m_network->Statuses();
            for (std::size_t i = statusesBefore; i < statuses.size(); ++i)
            {
                if (statuses[i].first == c.status)
                {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(kltest::WaitUntil(refusalPosted)) << c.status;
    }
}

TEST_F(CLoginServerTest, TheListsAreConsultedOnlyInTheFullClientsModules)
{
    struct Edition
    {
        std::uint32_t module;
        bool consulted;
    };
    const std::uint32_t own = klhelper::GetEdition();
    std::uint32_t session = kServerSession;
    for (const Edition edition : {Edition{1, true}, Edition{2, false}})
    {
        SCOPED_TRACE(edition.module);
        klhelper::SetEdition(edition.module);
        m_settings->Set(L"UseWhitelist", true);
        Attacker partner(*m_network, ++session);
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID + session);
        StartServer(start, session);
        ASSERT_TRUE(partner.Greet(1));
        const auto command = partner.Read();
        ASSERT_TRUE(command);
        if (edition.consulted)
        {
            EXPECT_EQ(command->GetParamUInt(auth::kRejectionReason),
                      std::make_pair(4u, static_cast<std::uint32_t>(login::RejectListed)));
            EXPECT_TRUE(kltest::WaitUntil(
                [&] {
                    return m_network->HasStatus(L"IDS_STATUS_AUTHENTICATION_BLACKLISTEDSERVER", 2);
                }));
        }
        else
        {
            EXPECT_TRUE(IsChallenge(*command));
        }
    }
    klhelper::SetEdition(own);
}

TEST_F(CLoginServerTest, WithAccountEntriesTheAccountServerConfirmsThePartnersAccount)
{
    struct Case
    {
        const char* name;
        bool entries;
        std::uint32_t serverAnswer;
        int questions;
        bool admitted;
    };
    const std::string keyBytes(16, 'k');
    const klhelper::ByteArray macKey(keyBytes.data(), static_cast<std::uint32_t>(keyBytes.size()));
    const klencrypt::LoginToken token(77, 1, 2, "login-test", macKey);
    const std::uint32_t own = klhelper::GetEdition();
    klhelper::SetEdition(1);
    std::uint32_t session = kServerSession;
    for (const Case& c :
         {Case{"no account entries", false, 0, 0, true}, Case{"confirmed", true, 0, 1, true},
          Case{"not confirmed", true, 1, 1, false}})
    {
        SCOPED_TRACE(c.name);
        m_accountQuestions = 0;
        m_accountAnswer = c.serverAnswer;
        // A black list that names some other account.
        m_settings->Set(L"BlacklistBuddyAccountID", std::vector<int>(c.entries ? 1 : 0, 99));
        m_settings->Set(L"BlacklistBuddy", std::vector<std::wstring>(c.entries ? 1 : 0, L"Other"));
        Attacker partner(*m_network, ++session);
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID + session);
        StartServer(start, session);
        ASSERT_TRUE(partner.Greet(
            1, std::string("KL 010.000\0\0", 12), true,
            [&](klhelper::BCommand& info)
            {
                info.AddParamUInt(login::info::kAccountId, 77);
                info.AddParam(login::info::kLoginToken, token.GetSerializedToken(), true);
                info.AddParam(login::info::kTokenSignature, token.GetSignature(), true);
            }));
        const auto command = partner.Read();
        ASSERT_TRUE(command);
        EXPECT_EQ(m_accountQuestions, c.questions);
        if (c.admitted)
        {
            EXPECT_TRUE(IsChallenge(*command));
        }
        else
        {
            EXPECT_EQ(
                command->GetParamUInt(auth::kRejectionReason),
                std::make_pair(4u, static_cast<std::uint32_t>(login::RejectAccountNotVerified)));
        }
    }
    klhelper::SetEdition(own);
}

TEST_F(CLoginServerTest, ConnectionsConfirmedByTheUserNeedNoPassword)
{
    struct Case
    {
        const char* name;
        std::uint32_t kind;  // start 2: 2 a presentation, 4 access
        std::uint32_t choice;
        std::uint32_t result;     // parameter 2 of the verdict, or
        std::uint32_t rejection;  // parameter 4 of the refusal
    };
    std::uint32_t session = kServerSession;
    for (const Case& c : {Case{"accepted", 2, 1, 1, 0}, Case{"presentation refused", 2, 2, 0, 5},
                          Case{"access refused", 4, 2, 0, 4}})
    {
        SCOPED_TRACE(c.name);
        m_userChoice = c.choice;
        Attacker partner(*m_network, ++session);
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID + session);
        start.AddParamUInt(klhelper::sessionstart::kAccessMode, c.kind);
        StartServer(start, session);
        ASSERT_TRUE(partner.Greet(1));
        const auto command = partner.Read();
        ASSERT_TRUE(command);
        EXPECT_FALSE(IsChallenge(*command));
        if (c.rejection != 0)
        {
            EXPECT_EQ(command->GetParamUInt(auth::kRejectionReason),
                      std::make_pair(4u, c.rejection));
            continue;
        }
        EXPECT_EQ(command->GetParamUInt(auth::kResult), std::make_pair(4u, c.result));
        klhelper::BCommand mode = login::CreateLoginCommand(login::KLCmdConnectionMode);
        mode.AddParamUInt(login::mode::kMode, 1);
        partner.Send(mode);
        EXPECT_TRUE(kltest::WaitUntil([&] { return !m_network->Of(2, 8).empty(); }));
    }
}

TEST_F(CLoginServerTest, APartnerTurnedAwayAfterTheWarningIsReportedThroughTheRelay)
{
    namespace relay = klnetwork::SecureNetworkRelay;
    constexpr std::uint32_t kRequestNumber = 80017;
    struct Case
    {
        const char* name;
        std::uint32_t decision;  // 0: the interface does not answer
        bool marked;
        bool linked;  // the interface has its link to the network side
        bool reported;
    };
    // The interface's IPC endpoint keeps the relay alive while it runs.
    const std::shared_ptr<SecureNetwork> channel = SecureNetwork::GetInstance();
    std::uint32_t session = kServerSession + 40;
    for (const Case& c : {Case{"refused", 2, false, true, true},
                          Case{"refused, already marked", 2, true, true, false},
                          Case{"unanswered", 0, false, true, false},
                          Case{"refused without link", 2, false, false, false}})
    {
        SCOPED_TRACE(c.name);
        m_warningDecision = c.decision;
        m_warningMarked = c.marked;
        const auto link = std::make_shared<RecordingRelayLink>();
        SetSecureNetworkIpcEndpoint(c.linked ? link : nullptr);
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        Attacker partner(*m_network, ++session);
        // The network side prepared SRP data, and such logins need the warning.
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID + session);
        start.AddParamUInt(klhelper::sessionstart::kInstantSupportFlags, 1);
        start.AddParamUInt(klhelper::sessionstart::kWarningKinds, 4);
        start.AddParamUInt(klhelper::sessionstart::kConnectionNumber, kRequestNumber);
        StartServer(start, session);
        ASSERT_TRUE(partner.Greet(1));
        const auto verdict = partner.Read();
        ASSERT_TRUE(verdict);
        EXPECT_EQ(verdict->GetParamUInt(auth::kResult), std::make_pair(4u, 0u));
        SetSecureNetworkIpcEndpoint(nullptr);

        const auto sent = link->Sent();
        if (!c.reported)
        {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(log.Contains("ScammerBlocked command error"), c.decision != 0 && !c.marked);
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        const klhelper::BCommand& send = sent[0].first;
        EXPECT_EQ(sent[0].second, relay::kNetworkSideProcessType);
        EXPECT_EQ(send.GetCommandType(), relay::kSend);
        EXPECT_EQ(send.GetParamUChar(klhelper::BCommand::kParamCommandClass),
                  std::make_pair(1u, relay::kCommandClass));
        EXPECT_EQ(send.GetParamUInt(2), std::make_pair(4u, 20u));
        const klhelper::BCommand report = klhelper::BCommand::FromBuffer(send.GetParam(1));
        EXPECT_EQ(report.GetCommandType(), 1u);
        EXPECT_EQ(report.GetParamUChar(klhelper::BCommand::kParamCommandClass),
                  std::make_pair(1u, std::uint8_t{27}));
        EXPECT_EQ(report.GetParamUInt(1), std::make_pair(4u, kRequestNumber));
        EXPECT_EQ(report.GetParamUInt(2), std::make_pair(4u, kPartnerID + session));
    }
}

TEST_F(CLoginServerTest, NearbyAccessRunsOnlyInTheFullClientsModules)
{
    const std::uint32_t own = klhelper::GetEdition();
    m_userChoice = 1;
    std::uint32_t session = kServerSession;
    for (const std::uint32_t module : {1u, 2u})
    {
        SCOPED_TRACE(module);
        klhelper::SetEdition(module);
        Attacker partner(*m_network, ++session);
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID + session);
        start.AddParam(klhelper::sessionstart::kNearbySecret, std::wstring(L"Sesame"));
        StartServer(start, session);
        ASSERT_TRUE(partner.Greet(1));
        const auto challenge = partner.Read();
        ASSERT_TRUE(challenge && IsChallenge(*challenge));
        klhelper::BCommand attempt = kltest::ScriptedPartner::Authenticate();
        attempt.AddParamUInt(auth::kUsedType, login::AuthenticationNearby);
        partner.Send(attempt);
        klhelper::BCommand record = kltest::ScriptedPartner::Authenticate();
        record.AddParam(27, NearbyAccess(1, L"Sesame").Serialize());
        partner.Send(record);
        const auto answer = partner.Read();
        ASSERT_TRUE(answer);
        if (module == 1)
        {
            EXPECT_EQ(answer->GetParamUInt(auth::kResult), std::make_pair(4u, 1u));
        }
        else
        {
            // The attempt failed: the next challenge counts it.
            EXPECT_TRUE(IsChallenge(*answer));
            EXPECT_EQ(answer->GetParamUInt(auth::kAttemptsLeft), std::make_pair(4u, 4u));
        }
    }
    klhelper::SetEdition(own);
}

// A management that has the right to connect and this key.
class GrantingManagement : public IManagementQueries
{
public:
    explicit GrantingManagement(std::shared_ptr<klencrypt::CryptoKeyRSA> key) : m_key(key) {}
    void RequestRights(const ManagementID&, std::function<void(std::uint32_t)> answer) override
    {
        answer(2);
    }
    void RequestPublicKey(
        const ManagementID&,
        std::function<void(std::shared_ptr<klencrypt::CryptoKeyRSA>)> answer) override
    {
        answer(m_key);
    }

private:
    std::shared_ptr<klencrypt::CryptoKeyRSA> m_key;
};

TEST_F(CLoginServerTest, AManagementsKeyHolderLogsInWithoutPassword)
{
    const auto key = std::make_shared<klencrypt::CryptoKeyRSA>(false);
    SetManagementQueries(std::make_shared<GrantingManagement>(key));
    m_settings->Set(L"ClientIdOfSession", 1001);
    Attacker partner(*m_network, kServerSession);
    klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                             nullptr);
    start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID);
    StartServer(start, kServerSession);
    ASSERT_TRUE(partner.Greet(1));
    const auto first = partner.Read();
    ASSERT_TRUE(first && IsChallenge(*first));

    klhelper::BCommand attempt = kltest::ScriptedPartner::Authenticate();
    attempt.AddParamUInt(auth::kUsedType, login::AuthenticationPublicKey);
    partner.Send(attempt);
    const klhelper::ByteArrayTuple management =
        klhelper::ByteArrayTuple::Copy(std::string(16, '\x42').data(), 16);
    const klhelper::ByteArrayTuple partnerNonce = klencrypt::CreateRandomBytesTuple(16);
    klhelper::BCommand request(AuthenticationPublicKey_Passive::kNestedType, 4, nullptr);
    request.AddParam(AuthenticationPublicKey_Passive::kParamManagementId, management);
    request.AddParam(AuthenticationPublicKey_Passive::kParamPartnerNonce, partnerNonce);
    request.AddParamUInt(AuthenticationPublicKey_Passive::kParamTarget, 1001);
    partner.Send(*klauthentication::AuthenticationPublicKey::CreatePayloadCommand(request));

    const auto wrapped = partner.Read();
    ASSERT_TRUE(wrapped);
    const klhelper::BCommand challenge =
        klauthentication::AuthenticationPublicKey::GetPayload(*wrapped);
    const klhelper::ByteArrayTuple secret = klencrypt::CipherRSA(key).Decrypt(
        challenge.GetParam(AuthenticationPublicKey_Passive::kParamEncryptedSecret));
    klencrypt::CryptoHashSHA2_512 k1;
    k1.Update(partnerNonce);
    k1.Update(challenge.GetParam(AuthenticationPublicKey_Passive::kParamMachineNonce));
    k1.Update(secret);
    klencrypt::CryptoHashSHA2_512 k2;
    k2.Update(k1.GetDigest());
    k2.Update(std::string(AuthenticationPublicKey_Passive::kLabel));
    const klhelper::ByteArrayTuple macKey = k2.GetDigest();
    klencrypt::CryptoMAC_HMAC_SHA2_512 mac(std::make_shared<klencrypt::CryptoKeyMAC>(
        klhelper::ByteArray(macKey.Data(), macKey.Length())));
    const std::uint8_t ids[8] = {0xe9, 0x03, 0, 0, kPartnerID & 0xff, kPartnerID >> 8, 0, 0};
    mac.Update(partnerNonce);
    mac.Update(challenge.GetParam(AuthenticationPublicKey_Passive::kParamMachineNonce));
    mac.Update(klhelper::ByteArrayTuple::Copy(ids, 8));
    mac.Update(management);
    klhelper::BCommand response(AuthenticationPublicKey_Passive::kNestedType, 4, nullptr);
    response.AddParam(AuthenticationPublicKey_Passive::kParamChallengeResponse,
                      mac.GetMAC().GetData(), static_cast<std::int32_t>(mac.GetMAC().GetLength()));
    partner.Send(*klauthentication::AuthenticationPublicKey::CreatePayloadCommand(response));

    const auto verdict = partner.Read();
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->GetParamUInt(auth::kResult), std::make_pair(4u, 1u));
    SetManagementQueries(nullptr);
}

TEST_F(CLoginServerTest, AControlPasswordIsDecryptedWithTheStartsKeyAndCheckedLikeAPassword)
{
    if (!kltest::ToolAvailable("openssl"))
    {
        GTEST_SKIP() << "openssl is not installed: skipping the check against it";
    }
    kltest::TempDir dir;
    ASSERT_EQ(kltest::RunOpenSsl({"genrsa", "-out", dir.File("key.pem"), "1024"}).exitStatus, 0);
    ASSERT_EQ(kltest::RunOpenSsl({"rsa", "-in", dir.File("key.pem"), "-outform", "MSBLOB", "-out",
                                  dir.File("key.blob")})
                  .exitStatus,
              0);
    const kltest::Bytes blob = kltest::ReadFile(dir.File("key.blob"));
    const auto encrypt = [&](const std::string& text)
    {
        kltest::WriteFile(dir.File("plain"), text);
        EXPECT_EQ(kltest::RunOpenSsl({"pkeyutl", "-encrypt", "-inkey", dir.File("key.pem"),
                                      "-pkeyopt", "rsa_padding_mode:pkcs1", "-in",
                                      dir.File("plain"), "-out", dir.File("cipher")})
                      .exitStatus,
                  0);
        return klhelper::Utf8ToWString(
            kltest::RunOpenSsl({"base64", "-A", "-in", dir.File("cipher")}).output);
    };
    m_settings->Set(L"PermanentPassword",
                    CSRPPasswordHelper::CreateSRPPassword(L"permanent 2", *m_settings));
    Attacker partner(*m_network, kServerSession);
    klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                             nullptr);
    start.AddParamUInt(klhelper::sessionstart::kPartner, kPartnerID);
    start.AddParam(klhelper::sessionstart::kRouteBlock, blob.data(),
                   static_cast<std::int32_t>(blob.size()));
    StartServer(start, kServerSession);
    ASSERT_TRUE(partner.Greet(1));
    // Wrong, not decryptable, then right: two failures and the login.
    const std::vector<std::wstring> tries = {encrypt("permanent 3"), L"bm90IGEgY2lwaGVy",
                                             encrypt("permanent 2")};
    std::vector<std::uint32_t> attemptsLeft;
    for (const std::wstring& control : tries)
    {
        const auto challenge = partner.Read();
        ASSERT_TRUE(challenge && IsChallenge(*challenge));
        attemptsLeft.push_back(challenge->GetParamUInt(auth::kAttemptsLeft).second);
        klhelper::BCommand answer = kltest::ScriptedPartner::Authenticate();
        answer.AddParam(auth::kControlPassword, control);
        partner.Send(answer);
    }
    EXPECT_EQ(attemptsLeft, (std::vector<std::uint32_t>{0, 4, 3}));
    const auto verdict = partner.Read();
    ASSERT_TRUE(verdict);
    EXPECT_EQ(verdict->GetParamUInt(auth::kResult), std::make_pair(4u, 1u));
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
