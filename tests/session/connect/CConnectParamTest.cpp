#include "session/connect/CConnectParam.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/signals2/connection.hpp>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/user/UserInfo.h"
#include "session/connect/CConnectParamClock.h"
#include "session/connect/CConnectionSettings.h"
#include "session/connect/ISessionManager.h"
#include "session/login/CLogin.h"
#include "session/login/LoginManager.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{
using boost::posix_time::ptime;
using boost::posix_time::time_from_string;

class CConnectParamTest : public ::testing::Test
{
protected:
    CConnectParamTest()
    {
        m_settings = std::make_shared<kltest::TestUserSettings>();
        SetUserSettings(m_settings);
    }
    ~CConnectParamTest() override
    {
        SetUserSettings(nullptr);
        SetConnectParamClock(nullptr);
    }

    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        m_settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    std::string LogPath() const
    {
        return klhelper::WStringToUtf8(klhelper::GetUserLogDirectory()) + "Connections.txt";
    }
    std::string ReadLog() const
    {
        std::ifstream file(LogPath(), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::TestUserSettings> m_settings;
};

TEST_F(CConnectParamTest, RemoteControlAndMeetingLoadTheirQualityKeysAndSignal)
{
    Set(L"Remote_QualityMode", 2);
    Set(L"Remote_Colors", 16);
    Set(L"Remote_UseHooks", false);
    Set(L"Pres_Compression", 55);
    Set(L"Pres_UseVideoCodec", false);
    const struct
    {
        TConnectionMode mode;
        bool signalled;
        bool meetingSession;
    } cases[] = {{1, true, false}, {9, true, true}, {5, false, false}, {10, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        const auto param = CreateConnectParam(nullptr, false);
        TQualitySettingsStruct before;
        before.Compression = 12;
        param->qualitySettings = before;
        int signals = 0;
        TQualitySettingsStruct heardOld;
        param->ConnectQualityChanged(
            [&](const TQualitySettingsStruct& old, const TQualitySettingsStruct&)
            {
                ++signals;
                heardOld = old;
            });
        param->SetConnectionMode(c.mode);
        EXPECT_EQ(param->GetConnectionMode(), c.mode);
        EXPECT_EQ(signals, c.signalled ? 1 : 0);
        EXPECT_EQ(param->meetingSession, c.meetingSession);
        const TQualitySettingsStruct& now = param->GetQualitySettings();
        if (!c.signalled)
        {
            EXPECT_EQ(now, before);
            continue;
        }
        EXPECT_EQ(heardOld, before);
        if (c.mode == 1)
        {
            EXPECT_EQ(now.QualityMode, 2u);
            EXPECT_EQ(now.Colors, 16u);
            EXPECT_FALSE(now.UseHooks);
            EXPECT_TRUE(now.UseVideoCodec);
        }
        else
        {
            EXPECT_EQ(now.Compression, 55u);
            EXPECT_FALSE(now.UseVideoCodec);
            EXPECT_TRUE(now.UseHooks);
        }
    }
}

TEST_F(CConnectParamTest, TheLastHolderAppendsTheConnectionLogLine)
{
    SetConnectParamClock([] { return time_from_string("2015-03-03 09:15:02"); });
    {
        auto param = CreateConnectParamForMode(L"123456789", 1, nullptr);
        param->partnerID = 123456789;
        param->clientGUID = L"{5B9F1E6A-0C1D-4E8B-9A77-3C2D1E0F4A5B}";
        SetConnectParamClock([] { return time_from_string("2015-03-03 09:47:30"); });
        auto second = param;  // a second holder: the line waits for the last
        param.reset();
        EXPECT_EQ(ReadLog(), "");
    }
    const std::string user = klplatform::UserInfo::Create()->UserName();
    const std::string expected = "\n123456789  03-03-2015 09:15:02  03-03-2015 09:47:30  " + user +
                                 "  RemoteControl  {5B9F1E6A-0C1D-4E8B-9A77-3C2D1E0F4A5B}";
    EXPECT_EQ(ReadLog(), expected);

    // The times read back with python's datetime as the UTC moments given.
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const auto parsed = kltest::RunPython(
        "import sys, datetime\n"
        "cols = open(sys.argv[1], encoding='utf-8').read().split('\\n')[1].split('  ')\n"
        "f = '%d-%m-%Y %H:%M:%S'\n"
        "a, b = (datetime.datetime.strptime(c, f) for c in cols[1:3])\n"
        "print(a.isoformat(), int((b - a).total_seconds()))\n",
        {LogPath()});
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, "2015-03-03T09:15:02 1948\n");
}

TEST_F(CConnectParamTest, ALanConnectionLogsItsAddressAndOtherSessionsNothing)
{
    struct Case
    {
        const char* name;
        std::wstring partnerText;
        TConnectionMode mode;
        std::uint32_t partnerID;
        bool lan;
        std::wstring guid;
        bool logSetting;
        const char* firstColumn;  // null: no line
    };
    const Case cases[] = {
        {"lan address", L"192.168.1.20", 5, 0, true, L"g", true, "192.168.1.20"},
        {"test partner", L"12345", 1, 12345, false, L"g", true, nullptr},
        {"session player", L"77", 7, 77, false, L"g", true, nullptr},
        {"empty guid", L"77", 1, 77, false, L"", true, nullptr},
        {"partner 0 outside lan", L"x", 1, 0, false, L"g", true, nullptr},
        {"setting off", L"77", 1, 77, false, L"g", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove(LogPath().c_str());
        Set(L"LogOutgoingConnections", c.logSetting);
        {
            const auto param = CreateConnectParamForMode(c.partnerText, c.mode, nullptr);
            param->partnerID = c.partnerID;
            param->lanConnection = c.lan;
            param->clientGUID = c.guid;
        }
        const std::string log = ReadLog();
        if (!c.firstColumn)
        {
            EXPECT_EQ(log, "");
            continue;
        }
        EXPECT_EQ(log.rfind(std::string("\n") + c.firstColumn + "  ", 0), 0u) << log;
        EXPECT_NE(log.find("  Filetransfer  g"), std::string::npos) << log;
    }
}

TEST_F(CConnectParamTest, PartnerCodesVersionsAndEffectiveQuality)
{
    const auto param = CreateConnectParam(nullptr, false);
    const struct
    {
        std::uint32_t codes[3];
        bool has;
    } codeCases[] = {{{20000, 0, 0}, true}, {{11, 0, 0}, false},     {{9, 0, 0}, true},
                     {{0, 0, 30000}, true}, {{4, 10, 10000}, false}, {{0, 3, 0}, true}};
    for (const auto& c : codeCases)
    {
        SCOPED_TRACE(c.codes[0] + c.codes[1] + c.codes[2]);
        std::copy(std::begin(c.codes), std::end(c.codes), param->partnerCodes);
        EXPECT_EQ(param->HasPartnerCode(), c.has);
    }

    const struct
    {
        std::int32_t major;
        TConnectionMode mode;
        bool old;
    } versionCases[] = {{9, 9, false}, {10, 1, false}, {9, 1, true}, {0, 5, true}};
    for (const auto& c : versionCases)
    {
        SCOPED_TRACE(c.major * 100 + c.mode);
        param->partnerVersionMajor = c.major;
        param->connectionMode = c.mode;
        EXPECT_EQ(param->IsPartnerVersionOld(), c.old);
    }

    param->qualitySettings.QualityMode = 7;
    const struct
    {
        bool useConnectionQuality;
        std::uint32_t choice;
        std::uint32_t mode;
    } qualityCases[] = {{true, 1, 0}, {true, 2, 2}, {true, 3, 1}, {true, 4, 3},
                        {true, 5, 7}, {true, 0, 7}, {false, 2, 7}};
    for (const auto& c : qualityCases)
    {
        SCOPED_TRACE(c.choice);
        param->useConnectionQuality = c.useConnectionQuality;
        param->GetConnectionSettings()->SetQualityChoice(c.choice);
        EXPECT_EQ(param->GetEffectiveQualityMode(), c.mode);
    }
}

TEST_F(CConnectParamTest, FreshRecordsHaveTheirInitialValues)
{
    const auto param = CreateConnectParam(nullptr, true);
    EXPECT_TRUE(param->writeLog);
    EXPECT_EQ(param->accessControl.GetProfile(), 9);
    EXPECT_EQ(param->GetQualitySettings(), TQualitySettingsStruct());
    EXPECT_EQ(param->partnerValue16, 255u);
    EXPECT_EQ(param->accessKey, -1);
    EXPECT_EQ(param->conferenceCallType, 4);
    EXPECT_EQ(param->reference64, klhelper::kInt64IdZero);
    EXPECT_EQ(param->GetParticipantManager()->GetConnectParam(), param);
    EXPECT_FALSE(param->HasModeChangeOrItems());
    param->SetModeChangedFlag(true);
    EXPECT_TRUE(param->HasModeChangeOrItems());
    param->SetSharedValue({7, 8});
    EXPECT_EQ(param->GetSharedValue().first, 7u);
    EXPECT_EQ(param->GetSharedValue().second, 8u);
    EXPECT_FALSE(CreateConnectParamForMode(L"1", 7, nullptr)->writeLog);
}

class TestSessionManager : public ISessionManager
{
public:
    std::shared_ptr<CServerClientBase> FindServerClientBase(std::uint32_t) override
    {
        return nullptr;
    }
    void AddSession() override {}
    std::shared_ptr<CServerClientBase> GetMeetingSession() override { return nullptr; }
};

TEST_F(CConnectParamTest, TheManagerFindsTheFirstListedRecordElseTheRunningLogin)
{
    TestSessionManager manager;
    const auto first = CreateConnectParam(&manager, false);
    first->sessionID = 41;
    const auto second = CreateConnectParam(&manager, false);
    second->sessionID = 41;
    EXPECT_EQ(manager.GetConnectParam(41), first);

    // A record that went is replaced by the running login's.
    auto released = CreateConnectParam(&manager, false);
    released->sessionID = 42;
    const auto loginParam = CreateConnectParam(nullptr, false);
    loginParam->sessionID = 42;
    released.reset();
    EXPECT_EQ(manager.GetConnectParam(42), nullptr);
    const auto login = std::make_shared<CLogin>(loginParam);
    LoginManager::GetInstance()->AddLogin(login);
    EXPECT_EQ(manager.GetConnectParam(42), loginParam);
    LoginManager::GetInstance()->RemoveLogin(login);
    EXPECT_EQ(manager.GetConnectParam(42), nullptr);
}

}  // namespace
}  // namespace klshared
