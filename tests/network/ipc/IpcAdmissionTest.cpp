#include "network/ipc/IpcAdmission.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "core/io/CProcessConnector.h"
#include "core/logging/Logging.h"
#include "tests/support/LogFileCapture.h"

namespace klnetwork
{
namespace
{
using namespace std::chrono_literals;

constexpr std::uint32_t kOwnUser = 1000;
constexpr std::uint32_t kStranger = 1001;
constexpr std::uint32_t kOtherStranger = 1002;

// A connector that only stands for a peer: admission reads nothing of it.
class PeerStandIn : public klhelper::CProcessConnector
{
public:
    PeerStandIn() : CProcessConnector({}) {}
    bool SendBCommand(const klhelper::BCommand&) override { return false; }
    std::shared_ptr<klhelper::BCommand> ReadBCommand() override { return nullptr; }
    void Stop() override {}
    void CloseConnection(EventFuncError) override {}
    int GetConnectorType() const override { return 0; }
    std::shared_ptr<klhelper::IOStrand> GetStrand() const override { return nullptr; }
};

// Peers owned by the user the test names before each connect, on a clock
// the test moves.
class IpcAdmissionRefusalTest : public ::testing::Test
{
protected:
    void Connect(std::optional<std::uint32_t> owner, int times = 1)
    {
        m_owner = owner;
        for (int i = 0; i < times; ++i)
        {
            EXPECT_FALSE(m_admission.Admit(std::make_shared<PeerStandIn>(), [](const auto&) {}));
        }
    }

    std::size_t Lines(const std::string& text) const { return m_log.CountContaining(text); }

    kltest::LogFileCapture m_log{klhelper::LogLevelWarning};
    std::optional<std::uint32_t> m_owner;
    std::chrono::steady_clock::time_point m_now{};
    IpcAdmission m_admission{
        [this](const klhelper::CProcessConnector&) -> std::optional<klplatform::SocketOwner>
        {
            if (!m_owner)
            {
                return std::nullopt;
            }
            klplatform::SocketOwner owner{};
            owner.uid = *m_owner;
            return owner;
        },
        [](std::chrono::milliseconds, std::function<void()>) { return nullptr; }, kOwnUser,
        [this] { return m_now; }};
};

// Thousands of refusals of one account leave a handful of lines: its first
// ones, then one line a minute with how many more came; another account's
// first refusals are still logged in full.
TEST_F(IpcAdmissionRefusalTest, AnAccountThatKeepsConnectingGetsItsFirstLinesThenOneAMinute)
{
    const std::string refused = "connection of user 1001 refused";
    const std::string summary = "more connections of user 1001 refused";
    Connect(kStranger, 8000);
    EXPECT_EQ(Lines(refused), IpcAdmission::kLoggedRefusalsPerAccount);
    EXPECT_EQ(Lines(summary), 0u);

    m_now += IpcAdmission::kRefusalSummaryInterval - 1ms;
    Connect(kStranger);
    EXPECT_EQ(Lines(summary), 0u);
    m_now += 1ms;
    Connect(kStranger);
    EXPECT_EQ(Lines(summary), 1u);
    EXPECT_EQ(Lines("7997 more connections of user 1001 refused"), 1u) << m_log.Text();
    // The summary quotes the last refusal, so its reason stays in the log.
    EXPECT_EQ(Lines("the last: CInterProcessNetwork: connection of user 1001 refused, only user "
                    "1000 and root may link"),
              1u);

    Connect(kStranger, 10);
    m_now += IpcAdmission::kRefusalSummaryInterval;
    Connect(kStranger);
    EXPECT_EQ(Lines("11 more connections of user 1001 refused"), 1u) << m_log.Text();

    Connect(kOtherStranger, 10);
    EXPECT_EQ(Lines("connection of user 1002 refused"), IpcAdmission::kLoggedRefusalsPerAccount);
}

// Peers whose owner the kernel does not name are one account of their own.
TEST_F(IpcAdmissionRefusalTest, PeersOfNoKnownOwnerAreCountedTogether)
{
    Connect(std::nullopt, 100);
    EXPECT_EQ(Lines("the kernel names no owner of the peer"),
              IpcAdmission::kLoggedRefusalsPerAccount);
    m_now += IpcAdmission::kRefusalSummaryInterval;
    Connect(std::nullopt);
    EXPECT_EQ(Lines("96 more connections of peers of no known owner refused"), 1u) << m_log.Text();
}

}  // namespace
}  // namespace klnetwork
