// The reporter's counts and reports as the master's keep-alive server
// receives them.
#include "network/statistics/ConnectionStatisticsReporter.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/master/MasterReportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/LogFileCapture.h"
#include "transport/sessions/keepalive/KeepAliveRecords.h"

namespace klnetwork
{
namespace reportertest
{

constexpr std::int32_t kReporterOwnID = 5200;

// The summaries and UDP reports that reached the master, in order.
std::vector<klhelper::BCommand> Reports(kltest::KeepAliveClientWorld& world)
{
    std::vector<klhelper::BCommand> reports;
    for (const auto& received : world.server->GetReceived())
    {
        if (received.command.GetCommandType() == klhelper::CMD_BUDDY)
        {
            const auto record = klasiolib::ReadBuddyPacket(received.command);
            if (record.GetParamUChar(klhelper::BCommand::kParamCommandClass).second ==
                    klhelper::masterreport::kClass &&
                (record.GetCommandType() == klhelper::masterreport::summary::kType ||
                 record.GetCommandType() == klhelper::masterreport::udpreport::kType))
            {
                reports.push_back(record);
            }
        }
    }
    return reports;
}

TEST(ConnectionStatisticsReporterTest, UdpReportsAreFollowedByASummaryFirstAndThenEveryFourth)
{
    kltest::KeepAliveClientWorld world(kReporterOwnID);
    world.MakeClient();
    world.master.Answer(world.ServerAnswer());
    CKeepAliveClientClient::SetInstance(world.client);
    world.client->Start();
    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));

    ConnectionStatisticsReporter reporter;
    reporter.SetSettings(world.settings);
    // Two sessions start and one ends.
    EXPECT_EQ(reporter.IncrementActiveSessions(), 1);
    EXPECT_EQ(reporter.IncrementActiveSessions(), 2);
    EXPECT_EQ(reporter.DecrementActiveSessions(), 1);
    EXPECT_EQ(world.settings->GetInt(L"ActiveSessionCount"), 1);

    for (std::uint32_t report = 1; report <= 9; ++report)
    {
        EXPECT_NE(reporter.SendUdpReport(1000 + report, L"", L"", 60 * report, L"UDP", L"UDP"), 0u);
    }
    std::vector<klhelper::BCommand> reports;
    ASSERT_TRUE(kltest::WaitForTransport(
        [&]
        {
            reports = Reports(world);
            return reports.size() == 12;
        }));
    std::vector<int> types;
    for (const auto& report : reports)
    {
        types.push_back(report.GetCommandType());
    }
    constexpr int kUdp = klhelper::masterreport::udpreport::kType;
    constexpr int kSummary = klhelper::masterreport::summary::kType;
    EXPECT_EQ(types, (std::vector<int>{kUdp, kSummary, kUdp, kUdp, kUdp, kUdp, kSummary, kUdp, kUdp,
                                       kUdp, kUdp, kSummary}));

    namespace udpreport = klhelper::masterreport::udpreport;
    const klhelper::BCommand& udp = reports[0];
    EXPECT_EQ(udp.GetParamUInt(udpreport::kConnectionNumber).second, 1001u);
    EXPECT_EQ(udp.GetParamString(udpreport::kText2).second, L"");
    EXPECT_EQ(udp.GetParamUInt(udpreport::kDuration).second, 60u);
    EXPECT_EQ(udp.GetParamString(udpreport::kText5).second, L"UDP");
    EXPECT_EQ(udp.GetParamString(udpreport::kText6).second, L"UDP");
    namespace fields = klhelper::masterreport::summary;
    const klhelper::BCommand& summary = reports[1];
    EXPECT_EQ(summary.GetParamUInt(fields::kOwnId).second,
              static_cast<std::uint32_t>(kReporterOwnID));
    EXPECT_EQ(summary.GetParamUInt(fields::kActiveSessions).second, 1u);
    EXPECT_EQ(summary.GetParamUInt(fields::kActiveKeepAlives).first, 4u);
    EXPECT_EQ(summary.GetParamUInt(fields::kTransferRate).first, 4u);

    CKeepAliveClientClient::SetInstance(nullptr);
}

TEST(ConnectionStatisticsReporterTest, WithoutSettingsNothingIsSentAndThatIsSaid)
{
    kltest::LogFileCapture log;
    ConnectionStatisticsReporter reporter;
    EXPECT_EQ(reporter.IncrementActiveSessions(), 1);
    EXPECT_EQ(reporter.SendSummary(), 0u);
    EXPECT_EQ(log.CountContaining("ConnectionStatisticsReporter: no settings"), 1u);
}

}  // namespace reportertest
}  // namespace klnetwork
