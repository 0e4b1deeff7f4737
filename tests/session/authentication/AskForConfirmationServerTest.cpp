#include "session/authentication/AskForConfirmationServer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "session/login/LoginCommands.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/SettingsTestHome.h"

namespace klshared
{
namespace
{
using klauthentication::AuthenticationStepResult;

AskForConfirmationConfig SampleConfig()
{
    AskForConfirmationConfig config;
    config.partnerText = "partner 4711";
    config.partnerDisplayText = L"B\u00e4rbel";
    config.question = L"Let her in?";
    config.title = L"Access";
    config.nearbySecret = L"secret";
    config.firstCode = 9;
    config.rejectionCode = 11;
    config.thirdCode = 77;
    return config;
}

class AskForConfirmationServerTest : public ::testing::Test
{
public:
    AskForConfirmationServerTest()
    {
        m_network->SetInterfaceScript(
            [this](const klhelper::BCommand& question, klhelper::BCommand& answer)
            {
                m_questions.push_back(question);
                if (m_choice == 0)
                {
                    return false;
                }
                answer = klhelper::BCommand(26, 1, nullptr);
                answer.AddParamUInt(3, m_choice);
                return true;
            });
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::FakeNetworkSide> m_network =
        std::make_shared<kltest::FakeNetworkSide>();
    kltest::ScopedSessionEndpoint m_scope{m_network};
    std::shared_ptr<kltest::LoginClientSettings> m_settings =
        std::make_shared<kltest::LoginClientSettings>();
    std::uint32_t m_choice = 0;
    std::vector<klhelper::BCommand> m_questions;
};

TEST_F(AskForConfirmationServerTest, TheUsersChoiceBecomesTheResult)
{
    struct Case
    {
        const char* name;
        int level;
        bool askAnyway;
        bool noAdmissionCheck;
        bool admits;
        std::uint32_t choice;  // 0: no answer
        AuthenticationStepResult result;
        bool asked;
        std::uint32_t rejection;  // 0: nothing for the partner
        int admissionCalls;
    };
    const std::vector<Case> cases = {
        {"level forbids asking", 1, false, false, true, 1, klauthentication::Denied, false, 4, 0},
        {"asked anyway", 1, true, false, true, 1, klauthentication::Authenticated, true, 0, 1},
        {"accepted and admitted", 5, false, false, true, 1, klauthentication::Authenticated, true,
         0, 1},
        {"accepted, admission refuses", 5, false, false, false, 1, klauthentication::Failed, true,
         0, 1},
        {"accepted without admission", 5, false, true, false, 1, klauthentication::Authenticated,
         true, 0, 0},
        {"refused", 5, false, false, true, 2, klauthentication::Denied, true, 11, 0},
        {"no answer", 5, false, false, true, 0, klauthentication::Failed, true, 0, 0},
        {"unknown answer", 5, false, false, true, 3, klauthentication::Failed, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_settings->Set(L"Security\\Security_Limit_Authentication_Level", c.level);
        m_choice = c.choice;
        m_questions.clear();
        AskForConfirmationConfig config = SampleConfig();
        config.askAnyway = c.askAnyway;
        config.noAdmissionCheck = c.noAdmissionCheck;
        std::vector<std::uint32_t> admissionKinds;
        std::shared_ptr<klhelper::BCommand> out;
        AskForConfirmationServer server(m_settings);
        EXPECT_EQ(server.Confirm(
                      config,
                      [&](std::uint32_t kind)
                      {
                          admissionKinds.push_back(kind);
                          return c.admits;
                      },
                      31, out),
                  c.result);
        EXPECT_EQ(m_questions.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(admissionKinds, std::vector<std::uint32_t>(c.admissionCalls, 4));
        if (c.rejection == 0)
        {
            EXPECT_FALSE(out);
            continue;
        }
        ASSERT_TRUE(out);
        EXPECT_TRUE(login::IsLoginCommand(*out, login::KLCmdAuthenticate));
        EXPECT_EQ(out->GetParamUInt(login::auth::kRejectionReason),
                  std::make_pair(4u, c.rejection));
        EXPECT_TRUE(m_network->HasStatus(L"IDS_STATUS_AUTHENTICATIONREJECTED", 2));
    }
}

TEST_F(AskForConfirmationServerTest, TheQuestionCarriesTheWholeConfiguration)
{
    m_choice = 1;
    AskForConfirmationConfig config = SampleConfig();
    config.askAnyway = true;
    AskForConfirmationServer server(m_settings);
    EXPECT_EQ(server.ExecuteQuickAccessMsgBox(config, 31), 1u);
    ASSERT_EQ(m_questions.size(), 1u);
    const klhelper::BCommand& question = m_questions[0];
    EXPECT_EQ(question.GetCommandType(), 26);
    EXPECT_EQ(question.GetParamUInt(1), std::make_pair(4u, 31u));
    const klhelper::BCommand box = klhelper::BCommand::FromBuffer(question.GetParam(2));
    EXPECT_EQ(box.GetCommandType(), 17);
    // Narrow without terminator, wide texts UTF-16LE with one.
    EXPECT_EQ(box.GetParam(2).Length(), config.partnerText.size());
    EXPECT_EQ(box.GetParam(3).Length(), (config.partnerDisplayText.size() + 1) * 2);
    const AskForConfirmationConfig back = AskForConfirmationConfig::FromCommand(box);
    EXPECT_TRUE(back.askAnyway);
    EXPECT_FALSE(back.noAdmissionCheck);
    EXPECT_EQ(back.partnerText, config.partnerText);
    EXPECT_EQ(back.partnerDisplayText, config.partnerDisplayText);
    EXPECT_EQ(back.question, config.question);
    EXPECT_EQ(back.title, config.title);
    EXPECT_EQ(back.nearbySecret, config.nearbySecret);
    EXPECT_EQ(back.firstCode, 9u);
    EXPECT_EQ(back.rejectionCode, 11u);
    EXPECT_EQ(back.thirdCode, 77u);
}

}  // namespace
}  // namespace klshared
