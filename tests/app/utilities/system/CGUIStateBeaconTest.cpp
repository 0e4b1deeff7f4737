#include "app/utilities/system/CGUIStateBeacon.h"

#include <gtest/gtest.h>

#include "app/utilities/BlockInformation.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"

namespace
{

struct Sent
{
    std::int32_t state;
    bool active;
    std::int32_t detail;
    bool operator==(const Sent& o) const
    {
        return state == o.state && active == o.active && detail == o.detail;
    }
};

// Records the commands in decoded form, after checking their shape.
struct Recorder
{
    std::vector<Sent> sent;
    klshared::CGUIStateBeaconCommon::Sender Sender()
    {
        return [this](const klhelper::BCommand& command)
        {
            EXPECT_EQ(command.GetCommandType(), klhelper::guistate::kType);
            EXPECT_EQ(command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second,
                      klhelper::guistate::kClass);
            const auto active = command.GetParamUChar(klhelper::guistate::kParamActive);
            EXPECT_EQ(active.first, 1u);
            EXPECT_EQ(command.GetParamInt(klhelper::guistate::kParamState).first, 4u);
            sent.push_back(Sent{command.GetParamInt(klhelper::guistate::kParamState).second,
                                active.second == 1,
                                command.GetParamInt(klhelper::guistate::kParamDetail).second});
        };
    }
};

TEST(CGUIStateBeaconTest, AnnouncesEachChangeAndEndsInactive)
{
    Recorder recorder;
    {
        klshared::CGUIStateBeaconCommon beacon(9, 5, true, recorder.Sender());
        beacon.SetActive(true);  // unchanged: nothing
        beacon.SetActive(false);
        beacon.SetActive(true);
    }
    EXPECT_EQ(recorder.sent,
              (std::vector<Sent>{{9, true, 5}, {9, false, 5}, {9, true, 5}, {9, false, 5}}));

    Recorder quiet;
    {
        klshared::CGUIStateBeaconCommon beacon(6, 0, false, quiet.Sender());
    }
    EXPECT_TRUE(quiet.sent.empty());
}

TEST(CGUIStateBeaconTest, TheLoginsBeaconGoesToTheInterfaceProcesses)
{
    {
        // Without an endpoint there is nobody to tell: nothing happens.
        klshared::CGUIStateBeaconCommon beacon(7, 0, true);
    }
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(1, 2);
    kltest::ScopedSessionEndpoint scope(endpoint);
    {
        klshared::CGUIStateBeaconCommon beacon(7, 0, true);
        beacon.SetActive(true);
    }
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t index = 0; index < sent.size(); ++index)
    {
        EXPECT_EQ(sent[index].mask, 2u);
        EXPECT_FALSE(sent[index].withCallback);
        EXPECT_EQ(sent[index].command.GetCommandType(), klhelper::guistate::kType);
        EXPECT_EQ(sent[index].command.GetParamUInt(klhelper::guistate::kParamState),
                  std::make_pair(4u, 7u));
        EXPECT_EQ(sent[index].command.GetParamUChar(klhelper::guistate::kParamActive).second,
                  index == 0 ? 1 : 0);
        EXPECT_EQ(sent[index].command.GetParamUInt(klhelper::guistate::kParamDetail),
                  std::make_pair(4u, 0u));
    }
}

TEST(CGUIStateBeaconTest, ConnectingDetailOfEachMode)
{
    kltest::LogFileCapture log;
    const std::pair<std::int32_t, std::int32_t> table[] = {{0, 0}, {1, 1}, {5, 2}, {6, 3},
                                                           {7, 4}, {8, 0}, {9, 5}, {10, 7}};
    for (const auto& [mode, detail] : table)
    {
        EXPECT_EQ(klclientbase::CGUIStateBeacon::GetSBPConnectingDetail(mode), detail) << mode;
    }
    EXPECT_EQ(log.CountContaining("not known"), 0u);
    EXPECT_EQ(klclientbase::CGUIStateBeacon::GetSBPConnectingDetail(2), 0);
    EXPECT_EQ(
        log.CountContaining("CGUIStateBeacon::GetSBPConnectingDetail: ConnectionMode 2 not known."),
        1u);
}

TEST(BlockInformationTest, StartsAtZeroAndBelongsToItsIdentifier)
{
    klclientbase::BlockInformation block(42);
    EXPECT_EQ(block.GetBlockedUntil(), 0u);
    EXPECT_EQ(block.GetBlockCount(), 0u);
    EXPECT_EQ(block.GetFailedAttempts(), 0);
    block.SetBlockedUntil(1000);
    block.SetBlockCount(2);
    block.SetFailedAttempts(-1);
    EXPECT_EQ(block.GetBlockedUntil(), 1000u);
    EXPECT_EQ(block.GetBlockCount(), 2u);
    EXPECT_EQ(block.GetFailedAttempts(), -1);
    EXPECT_TRUE(block.IsFor(42));
    EXPECT_FALSE(block.IsFor(43));
}

}  // namespace
