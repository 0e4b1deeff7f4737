#include "transport/statistics/CAsioStatistics.h"

#include <gtest/gtest.h>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CIOService.h"
#include "core/master/MasterReportFields.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "tests/support/LogFileCapture.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/sessions/keepalive/CKeepAliveChannel.h"
#include "transport/statistics/RoutingMap.h"
#include "transport/statistics/UdpStatisticsCollector.h"

namespace klasiolib
{
namespace
{
using namespace std::chrono_literals;

TEST(CStatisticsBaseTest, LinkedGroupsCountEveryChangeOfTheirValue)
{
    CStatisticsBase table(4, 3, 0);
    table.SetLinks(0, 1, 2);
    table.IncrementValue(0);
    table.IncrementValue(0);
    table.DecrementValue(0);
    table.AddToValue(0, 10);
    table.SubtractFromValue(0, 4);
    EXPECT_EQ(7u, table.GetValue(0));
    EXPECT_EQ(12u, table.GetGroupTotal(1));
    EXPECT_EQ(5u, table.GetGroupTotal(2));
    // Adding 0 changes nothing, not even the linked group.
    table.AddToValue(0, 0);
    table.AddToGroup(1, 0);
    EXPECT_EQ(12u, table.GetGroupTotal(1));
    // Without links only the value moves; below 0 it wraps.
    EXPECT_EQ(0xFFFFFFFFFFFFFFFFu, table.DecrementValue(1));
    EXPECT_EQ(0u, table.GetGroupTotal(0) + table.GetGroupTotal(3));
}

TEST(CStatisticsBaseTest, AScopedAmountIsCountedBothWays)
{
    auto table = std::make_shared<CStatisticsBase>(2, 1, 0);
    table->SetLinks(0, 0, 1);
    {
        CStatisticsBaseScope scope(table, 0, 5);
        EXPECT_EQ(5u, table->GetValue(0));
    }
    EXPECT_EQ(0u, table->GetValue(0));
    EXPECT_EQ(5u, table->GetGroupTotal(0));
    EXPECT_EQ(5u, table->GetGroupTotal(1));
}

TEST(CAsioStatisticsTest, GaugesAndTheirLinkedEvents)
{
    CAsioStatistics statistics;
    statistics.Increment(CAsioStatistics::RoutingMapClients);
    statistics.Increment(CAsioStatistics::RoutingMapClients);
    statistics.Decrement(CAsioStatistics::RoutingMapClients);
    EXPECT_EQ(1u, statistics.GetValue(CAsioStatistics::RoutingMapClients));
    EXPECT_EQ(2u, statistics.GetTotal(CAsioStatistics::RMAddClient));
    EXPECT_EQ(1u, statistics.GetTotal(CAsioStatistics::RMRemoveClient));
    // No decrement link: only the gauge.
    statistics.Increment(CAsioStatistics::RoutingMapConcurrentReaders);
    statistics.Decrement(CAsioStatistics::RoutingMapConcurrentReaders);
    EXPECT_EQ(1u, statistics.GetTotal(CAsioStatistics::RMReadClient));
    EXPECT_EQ(0u, statistics.GetValue(CAsioStatistics::RoutingMapConcurrentReaders));
    statistics.Add(CAsioStatistics::Reconnects, 0);
    EXPECT_EQ(0u, statistics.GetTotal(CAsioStatistics::Reconnects));
    EXPECT_EQ(L"TransferRateI [B]", CAsioStatistics::EventName(0));
    EXPECT_EQ(L"Sent UDP packet", CAsioStatistics::EventName(40));
    EXPECT_EQ(L"RoutingSession MCS Process", CAsioStatistics::GaugeName(45));
}

TEST(CAsioStatisticsTest, RoutingMapLookupsFindNothingAndCountTheirReaders)
{
    kltest::TransportEnvironment environment;
    EXPECT_FALSE(RoutingMap::HasRoute(77, 1));
    EXPECT_TRUE(RoutingMap::GetRoutes(77).empty());
    EXPECT_EQ(2u, environment.Statistics().GetTotal(CAsioStatistics::RMReadClient));
    EXPECT_EQ(0u, environment.Statistics().GetValue(CAsioStatistics::RoutingMapConcurrentReaders));
}

TEST(UdpStatisticsCollectorTest, DumpsItsCountsOnceThePeriodPassed)
{
    kltest::LogFileCapture log{200};
    UdpStatisticsCollector collector;
    collector.SetConnectionID(9);
    collector.Add(UdpStatisticsCollector::DuplicatePacket, 2);
    collector.Add(UdpStatisticsCollector::BufferNotReturned, 1);
    EXPECT_FALSE(log.Contains("UDP statistics"));
    kltest::AdvanceTransportClock(30000ms);
    collector.Add(UdpStatisticsCollector::DuplicatePacket, 0);
    EXPECT_TRUE(log.WaitForLine("UdpConnection[9]: UDP statistics: dp=2 bnr=1 "));
    collector.Dump();
    EXPECT_TRUE(log.WaitForLine("UdpConnection[9]: UDP statistics: "));
}

// Keeps what the statistics report sends.
class RecordingChannel : public CKeepAliveChannel
{
public:
    void SendCmd(const klhelper::CCommand& command, bool) override { Keep({command}); }
    void SendCmds(const std::vector<klhelper::CCommand>& commands, bool) override
    {
        Keep(commands);
    }
    void SendCmd(klhelper::CCommand&& command, bool) override { Keep({command}); }
    void SendCmds(std::vector<klhelper::CCommand>&& commands, bool) override { Keep(commands); }

    std::size_t Reports() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports.size();
    }
    klhelper::BCommand LastReport() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const klhelper::CCommand& packet = m_reports.back().front();
        // Past the 24-byte header block of the piece.
        return klhelper::DeserializeBCommand(
            klhelper::ByteArrayTuple::Copy(packet.GetData() + 24, packet.GetLength() - 24));
    }

private:
    void Keep(const std::vector<klhelper::CCommand>& commands)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back(commands);
    }
    mutable std::mutex m_mutex;
    std::vector<std::vector<klhelper::CCommand>> m_reports;
};

TEST(CAsioStatisticsTest, ReportsGoOutAtOnceThenEveryThousandthEndOrAfterTwoMinutes)
{
    kltest::TransportEnvironment environment;
    auto channel = std::make_shared<RecordingChannel>();
    CKeepAliveChannel::Install(channel);
    auto statistics = std::make_shared<CAsioStatistics>();
    for (int i = 0; i < 1100; ++i)
    {
        statistics->Increment(CAsioStatistics::ActiveKeepAlives);
    }
    statistics->Increment(CAsioStatistics::RoutingSessionTypeMeeting);
    // The first report goes out at once.
    statistics->KeepAliveEnded();
    ASSERT_EQ(1u, channel->Reports());
    const klhelper::BCommand report = channel->LastReport();
    namespace summary = klhelper::masterreport::summary;
    EXPECT_EQ(summary::kType, report.GetCommandType());
    EXPECT_EQ(1099u, report.GetParamUInt(summary::kActiveKeepAlives).second);
    EXPECT_EQ(1u, report.GetParamUInt(summary::kMeetingSessions).second);
    EXPECT_EQ(8u, report.GetParam(summary::kTransferRate).length);
    // 999 more within 120 s send nothing; the 1000th after more than 9 s does.
    for (int i = 0; i < 998; ++i)
    {
        statistics->KeepAliveEnded();
    }
    EXPECT_EQ(1u, channel->Reports());
    kltest::AdvanceTransportClock(10000ms);
    statistics->KeepAliveEnded();
    EXPECT_EQ(1u, channel->Reports());
    statistics->KeepAliveEnded();
    EXPECT_EQ(2u, channel->Reports());
    // Two minutes later any end reports.
    kltest::AdvanceTransportClock(120000ms);
    statistics->KeepAliveEnded();
    EXPECT_EQ(3u, channel->Reports());
    // The last keep-alive's end reports at once.
    while (statistics->GetValue(CAsioStatistics::ActiveKeepAlives) > 1)
    {
        statistics->Decrement(CAsioStatistics::ActiveKeepAlives);
    }
    statistics->KeepAliveEnded();
    EXPECT_EQ(4u, channel->Reports());
    CKeepAliveChannel::Install(nullptr);
}

TEST(CAsioStatisticsTest, ConnectionsAndCarriersCountThemselves)
{
    kltest::TransportEnvironment environment;
    kltest::SessionRecorder serverRecorder;
    kltest::SessionRecorder clientRecorder;
    CAsioStatistics& statistics = environment.Statistics();
    auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                    serverRecorder.Factories());
    bool connected = false;
    auto client = kltest::ConnectSession(server->GetPort(), SessionType::SessionType_RoutingSession,
                                         clientRecorder, &connected);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return statistics.GetTotal(CAsioStatistics::IncomingConnects) == 1; }));
    // The accept server makes its next pending connection after counting.
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return statistics.GetValue(CAsioStatistics::ConnectionListSize) == 3; }));
    // Client, accepted and pending connection; their sessions and carriers.
    EXPECT_EQ(3u, statistics.GetValue(CAsioStatistics::ConnectionCount));
    EXPECT_EQ(3u, statistics.GetValue(CAsioStatistics::ConnectionPort5938));
    EXPECT_EQ(3u, statistics.GetValue(CAsioStatistics::ConnectionListSize));
    EXPECT_EQ(3u, statistics.GetValue(CAsioStatistics::RemoteSessionCount));
    EXPECT_EQ(3u, statistics.GetValue(CAsioStatistics::RemoteSessionTypeTcp));
    EXPECT_EQ(1u, statistics.GetValue(CAsioStatistics::RemoteSessionDirOutgoing));
    EXPECT_EQ(1u, statistics.GetValue(CAsioStatistics::RemoteSessionSessionTypeRoutingSession));
    client->GetRemoteSession()->SendCmd(kltest::NumberedPayloadCommand(120, 0, 100), nullptr,
                                        nullptr, CarrierType_Router);
    ASSERT_TRUE(
        kltest::WaitForTransport([&] { return serverRecorder.At(0)->CommandCount() == 1; }));
    EXPECT_EQ(124u, statistics.GetTotal(CAsioStatistics::TransferRateOccmd));
    EXPECT_EQ(124u, statistics.GetTotal(CAsioStatistics::TransferRateIccmd));
    EXPECT_EQ(124u, statistics.GetTotal(CAsioStatistics::TransferRateO));
    EXPECT_EQ(124u, statistics.GetTotal(CAsioStatistics::TransferRateI));
    client->GetRemoteSession()->EndSession(1);
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return statistics.GetTotal(CAsioStatistics::ConnectionGracefullyClosed) == 2; }));
}

}  // namespace
}  // namespace klasiolib
