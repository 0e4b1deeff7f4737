#include <gtest/gtest.h>

#include <mutex>
#include <optional>

#include "core/wire/BCommand.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/edition/ServerGUIInterface.h"
#include "session/login/LoginManager.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LoginTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

std::string RegistrationHex(const klhelper::ByteArrayTuple& bytes)
{
    static const char* const kDigits = "0123456789abcdef";
    std::string text;
    for (std::uint32_t index = 0; index < bytes.Length(); ++index)
    {
        text += kDigits[bytes.Data()[index] >> 4];
        text += kDigits[bytes.Data()[index] & 0xf];
    }
    return text;
}

// The outgoing-session manager as the process-wide one.
class ScopedOutgoingManager
{
public:
    ScopedOutgoingManager() : manager(klgui::SessionManagerClient::GetInstance()) {}
    ~ScopedOutgoingManager()
    {
        manager->AbortConnection();
        klgui::SessionManagerClient::Release();
    }
    std::shared_ptr<klgui::SessionManagerClient> manager;
};

class InstantSupportStartTest : public ::testing::Test
{
protected:
    std::vector<kltest::RecordingIpcEndpoint::Sent> Registrations()
    {
        std::vector<kltest::RecordingIpcEndpoint::Sent> found;
        for (auto& sent : m_endpoint->TakeSent())
        {
            if (sent.command.GetCommandType() == 72)
            {
                found.push_back(sent);
            }
        }
        return found;
    }

    kltest::SettingsTestHome m_home;
    std::shared_ptr<kltest::RecordingIpcEndpoint> m_endpoint =
        std::make_shared<kltest::RecordingIpcEndpoint>(2, 1);
    kltest::ScopedIpcEndpoint m_scope{m_endpoint};
    ServerGUIInterface m_facade;
};

TEST_F(InstantSupportStartTest, WithoutPasswordTheProviderRegistrationGoesToTheNetworkSide)
{
    const ScopedOutgoingManager outgoing;
    // Type 72 with parameters 1 = 0, 2 = 17, 4 = the inner command and 254 =
    // class 1; inside, type 1 with 1 = the session number and 254 = class 21.
    const std::string inner =
        "0102"
        "0104000000"
        "4e61bc00"
        "fe01000000"
        "15";
    const std::string expected =
        "4804"
        "0104000000"
        "00000000"
        "0204000000"
        "11000000"
        "0411000000" +
        inner +
        "fe01000000"
        "01";
    for (const bool waitingRoom : {false, true})
    {
        SCOPED_TRACE(waitingRoom);
        std::optional<klgui::InterfaceError> error;
        EXPECT_TRUE(
            m_facade.StartInstantSupportSession(L"s12-345-678", std::nullopt, waitingRoom, &error));
        EXPECT_FALSE(error);
        const auto sent = Registrations();
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(1u, sent[0].mask);
        EXPECT_EQ(expected, RegistrationHex(sent[0].command.Serialize()));
    }
}

TEST_F(InstantSupportStartTest, ACodeWithoutNumberOrNothingToStartItAnswersFalse)
{
    struct StartCase
    {
        const char* name;
        std::wstring code;
        bool manager;
        bool link;
        int error;
    };
    const StartCase cases[] = {
        {"number 0", L"s00-000-000", true, true, 1},
        {"no code at all", L"support", true, true, 1},
        {"no outgoing manager", L"s12-345-678", false, true, 2},
        {"no IPC link", L"s12-345-678", true, false, 2},
    };
    for (const StartCase& start : cases)
    {
        SCOPED_TRACE(start.name);
        std::optional<ScopedOutgoingManager> outgoing;
        if (start.manager)
        {
            outgoing.emplace();
        }
        if (!start.link)
        {
            klshared::SetSettingsIpcEndpoint(nullptr);
        }
        std::optional<klgui::InterfaceError> error;
        EXPECT_FALSE(m_facade.StartInstantSupportSession(start.code, std::nullopt, false, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ("com.kolmarinth.instantSupportError", error->domain);
        EXPECT_EQ(start.error, error->code);
        EXPECT_FALSE(error->recoverySuggestion.empty());
        EXPECT_FALSE(error->description.empty());
        EXPECT_TRUE(Registrations().empty());
        // The error slot is optional.
        EXPECT_FALSE(m_facade.StartInstantSupportSession(start.code, std::nullopt, false, nullptr));
        klshared::SetSettingsIpcEndpoint(m_endpoint);
    }
}

TEST(InstantSupportLoginTest, WithPasswordALoginToTheCodeStartsWithFlagOnePlusTheWaitingRoom)
{
    kltest::SettingsTestHome home;
    const auto network = std::make_shared<kltest::FakeNetworkSide>();
    const kltest::ScopedSessionEndpoint scope{network};
    std::mutex mutex;
    std::vector<klhelper::BCommand> connects;
    network->SetConnectScript(
        [&](const klhelper::BCommand& connect)
        {
            std::lock_guard<std::mutex> lock(mutex);
            connects.push_back(connect);
            kltest::FakeNetworkSide::ConnectAnswer answer;
            answer.kind = kltest::FakeNetworkSide::ConnectAnswer::Cancel;
            return answer;
        });
    const ScopedOutgoingManager outgoing;
    outgoing.manager->SetSettings(std::make_shared<kltest::LoginClientSettings>());
    ServerGUIInterface facade;
    for (const bool waitingRoom : {false, true})
    {
        SCOPED_TRACE(waitingRoom);
        std::optional<klgui::InterfaceError> error;
        EXPECT_TRUE(
            facade.StartInstantSupportSession(L"s12-345-678", L"secret", waitingRoom, &error));
        EXPECT_FALSE(error);
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(mutex);
                return connects.size() == (waitingRoom ? 2u : 1u);
            }));
        std::lock_guard<std::mutex> lock(mutex);
        const klhelper::BCommand& connect = connects.back();
        EXPECT_EQ(L"s12-345-678", connect.GetParamString(30).second);
        EXPECT_EQ(waitingRoom ? 5u : 1u, connect.GetParamUInt(31).second);
    }
    // Without a password nothing logs in.
    EXPECT_TRUE(facade.StartInstantSupportSession(L"s12-345-678", std::nullopt, false, nullptr));
    EXPECT_TRUE(network->Of(72, 1).size() == 1);
}

}  // namespace
