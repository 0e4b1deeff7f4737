// Both ends of the partner login over two pseudo sockets that the fake
// network side carries between them.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <sstream>

#include "core/text/TextConversion.h"
#include "gui/client/CLoginClient.h"
#include "gui/client/SessionManagerClient.h"
#include "session/connect/CConnectParam.h"
#include "session/login/CLoginServer.h"
#include "session/login/LoginManager.h"
#include "settings/records/SRPPasswordHelper.h"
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
        klhelper::BCommand start(1, 2, nullptr);
        start.AddParamUInt(1, partnerID);
        start.AddParamUInt(14, 1);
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

TEST_F(PartnerLoginTest, APasswordIsCheckedAgainstTheDynamicThenThePermanentPassword)
{
    Store(L"SessionPasswordData", L"dynamic 1");
    Store(L"PermanentPassword", L"permanent 2");
    std::size_t logins = 0;
    for (const std::wstring password : {L"dynamic 1", L"permanent 2"})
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

TEST_F(PartnerLoginTest, AWrongPasswordIsRefusedAfterFiveAttempts)
{
    Store(L"PermanentPassword", L"permanent 2");
    const auto param = Connect(1, L"wrong");
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONREJECTED", 2); }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->BlockTable().count(4711) == 1; }));
    EXPECT_EQ(m_network->BlockTable()[4711].blockCount, 1u);
    EXPECT_TRUE(m_network->Of(2, 8).empty());
    EXPECT_EQ(m_sessions, 0);
}

TEST_F(PartnerLoginTest, MeetingGuestsLogInWithTheMeetingPasswordOrWithoutOne)
{
    m_start = Start(777);
    m_start.AddParamUInt(9, 123456);
    m_start.AddParam(10, std::wstring(L"m\u00e9eting"));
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
    m_start.AddParam(15, std::wstring(L"one-time 7"));
    param = Connect(1, L"");
    param->outgoing.restoreText = L"one-time 7";
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_network->Of(2, 8).size() == 2; }));
}

}  // namespace
}  // namespace klgui
