#include "core/measurement/CBandwidthEstimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/measurement/CCapacityTest.h"
#include "core/measurement/CRoundTripTimeTest.h"
#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/RecordingBandwidthEstimator.h"

namespace klhelper
{
namespace
{

using Jitter = kltest::ManualMeasurementClock::Jitter;

// 1000 bytes per capacity packet: a ten-packet train carries 72,000 bits
// after its first packet.
constexpr std::uint32_t kPacketSize = 995;
constexpr std::uint32_t kOverhead = 5;

void AddBothTests(CBandwidthEstimator& estimator)
{
    estimator.AddTest(std::make_unique<CCapacityTest>(estimator, kPacketSize, kOverhead));
    estimator.AddTest(std::make_unique<CRoundTripTimeTest>(estimator));
}

CCommand AnswerPacket(std::uint16_t testType, std::uint32_t sequenceNumber,
                      std::uint64_t elapsedMicroseconds)
{
    BandwidthTestHeader header;
    header.testType = testType;
    header.isAnswer = true;
    header.sequenceNumber = sequenceNumber;
    header.elapsedMicroseconds = elapsedMicroseconds;
    return MakeBandwidthTestPacket(header);
}

std::vector<BandwidthTestHeader> Headers(const std::vector<CCommand>& packets)
{
    std::vector<BandwidthTestHeader> headers;
    for (const CCommand& packet : packets)
    {
        const auto header = ParseBandwidthTestPacket(packet);
        EXPECT_TRUE(header.has_value());
        if (header)
        {
            headers.push_back(*header);
        }
    }
    return headers;
}

class CBandwidthEstimatorTest : public ::testing::Test
{
protected:
    CBandwidthEstimatorTest() { AddBothTests(m_estimator); }

    kltest::ManualMeasurementClock& Clock() { return m_estimator.Clock(); }

    CMedianFilteredResultsTest& Filtered(std::int32_t testType)
    {
        return dynamic_cast<CMedianFilteredResultsTest&>(*m_estimator.GetTest(testType));
    }

    // Starts the tests and runs both at once, so that nothing is scheduled.
    void StartAndRunBoth()
    {
        m_estimator.StartTests();
        m_estimator.RunDueTest();
        m_estimator.RunDueTest();
        ASSERT_EQ(-1, m_estimator.GetTimeUntilNextTest());
    }

    kltest::RecordingBandwidthEstimator m_estimator;
};

TEST_F(CBandwidthEstimatorTest, TestsAreFoundByTypeAndUnknownTypesThrow)
{
    EXPECT_EQ(BandwidthTestCapacity, m_estimator.GetTest(1)->GetTestType());
    EXPECT_EQ(BandwidthTestRoundTripTime, m_estimator.GetTest(2)->GetTestType());
    try
    {
        m_estimator.GetTest(3);
        FAIL() << "no exception";
    }
    catch (const CBandwidthEstimatorException& exception)
    {
        EXPECT_STREQ("test not found", exception.what());
    }

    // A second test of a registered type does not replace the first.
    IBandwidthTest* first = m_estimator.GetTest(2);
    m_estimator.AddTest(std::make_unique<CRoundTripTimeTest>(m_estimator));
    EXPECT_EQ(first, m_estimator.GetTest(2));
}

TEST_F(CBandwidthEstimatorTest, MalformedPacketsAreIgnored)
{
    std::vector<std::uint8_t> answer(32, 0);
    answer[0] = 32;
    answer[2] = 2;
    answer[4] = 1;
    answer[12] = 1;
    const std::vector<std::uint8_t> shortAnswer(answer.begin(), answer.end() - 1);
    std::vector<std::uint8_t> smallHeader = answer;
    smallHeader[0] = 16;
    std::vector<std::uint8_t> largeHeader = answer;
    largeHeader[0] = 33;

    kltest::LogFileCapture log;
    for (const auto& payload : {shortAnswer, smallHeader, largeHeader})
    {
        const CCommand packet(CMD_BANDWIDTH_TEST, payload.data(),
                              static_cast<std::uint32_t>(payload.size()));
        EXPECT_FALSE(m_estimator.ProcessTestPacket(packet));
    }
    EXPECT_FALSE(m_estimator.ProcessTestPacket(CCommand(CMD_BANDWIDTH_TEST)));
    EXPECT_TRUE(m_estimator.reports.empty());
    EXPECT_TRUE(m_estimator.sent.empty());
    EXPECT_EQ(0u, log.CountContaining("CBandwidthEstimator"));
}

TEST_F(CBandwidthEstimatorTest, UnknownTestTypeLogsOneLineAndAnswersTheFlag)
{
    kltest::LogFileCapture log;
    BandwidthTestHeader probe;
    probe.testType = 3;
    EXPECT_FALSE(m_estimator.ProcessTestPacket(MakeBandwidthTestPacket(probe)));
    EXPECT_TRUE(m_estimator.ProcessTestPacket(AnswerPacket(3, 0, 0)));
    EXPECT_EQ(2u, log.CountContaining("CBandwidthEstimator::ProcessTestPacket: "));
    EXPECT_EQ(2u, log.CountContaining("test not found"));
    EXPECT_TRUE(m_estimator.reports.empty());
    EXPECT_TRUE(m_estimator.sent.empty());
}

TEST_F(CBandwidthEstimatorTest, PartnersProbeIsAnsweredWithoutReportOrStart)
{
    BandwidthTestHeader probe;
    probe.testType = BandwidthTestRoundTripTime;
    probe.sequenceNumber = 9;
    EXPECT_FALSE(m_estimator.ProcessTestPacket(MakeBandwidthTestPacket(probe)));
    const auto sent = Headers(m_estimator.sent);
    ASSERT_EQ(1u, sent.size());
    EXPECT_TRUE(sent[0].isAnswer);
    EXPECT_EQ(9u, sent[0].sequenceNumber);
    EXPECT_TRUE(m_estimator.reports.empty());
    EXPECT_FALSE(m_estimator.IsStarted());
}

TEST_F(CBandwidthEstimatorTest, StartRunsEveryTestAtOnceAndStopEmptiesTheSchedule)
{
    EXPECT_FALSE(m_estimator.IsStarted());
    EXPECT_FALSE(m_estimator.HasDueTest());
    EXPECT_EQ(-1, m_estimator.GetTimeUntilNextTest());
    m_estimator.RunDueTest();
    EXPECT_TRUE(m_estimator.sent.empty());

    m_estimator.StartTests();
    EXPECT_TRUE(m_estimator.IsStarted());
    EXPECT_TRUE(m_estimator.HasDueTest());
    EXPECT_EQ(0, m_estimator.GetTimeUntilNextTest());
    // Jitter up to a fifth of each fresh test's interval.
    using Range = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ((std::vector<Range>{{0, 1000}, {0, 400}}), Clock().RandomRanges());

    m_estimator.RunDueTest();
    m_estimator.RunDueTest();
    EXPECT_FALSE(m_estimator.HasDueTest());
    EXPECT_EQ(-1, m_estimator.GetTimeUntilNextTest());
    EXPECT_EQ(std::vector<std::size_t>{10}, m_estimator.batches);
    EXPECT_EQ(11u, m_estimator.sent.size()) << "a capacity train and a round-trip probe";
    m_estimator.RunDueTest();
    EXPECT_EQ(11u, m_estimator.sent.size());

    m_estimator.StartTests();
    m_estimator.StopTests();
    EXPECT_FALSE(m_estimator.IsStarted());
    EXPECT_FALSE(m_estimator.HasDueTest());
    EXPECT_EQ(-1, m_estimator.GetTimeUntilNextTest());
}

TEST_F(CBandwidthEstimatorTest, EarliestDueTestRunsFirstAcrossTheClocksWrap)
{
    // Round trip due at 0xffffff90, capacity at 0x1e8 after the wrap.
    Clock().SetMilliseconds(0xfffffe00u);
    Clock().SetJitter(Jitter::Highest);
    m_estimator.StartTests();
    EXPECT_FALSE(m_estimator.HasDueTest());
    EXPECT_EQ(400, m_estimator.GetTimeUntilNextTest());

    Clock().AdvanceMilliseconds(399);
    EXPECT_FALSE(m_estimator.HasDueTest());
    EXPECT_EQ(1, m_estimator.GetTimeUntilNextTest());
    m_estimator.RunDueTest();
    EXPECT_TRUE(m_estimator.sent.empty()) << "ran before its time";

    Clock().AdvanceMilliseconds(1);
    ASSERT_TRUE(m_estimator.HasDueTest());
    m_estimator.RunDueTest();
    auto sent = Headers(m_estimator.TakeSent());
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(BandwidthTestRoundTripTime, sent[0].testType);

    EXPECT_EQ(600, m_estimator.GetTimeUntilNextTest());
    Clock().AdvanceMilliseconds(700);  // past the wrap and overdue
    EXPECT_EQ(0, m_estimator.GetTimeUntilNextTest());
    ASSERT_TRUE(m_estimator.HasDueTest());
    m_estimator.RunDueTest();
    sent = Headers(m_estimator.TakeSent());
    ASSERT_EQ(10u, sent.size());
    EXPECT_EQ(BandwidthTestCapacity, sent[0].testType);
}

TEST_F(CBandwidthEstimatorTest, AnswerReportsTheResultAndRetestsAfterTheScaledInterval)
{
    struct Case
    {
        const char* name;
        std::int32_t testType;
        std::size_t earlierSamples;
        BandwidthTestResult reported;
        std::uint32_t span;
        std::uint32_t maxJitter;
    };
    // Capacity answers give 8,000 kbit/s (a train of ten in 9 ms, of twenty
    // in 19 ms once reliable); round-trip answers come after 2.5 ms.
    const Case cases[] = {
        {"capacity, reliability 1", 1, 0, {1, 8000, 1}, 5000, 1000},
        {"capacity, reliability 2", 1, 2, {1, 8000, 2}, 60000, 12000},
        {"capacity, reliability 3", 1, 5, {1, 8000, 3}, 300000, 60000},
        {"round trip, reliability 1", 2, 0, {2, 2500, 1}, 2000, 400},
        {"round trip, reliability 2", 2, 4, {2, 2500, 2}, 24000, 4800},
        {"round trip, reliability 3", 2, 15, {2, 2500, 3}, 120000, 24000},
    };
    for (const Case& c : cases)
    {
        for (const Jitter jitter : {Jitter::Lowest, Jitter::Highest})
        {
            SCOPED_TRACE(std::string(c.name) +
                         (jitter == Jitter::Lowest ? ", no jitter" : ", most jitter"));
            kltest::RecordingBandwidthEstimator estimator;
            AddBothTests(estimator);
            auto& test = dynamic_cast<CMedianFilteredResultsTest&>(*estimator.GetTest(c.testType));
            for (std::size_t i = 0; i < c.earlierSamples; ++i)
            {
                test.AddSample(c.reported.value);
            }
            estimator.StartTests();
            estimator.RunDueTest();
            estimator.RunDueTest();
            estimator.Clock().SetJitter(jitter);
            estimator.Clock().AdvanceMicroseconds(2500);

            const std::uint64_t trainTime = c.earlierSamples == 0 ? 9000 : 19000;
            const CCommand answer =
                c.testType == 1 ? AnswerPacket(1, 0, trainTime) : AnswerPacket(2, 1, 0);
            EXPECT_TRUE(estimator.ProcessTestPacket(answer));
            ASSERT_EQ(1u, estimator.reports.size());
            EXPECT_EQ(c.reported, estimator.reports[0])
                << "value " << estimator.reports[0].value << " reliability "
                << estimator.reports[0].reliability;

            const std::pair<std::uint32_t, std::uint32_t> range{0, c.maxJitter};
            EXPECT_EQ(range, estimator.Clock().RandomRanges().back());
            const std::uint32_t wait = c.span + (jitter == Jitter::Highest ? c.maxJitter : 0);
            EXPECT_EQ(static_cast<std::int32_t>(wait), estimator.GetTimeUntilNextTest());
            estimator.Clock().AdvanceMilliseconds(wait - 1);
            EXPECT_FALSE(estimator.HasDueTest());
            estimator.Clock().AdvanceMilliseconds(1);
            EXPECT_TRUE(estimator.HasDueTest());
        }
    }
}

TEST_F(CBandwidthEstimatorTest, LowCapacityEndsTheCapacityTest)
{
    kltest::LogFileCapture log;
    StartAndRunBoth();
    Filtered(1).AddSample(100);
    // Reliable already, so a train of twenty: 152,000 bits in 1.52 s, 100
    // kbit/s for the second sample.
    EXPECT_TRUE(m_estimator.ProcessTestPacket(AnswerPacket(1, 0, 1520000)));
    ASSERT_EQ(1u, m_estimator.reports.size());
    EXPECT_EQ((BandwidthTestResult{1, 100, 1}), m_estimator.reports[0]);
    EXPECT_EQ(-1, m_estimator.GetTimeUntilNextTest()) << "capacity test scheduled again";
    EXPECT_EQ(1u,
              log.CountContaining("Aborting Capacity test, low capacity detected (100 kbit/s)."));

    m_estimator.TakeSent();
    m_estimator.StartTests();
    m_estimator.RunDueTest();
    m_estimator.RunDueTest();
    const auto sent = Headers(m_estimator.sent);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(BandwidthTestRoundTripTime, sent[0].testType);
}

TEST_F(CBandwidthEstimatorTest, ScheduleHoldsOneRunPerTestAndNoneWhileStopped)
{
    StartAndRunBoth();
    // The same answer twice (a duplicate on the way) schedules one run.
    EXPECT_TRUE(m_estimator.ProcessTestPacket(AnswerPacket(2, 1, 0)));
    EXPECT_TRUE(m_estimator.ProcessTestPacket(AnswerPacket(2, 1, 0)));
    EXPECT_EQ(2u, m_estimator.reports.size());
    m_estimator.TakeSent();
    Clock().AdvanceMilliseconds(10000);
    m_estimator.RunDueTest();
    m_estimator.RunDueTest();
    EXPECT_EQ(1u, m_estimator.sent.size());

    // An answer arriving after StopTests is reported but runs nothing later,
    // and a new start does not run the test twice.
    m_estimator.StopTests();
    EXPECT_TRUE(m_estimator.ProcessTestPacket(AnswerPacket(2, 2, 0)));
    EXPECT_EQ(3u, m_estimator.reports.size());
    EXPECT_EQ(-1, m_estimator.GetTimeUntilNextTest());
    m_estimator.TakeSent();
    m_estimator.StartTests();
    Clock().AdvanceMilliseconds(400000);
    for (int i = 0; i < 4; ++i)
    {
        m_estimator.RunDueTest();
    }
    EXPECT_EQ(11u, m_estimator.sent.size()) << "one train and one probe";
}

// Two estimators on one clock, joined by a scripted link: each packet takes
// `oneWayDelay` to arrive, and the packets of a train arrive `spacing` apart.
TEST(CBandwidthEstimatorPairTest, ScriptedArrivalTimesGiveRoundTripAndCapacity)
{
    struct Case
    {
        const char* name;
        std::int64_t oneWayDelay;
        std::int64_t spacing;
        std::uint32_t roundTrip;
        std::uint32_t capacity;
    };
    const Case cases[] = {
        {"slow link", 30000, 1000, 60000, 8000},
        {"fast link", 5000, 100, 10000, 80000},
        {"very slow link", 200000, 80000, 400000, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto clock = std::make_shared<kltest::ManualMeasurementClock>();
        clock->SetJitter(Jitter::Highest);  // round trip due after 400 ms, capacity after 1 s
        kltest::RecordingBandwidthEstimator local(clock);
        kltest::RecordingBandwidthEstimator partner(clock);
        AddBothTests(local);
        AddBothTests(partner);

        const auto deliver = [&](kltest::RecordingBandwidthEstimator& from,
                                 kltest::RecordingBandwidthEstimator& to, bool expectAnswers)
        {
            clock->AdvanceMicroseconds(c.oneWayDelay);
            bool firstPacket = true;
            for (const CCommand& packet : from.TakeSent())
            {
                if (!firstPacket)
                {
                    clock->AdvanceMicroseconds(c.spacing);
                }
                firstPacket = false;
                EXPECT_EQ(expectAnswers, to.ProcessTestPacket(packet));
            }
        };

        local.StartTests();
        clock->AdvanceMilliseconds(400);
        local.RunDueTest();
        deliver(local, partner, false);
        deliver(partner, local, true);
        ASSERT_EQ(1u, local.reports.size());
        EXPECT_EQ((BandwidthTestResult{2, c.roundTrip, 1}), local.reports.back());

        clock->AdvanceMilliseconds(600);
        local.RunDueTest();
        ASSERT_EQ(std::vector<std::size_t>{10}, local.batches);
        deliver(local, partner, false);
        deliver(partner, local, true);
        ASSERT_EQ(2u, local.reports.size());
        EXPECT_EQ((BandwidthTestResult{1, c.capacity, 1}), local.reports.back());
        EXPECT_TRUE(partner.reports.empty());
    }
}

}  // namespace
}  // namespace klhelper
