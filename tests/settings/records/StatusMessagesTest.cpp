#include "settings/records/StatusMessages.h"

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace
{
using klhelper::BCommand;

class RecordingEndpoint : public klshared::ISettingsIpcEndpoint
{
public:
    struct Sent
    {
        BCommand command;
        std::uint32_t mask;
    };
    std::uint32_t GetOwnProcessType() const override { return kServiceProcessType; }
    std::uint32_t GetConnectedPeerTypes() const override { return kInterfaceProcessType; }
    void SendCommand(const BCommand& command, std::uint32_t destinationMask) override
    {
        sent.push_back({command, destinationMask});
    }
    std::vector<Sent> sent;
};

class StatusMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override { klshared::SetSettingsIpcEndpoint(m_endpoint); }
    void TearDown() override { klshared::SetSettingsIpcEndpoint(nullptr); }

    std::shared_ptr<RecordingEndpoint> m_endpoint = std::make_shared<RecordingEndpoint>();
};

TEST_F(StatusMessagesTest, EachEntryPointSendsItsModeToTheInterfaceProcesses)
{
    struct Case
    {
        const char* name;
        std::function<void()> post;
        std::int32_t mode;
    };
    const std::vector<Case> cases = {
        {"info", [] { klshared::PostStatusInfo("IDS_A", L"x", L"y"); }, 0},
        {"progress", [] { klshared::PostStatusProgress("IDS_A", L"x", L"y"); }, 1},
        {"error", [] { klshared::PostStatusError("IDS_A", L"x", L"y"); }, 2},
        {"mode 3", [] { klshared::PostStatusMode3("IDS_A", L"x", L"y"); }, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_endpoint->sent.clear();
        c.post();
        ASSERT_EQ(m_endpoint->sent.size(), 1u);
        const BCommand& command = m_endpoint->sent[0].command;
        EXPECT_EQ(m_endpoint->sent[0].mask, 2u);
        EXPECT_EQ(command.GetCommandType(), klhelper::statustext::kType);
        EXPECT_EQ(command.GetParamUChar(BCommand::kParamCommandClass).second,
                  klhelper::statustext::kClass);
        EXPECT_FALSE(command.HasParam(BCommand::kParamRequestId));
        const klhelper::ByteArrayTuple mode = command.GetParam(klhelper::statustext::kParamKind);
        ASSERT_EQ(mode.Length(), 4u);
        EXPECT_EQ(mode.Data()[0], c.mode);
        EXPECT_EQ(mode.Data()[1] | mode.Data()[2] | mode.Data()[3], 0);
    }
}

TEST_F(StatusMessagesTest, TextsTravelAsTerminatedUtf16AlsoWhenEmpty)
{
    klshared::PostStatusMessage(1, "IDS_STATUS_CONNECTTOPARTNER", L"", L"");
    ASSERT_EQ(m_endpoint->sent.size(), 1u);
    const BCommand& command = m_endpoint->sent[0].command;
    EXPECT_EQ(command.GetParamString(klhelper::statustext::kParamTextId).second,
              L"IDS_STATUS_CONNECTTOPARTNER");
    for (std::uint8_t number :
         {klhelper::statustext::kParamFirst, klhelper::statustext::kParamSecond})
    {
        SCOPED_TRACE(number);
        const klhelper::ByteArrayTuple text = command.GetParam(number);
        ASSERT_EQ(text.Length(), 2u);
        EXPECT_EQ(text.Data()[0], 0);
        EXPECT_EQ(text.Data()[1], 0);
    }

    klshared::PostStatusError("IDS_NO_CONNECTION_ERROR", L"Ä1", L"\U0001F600");
    const BCommand& second = m_endpoint->sent[1].command;
    EXPECT_EQ(second.GetParamString(klhelper::statustext::kParamFirst).second, L"Ä1");
    EXPECT_EQ(second.GetParamString(klhelper::statustext::kParamSecond).second, L"\U0001F600");
    // Two UTF-16 units for the character outside the basic plane, then the terminator.
    EXPECT_EQ(second.GetParam(klhelper::statustext::kParamSecond).Length(), 6u);
}

TEST(StatusMessagesWithoutEndpointTest, NothingIsSentAndNothingFails)
{
    klshared::SetSettingsIpcEndpoint(nullptr);
    EXPECT_NO_THROW(klshared::PostStatusInfo("IDS_STATUS_AUTHENTICATED", L"a", L"b"));
}

}  // namespace
