// Both ends of the partner login over two pseudo sockets that the fake
// network side carries between them.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <sstream>
#include <vector>

#include "core/identity/ProductEdition.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "gui/client/login/CLoginClient.h"
#include "gui/client/login/PasswordPrompt.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLoginServer.h"
#include "session/login/LoginManager.h"
#include "settings/records/SRPPasswordHelper.h"
#include "tests/gui/support/ScriptedPasswordPrompt.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TestBytes.h"

namespace klgui
{
namespace
{
using kltest::FakeNetworkSide;
using kltest::ScriptedPasswordPrompt;

std::wstring UtcText(std::time_t when)
{
    std::tm parts{};
    gmtime_r(&when, &parts);
    wchar_t text[32];
    std::wcsftime(text, 32, L"%Y%m%dT%H%M%S", &parts);
    return text;
}

class PartnerLoginTest : public ::testing::Test
{
protected:
    PartnerLoginTest()
    {
        m_manager->SetSettings(m_clientSettings);
        m_manager->SetClientSessionFactory([this](const std::shared_ptr<klshared::CPseudoSocket>&,
                                                  const std::shared_ptr<klshared::CConnectParam>&,
                                                  bool) { ++m_sessions; });
        m_network->SetInterfaceScript(
            [](const klhelper::BCommand& question, klhelper::BCommand& answer)
            {
                if (question.GetCommandType() == 44)
                {
                    answer = klhelper::BCommand(44, 1, nullptr);
                    klshared::login::AddBool(answer, 3, true);
                    return true;
                }
                return false;
            });
        m_network->SetSessionBuilt(
            [this](std::uint32_t partnerSession)
            {
                m_server = klshared::CLoginServer::Create({}, m_serverSettings);
                m_server->Start(m_start, partnerSession);
            });
    }
    ~PartnerLoginTest() override
    {
        klshared::LoginManager::GetInstance()->EndAllLogins();
        if (m_server)
        {
            m_server->Stop();
        }
    }

    void Store(const wchar_t* key, const std::wstring& password)
    {
        m_serverSettings->Set(
            key, klshared::CSRPPasswordHelper::CreateSRPPassword(password, *m_serverSettings));
    }
    klhelper::BCommand Start(std::uint32_t partnerID)
    {
        klhelper::BCommand start(klhelper::sessionstart::kType, klhelper::sessionstart::kClass,
                                 nullptr);
        start.AddParamUInt(klhelper::sessionstart::kPartner, partnerID);
        start.AddParamUInt(klhelper::sessionstart::kLoginInInterface, 1);
        return start;
    }
    std::shared_ptr<klshared::CConnectParam> Connect(std::uint32_t mode,
                                                     const std::wstring& password)
    {
        auto param = klshared::CreateConnectParamForMode(L"987654321", mode, nullptr);
        param->password = password;
        param->connectionStartType = 1;
        m_client = CLoginClient::Create(m_manager, param, m_clientSettings);
        EXPECT_TRUE(m_client->Connect(nullptr));
        return param;
    }
    bool WaitForHandOver()
    {
        return kltest::WaitUntil([&] { return !m_network->Of(2, 8).empty(); });
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<FakeNetworkSide> m_network = std::make_shared<FakeNetworkSide>();
    kltest::ScopedSessionEndpoint m_scope{m_network};
    std::shared_ptr<kltest::LoginClientSettings> m_clientSettings =
        std::make_shared<kltest::LoginClientSettings>();
    std::shared_ptr<kltest::LoginClientSettings> m_serverSettings =
        std::make_shared<kltest::LoginClientSettings>();
    std::shared_ptr<SessionManagerClient> m_manager = std::make_shared<SessionManagerClient>();
    klhelper::BCommand m_start = Start(4711);
    std::shared_ptr<klshared::CLoginServer> m_server;
    std::shared_ptr<CLoginClient> m_client;
    std::atomic<int> m_sessions{0};
};

TEST_F(PartnerLoginTest, APasswordIsCheckedAgainstTheDynamicPermanentAndAdditionalPasswords)
{
    Store(L"SessionPasswordData", L"dynamic 1");
    Store(L"PermanentPassword", L"permanent 2");
    m_serverSettings->Set(
        L"MultiPwdMgmtPwdData",
        std::vector<klhelper::ByteArrayTuple>{
            klshared::CSRPPasswordHelper::CreateSRPPassword(L"additional 3", *m_serverSettings),
            klshared::CSRPPasswordHelper::CreateSRPPassword(L"additional 4", *m_serverSettings)});
    std::size_t logins = 0;
    for (const std::wstring password :
         {L"dynamic 1", L"permanent 2", L"additional 3", L"additional 4"})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(password));
        Connect(1, password);
        ++logins;
        ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 8).size() == logins; }));
        ASSERT_TRUE(kltest::WaitUntil([&] { return m_sessions > 0; }));
        const klhelper::BCommand handOver = m_network->Of(2, 8).back();
        EXPECT_EQ(handOver.GetParamUInt(100), std::make_pair(4u, 3u));
        EXPECT_EQ(handOver.GetParamUInt(111), std::make_pair(4u, 25u));
        EXPECT_FALSE(handOver.HasParam(106));
        m_sessions = 0;
        m_client->Stop();
        m_server->Stop();
    }
}

TEST_F(PartnerLoginTest, ACustomisedEditionsPredefinedPasswordStandsAlone)
{
    const std::uint32_t own = klhelper::GetEdition();
    klhelper::SetEdition(3);
    Store(L"PermanentPassword", L"permanent 2");
    Store(L"CPHPasswordData", L"predefined 5");
    Connect(1, L"predefined 5");
    ASSERT_TRUE(WaitForHandOver());
    m_client->Stop();
    m_server->Stop();
    // The permanent password no longer opens the machine.
    Connect(1, L"permanent 2");
    EXPECT_TRUE(kltest::WaitUntil(
        [&] { return m_network->HasStatus(L"IDS_STATUS_AUTHENTICATION_BLOCKED", 2); }));
    EXPECT_EQ(m_network->Of(2, 8).size(), 1u);
    klhelper::SetEdition(own);
}

TEST_F(PartnerLoginTest, TheConnectionWarningLetsThePartnerInOnlyWhenAccepted)
{
    Store(L"PermanentPassword", L"permanent 2");
    // Warn for logins with the permanent password.
    m_start.AddParamUInt(klhelper::sessionstart::kWarningKinds, 2);
    std::uint32_t decision = 2;
    m_network->SetInterfaceScript(
        [&](const klhelper::BCommand& question, klhelper::BCommand& answer)
        {
            answer = klhelper::BCommand(question.GetCommandType(), 1, nullptr);
            if (question.GetCommandType() == 44)
            {
                klshared::login::AddBool(answer, 3, true);
                return true;
            }
            if (question.GetCommandType() == 67)
            {
                answer.AddParamUInt(1, decision);
                klshared::login::AddBool(answer, 2, false);
                return true;
            }
            return false;
        });
    Connect(1, L"permanent 2");
    ASSERT_TRUE(kltest::WaitUntil([&] { return !m_network->Of(67, 1).empty(); }));
    // The refusal blocks the partner, and both sides say so.
    EXPECT_TRUE(kltest::WaitUntil(
        [&] { return m_network->HasStatus(L"IDS_STATUS_AUTHENTICATION_BLOCKED", 2); }));
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_PARTNER_BLOCKED", 2));
    EXPECT_TRUE(m_network->Of(2, 8).empty());
    m_client->Stop();
    m_server->Stop();

    // A refused warning counts as a failed login: the partner is blocked.
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->BlockTable().count(4711) == 1; }));
    EXPECT_EQ(m_network->BlockTable()[4711].blockCount, 1u);

    decision = 1;
    m_start = Start(4712);
    m_start.AddParamUInt(klhelper::sessionstart::kWarningKinds, 2);
    Connect(1, L"permanent 2");
    EXPECT_TRUE(WaitForHandOver());
}

TEST_F(PartnerLoginTest, AWrongPasswordIsRefusedAfterFiveAttempts)
{
    Store(L"PermanentPassword", L"permanent 2");
    const auto param = Connect(1, L"wrong");
    // The supporter hears that further tries are blocked (and for how long),
    // the machine that it blocked them; neither only that it was rejected.
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return m_network->HasStatus(L"IDS_STATUS_AUTHENTICATION_BLOCKED", 2); }));
    EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_PARTNER_BLOCKED", 2));
    EXPECT_FALSE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONREJECTED", 2));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->BlockTable().count(4711) == 1; }));
    EXPECT_EQ(m_network->BlockTable()[4711].blockCount, 1u);
    EXPECT_TRUE(m_network->Of(2, 8).empty());
    EXPECT_EQ(m_sessions, 0);
}

TEST_F(PartnerLoginTest, AfterAWrongPasswordTheUserIsAskedAgainAndTheRightOneLogsIn)
{
    Store(L"PermanentPassword", L"permanent 2");
    ScriptedPasswordPrompt prompt({L"still wrong", L"permanent 2"});
    Connect(1, L"wrong");
    ASSERT_TRUE(WaitForHandOver());
    EXPECT_EQ(prompt.Prompts(), (std::vector<std::wstring>{L"IDS_AUTH_RETRY", L"IDS_AUTH_RETRY"}));
    EXPECT_EQ(m_network->BlockTable().count(4711), 0u);
}

TEST_F(PartnerLoginTest, WithoutAPasswordTheUserIsAskedBeforeTheFirstAnswer)
{
    Store(L"PermanentPassword", L"permanent 2");
    ScriptedPasswordPrompt prompt({L"permanent 2"});
    Connect(1, L"");
    ASSERT_TRUE(WaitForHandOver());
    EXPECT_EQ(prompt.Prompts(), std::vector<std::wstring>{L""});
}

TEST_F(PartnerLoginTest, FiveWrongAnswersBlockThePartnerAndACancelledPromptUsesNoAttempt)
{
    Store(L"PermanentPassword", L"permanent 2");
    {
        // The first password and four answers to the prompt are wrong.
        ScriptedPasswordPrompt prompt(std::vector<std::wstring>(4, L"wrong"));
        Connect(1, L"wrong");
        ASSERT_TRUE(kltest::WaitUntil(
            [&] { return m_network->HasStatus(L"IDS_STATUS_AUTHENTICATION_BLOCKED", 2); }));
        ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->BlockTable().count(4711) == 1; }));
        EXPECT_EQ(m_network->BlockTable()[4711].blockCount, 1u);
        EXPECT_EQ(prompt.Prompts().size(), 4u);
    }
    m_server->Stop();
    m_server.reset();
    klshared::LoginManager::GetInstance()->EndAllLogins();
    m_start = Start(4712);
    ScriptedPasswordPrompt cancelled({});
    Connect(1, L"wrong");
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONCANCELED", 2); }));
    EXPECT_EQ(cancelled.Prompts().size(), 1u);
    EXPECT_EQ(m_network->BlockTable().count(4712), 0u);
    EXPECT_TRUE(m_network->Of(2, 8).empty());
    EXPECT_EQ(m_sessions, 0);
}

TEST_F(PartnerLoginTest, MeetingGuestsLogInWithTheMeetingPasswordOrWithoutOne)
{
    m_start = Start(777);
    m_start.AddParamUInt(klhelper::sessionstart::kMeetingNumber, 123456);
    m_start.AddParam(klhelper::sessionstart::kMeetingPassword, std::wstring(L"m\u00e9eting"));
    const auto param = Connect(9, L"");
    param->meetingPassword = L"m\u00e9eting";
    m_client->SignalStart(1);
    ASSERT_TRUE(WaitForHandOver());
    const klhelper::BCommand handOver = m_network->Of(2, 8)[0];
    ASSERT_EQ(handOver.GetParam(106).Length(), 48u);
    if (kltest::PythonAvailable())
    {
        const std::optional<std::string> key = kltest::RunPython(
            "import hashlib, struct\n"
            "print(hashlib.pbkdf2_hmac('sha1', 'm\\u00e9eting'.encode('utf-16-le'),"
            " struct.pack('<I', 123456), 1000, 48).hex())\n");
        ASSERT_TRUE(key.has_value());
        std::string hex;
        std::istringstream(*key) >> hex;
        EXPECT_EQ(kltest::ToHex(handOver.GetParam(106)), hex);
    }
    // A meeting session is not handed to the session manager here.
    EXPECT_EQ(m_sessions, 0);
    m_client->Stop();
    m_server->Stop();

    // Without a meeting password there is no challenge at all.
    m_start = Start(4711);
    Connect(9, L"");
    m_client->SignalStart(1);
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 8).size() == 2; }));
    EXPECT_FALSE(m_network->Of(2, 8)[1].HasParam(106));
}

TEST_F(PartnerLoginTest, RestoreTokenWithinTheHourAndOneTimePassword)
{
    Store(L"PermanentPassword", L"permanent 2");
    // Restore: the token the partner was told, issued ten minutes ago.
    m_serverSettings->Set(L"Restore_Session_Notify_ID", 4711);
    m_serverSettings->Set(L"Restore_Session_Token", 99887766);
    m_serverSettings->Set(L"Restore_Session_Token_Time", UtcText(std::time(nullptr) - 600));
    m_clientSettings->Set(L"Restore_Session_Token", 99887766);
    auto param = Connect(1, L"");
    param->outgoing.restoreMark = true;
    ASSERT_TRUE(WaitForHandOver());
    // The token is used once and the settings forget it.
    EXPECT_EQ(m_serverSettings->GetInt(L"Restore_Session_Token"), 0);
    EXPECT_EQ(m_serverSettings->GetString(L"Restore_Session_Token_Time"), L"");
    m_client->Stop();
    m_server->Stop();

    // One-time password of the session start.
    m_start.AddParam(klhelper::sessionstart::kOneTimePassword, std::wstring(L"one-time 7"));
    param = Connect(1, L"");
    param->outgoing.restoreText = L"one-time 7";
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 8).size() == 2; }));
}

}  // namespace
}  // namespace klgui
