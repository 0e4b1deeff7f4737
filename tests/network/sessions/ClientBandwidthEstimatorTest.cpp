// The session side of the bandwidth figures: the end-to-end combination,
// which carrier reports, what the statistics keep, and the router's lists.
#include "network/sessions/members/CClientBandwidthEstimator.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/members/BandwidthTest.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/transport/StandInCarrier.h"
#include "tests/transport/SessionTestSupport.h"

namespace klnetwork
{
namespace bandwidthtest
{

using klhelper::BandwidthTestResult;
using klhelper::ClientBandwidthResult;
using Results = CClientBandwidthEstimator::Results;
namespace bandwidthreport = klhelper::bandwidthreport;

constexpr std::uint32_t kOwnEndpoint = 4000;
constexpr std::uint32_t kPartner = 5000;

BandwidthTestResult Own(std::int32_t kind, std::uint32_t value, std::int32_t reliability)
{
    BandwidthTestResult result;
    result.testType = kind;
    result.value = value;
    result.reliability = reliability;
    return result;
}

TEST(ClientBandwidthEstimatorTest, TheCombinationIsEndToEndAndSkipsThisSide)
{
    const Results router = {{kOwnEndpoint, 1, 100, 3},
                            {kPartner, 1, 800, 2},
                            {kPartner + 1, 1, 300, 4},
                            {kPartner + 2, 1, 0xFFFFFFF0u, 1}};
    const struct
    {
        const char* name;
        std::uint32_t kind;
        BandwidthTestResult own;
        Results expected;
    } cases[] = {
        {"capacity: the smaller value and reliability",
         1,
         Own(1, 500, 3),
         {{kPartner, 1, 500, 2}, {kPartner + 1, 1, 300, 3}, {kPartner + 2, 1, 500, 1}}},
        {"round trip: the sum, 32 bits",
         2,
         Own(2, 0x20, 3),
         {{kPartner, 1, 832, 2}, {kPartner + 1, 1, 332, 3}, {kPartner + 2, 1, 0x10, 1}}},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(CClientBandwidthEstimator::Combine(entry.kind, entry.own, router, kOwnEndpoint),
                  entry.expected);
    }
    // Only this side's own record: nothing to report.
    EXPECT_TRUE(
        CClientBandwidthEstimator::Combine(1, Own(1, 500, 3), {router[0]}, kOwnEndpoint).empty());
}

// A session record over a real transport session whose current carrier is
// its TCP carrier (slot 1), with what it sends to the interface recorded.
struct EstimatorWorld
{
    EstimatorWorld()
    {
        session = KLSessionInformationManager::GetInstance().CreateSession(0);
        session->osSession = 7201;
        session->partnerID = kPartner;
        session->setup->localEndpoint = kOwnEndpoint;
        session->setup->remoteSession = pair.clientSession;
    }
    std::vector<klhelper::BCommand> Reports() const
    {
        std::vector<klhelper::BCommand> reports;
        for (const auto& sent :
             environment.SentOfType(bandwidthreport::kClass, bandwidthreport::kType))
        {
            reports.push_back(sent.command);
        }
        return reports;
    }
    std::unique_ptr<klhelper::CBandwidthEstimator> EstimatorOn(
        const std::shared_ptr<klasiolib::Carrier>& carrier)
    {
        return CClientBandwidthEstimator::Create(carrier, 1200, 40, session);
    }

    kltest::TransportEnvironment transport;
    kltest::SessionEnvironmentDouble environment;
    kltest::SwitchingPair pair;
    std::shared_ptr<KLSessionInformation> session;
};

TEST(ClientBandwidthEstimatorTest, OnlyTheCurrentCarrierReportsAndTheStatisticsKeepTheExtremes)
{
    EstimatorWorld world;
    ASSERT_TRUE(world.pair.clientSession);
    const auto tcp = world.pair.clientSession->GetCarrier(1);
    ASSERT_TRUE(tcp);
    auto current = world.EstimatorOn(tcp);
    auto& estimator = static_cast<CClientBandwidthEstimator&>(*current);

    estimator.StoreRouterResults(1, {{kPartner, 1, 800, 3}, {kPartner + 1, 1, 300, 3}});
    estimator.StoreRouterResults(2, {{kPartner, 2, 7000, 3}, {kPartner + 1, 2, 9000, 3}});
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    estimator.ReportResult(Own(1, 500, 2));
    estimator.ReportResult(Own(2, 1000, 2));
    const auto reports = world.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].GetParamUInt(klhelper::ipclink::ParamSessionId).second,
              world.session->sessionID);
    EXPECT_EQ(reports[0].GetParamUInt(bandwidthreport::kKind).second,
              static_cast<std::uint32_t>(klhelper::BandwidthTestCapacity));
    EXPECT_EQ(klhelper::ReadClientBandwidthResults(reports[0], bandwidthreport::kResults),
              (Results{{kPartner, 1, 500, 2}, {kPartner + 1, 1, 300, 2}}));
    EXPECT_EQ(reports[1].GetParamUInt(bandwidthreport::kKind).second,
              static_cast<std::uint32_t>(klhelper::BandwidthTestRoundTripTime));
    EXPECT_EQ(klhelper::ReadClientBandwidthResults(reports[1], bandwidthreport::kResults),
              (Results{{kPartner, 2, 8000, 2}, {kPartner + 1, 2, 10000, 2}}));
    EXPECT_EQ(world.session->setup->bandwidthTest->GetCapacity(), 300);
    EXPECT_EQ(world.session->setup->bandwidthTest->GetRoundTripTime(), 10000u);
    // A first figure logs at level 70; a changed reliability at 100.
    EXPECT_EQ(log.CountContaining(
                  "Estimated Bandwidth Capacity to Router: 500 kbit/s, Reliability: 2, Carrier: 1"),
              1u);
    kltest::LogFileCapture info(klhelper::LogLevelInfo);
    estimator.ReportResult(Own(1, 500, 3));
    EXPECT_EQ(info.CountContaining(
                  "Estimated Bandwidth Capacity to Router: 500 kbit/s, Reliability: 3, Carrier: 1"),
              1u);

    // A direct carrier that is not the current one logs and keeps its
    // figure but reports nothing; asked, it reports the partner's figure
    // unchanged.
    const auto direct = kltest::StandInCarrier::Create(world.pair.clientSession,
                                                       klasiolib::CarrierType_UdpToPartner);
    auto other = world.EstimatorOn(direct);
    auto& udp = static_cast<CClientBandwidthEstimator&>(*other);
    udp.ReportResult(Own(1, 2000, 2));
    EXPECT_EQ(world.Reports().size(), 3u);
    udp.ReportResults(1);
    const auto all = world.Reports();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(klhelper::ReadClientBandwidthResults(all[3], bandwidthreport::kResults),
              (Results{{kPartner, 1, 2000, 2}}));
}

TEST(ClientBandwidthEstimatorTest, TheRoutersListsGoToTheDefaultCarriersEstimator)
{
    EstimatorWorld world;
    const auto tcp = world.pair.clientSession->GetCarrier(1);
    ASSERT_TRUE(tcp);
    BandwidthTest& test = *world.session->setup->bandwidthTest;

    // Without an estimator on the carrier the list is dropped.
    klhelper::BCommand results(BandwidthTest::kRouterResultsType, 8, nullptr);
    klhelper::WriteClientBandwidthResults(results, 100, {{kPartner, 1, 800, 3}});
    test.Received_RouterBandwidthResults(results);
    EXPECT_TRUE(world.Reports().empty());

    // A list that cannot be read is logged and drops the command.
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    klhelper::BCommand broken(BandwidthTest::kRouterResultsType, 8, nullptr);
    const std::uint8_t bytes[] = {16, 0, 0, 0, 1, 2};
    broken.AddParam(100, bytes, sizeof(bytes));
    test.Received_RouterBandwidthResults(broken);
    EXPECT_EQ(log.CountContaining("BandwidthTest::Received_RouterBandwidthResults exception when "
                                  "parsing results:"),
              1u);

    // With the estimator the carrier makes, the list is kept (and logged);
    // without an own figure there is nothing to report yet.
    const std::weak_ptr<KLSessionInformation> weakSession = world.session;
    tcp->StartBandwidthEstimation(
        [weakSession](const std::shared_ptr<klasiolib::Carrier>& carrier, std::uint32_t size,
                      std::uint32_t overhead)
        { return CClientBandwidthEstimator::Create(carrier, size, overhead, weakSession.lock()); });
    ASSERT_TRUE(kltest::WaitForTransport([&] { return tcp->GetBandwidthEstimator() != nullptr; }));
    test.Received_RouterBandwidthResults(results);
    EXPECT_EQ(log.CountContaining(
                  "Estimated Bandwidth Capacity to 5000: 800 kbit/s, Reliability: 3, Carrier: 1"),
              1u);
    EXPECT_TRUE(world.Reports().empty());
    tcp->StopBandwidthEstimation();
}

}  // namespace bandwidthtest
}  // namespace klnetwork
