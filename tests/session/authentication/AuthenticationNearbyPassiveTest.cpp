#include "session/authentication/AuthenticationNearbyPassive.h"

#include <gtest/gtest.h>

#include "session/connect/NearbyAccess.h"
#include "session/login/LoginCommands.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{
using klauthentication::AuthenticationStepResult;

TEST(NearbyAccessTest, TheRecordTravelsAsAClass16Type7Command)
{
    const NearbyAccess record(3, L"S\u00e9same");
    const NearbyAccess back(record.Serialize());
    EXPECT_TRUE(back.IsSet());
    EXPECT_EQ(back.accessProtocol, 3u);
    EXPECT_EQ(back.GetSharedSecret(), L"S\u00e9same");
    EXPECT_FALSE(NearbyAccess().IsSet());

    kltest::LogFileCapture log;
    klhelper::BCommand wrongType(6, 16, nullptr);
    wrongType.AddParamUInt(1, 3);
    EXPECT_FALSE(NearbyAccess(wrongType.Serialize()).IsSet());
    EXPECT_FALSE(NearbyAccess(klhelper::ByteArrayTuple()).IsSet());
    EXPECT_TRUE(log.Contains("NearbyAccess::NearbyAccess(): Invalid command class 16 type 6"));
}

class AuthenticationNearbyPassiveTest : public ::testing::Test
{
public:
    AuthenticationNearbyPassiveTest()
    {
        m_network->SetInterfaceScript(
            [this](const klhelper::BCommand& question, klhelper::BCommand& answer)
            {
                ++m_questions;
                answer = klhelper::BCommand(26, 1, nullptr);
                answer.AddParamUInt(3, 1);
                return question.GetCommandType() == 26;
            });
    }
    AuthenticationStepResult Present(const klhelper::ByteArrayTuple& record,
                                     const std::wstring& expected)
    {
        auto config = std::make_unique<AskForConfirmationConfig>();
        config->nearbySecret = expected;
        config->rejectionCode = 4;
        AuthenticationNearbyPassive method(
            std::move(config), 28, [](std::uint32_t) { return true; }, m_settings);
        std::shared_ptr<klhelper::BCommand> out;
        EXPECT_EQ(method.Step(nullptr, out), klauthentication::Continue);
        auto in = std::make_shared<klhelper::BCommand>(
            login::CreateLoginCommand(login::KLCmdAuthenticate));
        if (!record.Empty())
        {
            in->AddParam(AuthenticationNearbyPassive::kRecordParam, record);
        }
        return method.Step(in, out);
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::FakeNetworkSide> m_network =
        std::make_shared<kltest::FakeNetworkSide>();
    kltest::ScopedSessionEndpoint m_scope{m_network};
    std::shared_ptr<kltest::LoginClientSettings> m_settings =
        std::make_shared<kltest::LoginClientSettings>();
    int m_questions = 0;
};

TEST_F(AuthenticationNearbyPassiveTest, OnlyTheExpectedSecretReachesTheUser)
{
    struct Case
    {
        const char* name;
        klhelper::ByteArrayTuple record;
        std::wstring expected;
        AuthenticationStepResult result;
        int questions;
        const char* log;
    };
    klhelper::BCommand wrongType(6, 16, nullptr);
    wrongType.AddParamUInt(1, 1);
    wrongType.AddParam(2, std::wstring(L"Sesame"));
    const std::vector<Case> cases = {
        {"equal", NearbyAccess(1, L"Sesame").Serialize(), L"Sesame",
         klauthentication::Authenticated, 1, nullptr},
        {"other secret", NearbyAccess(1, L"Open").Serialize(), L"Sesame", klauthentication::Denied,
         0, nullptr},
        {"letter case", NearbyAccess(1, L"sesame").Serialize(), L"Sesame", klauthentication::Denied,
         0, nullptr},
        {"prefix", NearbyAccess(1, L"Sesam").Serialize(), L"Sesame", klauthentication::Denied, 0,
         nullptr},
        {"wrong record type", wrongType.Serialize(), L"Sesame", klauthentication::Failed, 0,
         "no access protocol specified!"},
        {"no record", klhelper::ByteArrayTuple(), L"Sesame", klauthentication::Failed, 0,
         "no access protocol specified!"},
        {"empty secret", NearbyAccess(1, L"").Serialize(), L"Sesame", klauthentication::Failed, 0,
         "shared secret is empty!"},
        {"nothing expected", NearbyAccess(1, L"Sesame").Serialize(), L"", klauthentication::Failed,
         0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        m_questions = 0;
        EXPECT_EQ(Present(c.record, c.expected), c.result);
        EXPECT_EQ(m_questions, c.questions);
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log));
        }
    }
}

}  // namespace
}  // namespace klshared
