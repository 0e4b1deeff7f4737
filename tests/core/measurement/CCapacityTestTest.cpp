#include "core/measurement/CCapacityTest.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/wire/CommandTypes.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/RecordingBandwidthEstimator.h"

namespace klhelper
{
namespace
{

// 995 payload bytes plus 5 bytes of overhead: 1000 bytes per packet, so a
// train of ten carries 72,000 bits after its first packet and one of twenty
// 152,000.
constexpr std::uint32_t kCapacityPacketSize = 995;
constexpr std::uint32_t kCapacityOverhead = 5;

BandwidthTestHeader Probe(std::uint32_t position)
{
    BandwidthTestHeader header;
    header.testType = BandwidthTestCapacity;
    header.trainPosition = position;
    return header;
}

BandwidthTestHeader Answer(std::uint64_t elapsedMicroseconds)
{
    BandwidthTestHeader header;
    header.testType = BandwidthTestCapacity;
    header.isAnswer = true;
    header.elapsedMicroseconds = elapsedMicroseconds;
    return header;
}

class CCapacityTestTest : public ::testing::Test
{
protected:
    std::vector<std::uint32_t> SentTrainPositions()
    {
        std::vector<std::uint32_t> positions;
        for (const CCommand& packet : m_estimator.sent)
        {
            EXPECT_EQ(CMD_BANDWIDTH_TEST, packet.GetCommandType());
            EXPECT_EQ(kCapacityPacketSize, packet.GetLength());
            const auto header = ParseBandwidthTestPacket(packet);
            EXPECT_TRUE(header.has_value());
            if (header)
            {
                EXPECT_EQ(BandwidthTestCapacity, header->testType);
                EXPECT_FALSE(header->isAnswer);
                positions.push_back(header->trainPosition);
            }
        }
        return positions;
    }

    kltest::RecordingBandwidthEstimator m_estimator;
    CCapacityTest m_test{m_estimator, kCapacityPacketSize, kCapacityOverhead};
};

TEST_F(CCapacityTestTest, TrainIsTenPacketsInOneBatchUntilReliableThenTwenty)
{
    m_test.Start();
    EXPECT_EQ(std::vector<std::size_t>{10}, m_estimator.batches);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 2}), SentTrainPositions());

    m_test.AddSample(1000);
    m_estimator.sent.clear();
    m_test.Start();
    EXPECT_EQ((std::vector<std::size_t>{10, 20}), m_estimator.batches);
    std::vector<std::uint32_t> expected(20, 0);
    expected.front() = 1;
    expected.back() = 2;
    EXPECT_EQ(expected, SentTrainPositions());
}

TEST_F(CCapacityTestTest, PartnerAnswersTheLastPacketWithTheTrainsDuration)
{
    kltest::ManualMeasurementClock& clock = m_estimator.Clock();
    clock.SetMicroseconds(5000000);
    m_test.ProcessRequest(Probe(BandwidthTestHeader::kTrainFirst));
    for (int i = 0; i < 8; ++i)
    {
        clock.AdvanceMicroseconds(1000);
        m_test.ProcessRequest(Probe(BandwidthTestHeader::kTrainMiddle));
    }
    EXPECT_TRUE(m_estimator.sent.empty()) << "only the last packet is answered";

    clock.AdvanceMicroseconds(1234);
    m_test.ProcessRequest(Probe(BandwidthTestHeader::kTrainLast));
    ASSERT_EQ(1u, m_estimator.sent.size());
    const CCommand& answer = m_estimator.sent.front();
    EXPECT_EQ(CMD_BANDWIDTH_TEST, answer.GetCommandType());
    ASSERT_EQ(32u, answer.GetLength());
    const auto header = ParseBandwidthTestPacket(answer);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(BandwidthTestCapacity, header->testType);
    EXPECT_TRUE(header->isAnswer);
    EXPECT_EQ(0u, header->trainPosition);
    EXPECT_EQ(9234u, header->elapsedMicroseconds);
    EXPECT_TRUE(m_estimator.batches.empty());
}

TEST_F(CCapacityTestTest, AnswersBecomeSamplesInKilobitsPerSecond)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint64_t> elapsed;
        std::uint32_t value;
        std::int32_t reliability;
    };
    const Case cases[] = {
        {"ten packets in 9 ms", {9000}, 8000, 1},
        // Once reliable, an answer is taken as one of a 20-packet train.
        {"then twenty packets in 19 ms", {9000, 19000}, 8000, 1},
        {"truncated", {7000}, 10285, 1},
        {"no time gives no sample", {0}, 0, 0},
        {"one slow train among fast ones is dropped", {9000, 19000, 19000, 190000}, 8000, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::RecordingBandwidthEstimator estimator;
        CCapacityTest test(estimator, kCapacityPacketSize, kCapacityOverhead);
        for (const std::uint64_t elapsed : c.elapsed)
        {
            test.ProcessResponse(Answer(elapsed));
        }
        const BandwidthTestResult expected{BandwidthTestCapacity, c.value, c.reliability};
        EXPECT_EQ(expected, test.GetResult()) << "value " << test.GetResult().value;
        EXPECT_TRUE(estimator.sent.empty());
    }
}

TEST_F(CCapacityTestTest, SampleAboveThirtyTwoBitsIsCapped)
{
    // 32,768 bytes per packet in 1 us: 2,359,296,000 kbit/s for ten packets;
    // for twenty (the second answer) 4,980,736,000, more than 32 bits hold.
    kltest::RecordingBandwidthEstimator estimator;
    CCapacityTest test(estimator, 32768 - kCapacityOverhead, kCapacityOverhead);
    test.ProcessResponse(Answer(1));
    test.ProcessResponse(Answer(1));
    const std::uint64_t capped = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(2u, test.GetSampleCount());
    EXPECT_EQ((2359296000ull + capped) / 2, test.GetResult().value);
}

TEST(CCapacityTestContinueTest, LowCapacityFromTwoSamplesStopsTheTestWithOneLogLine)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint64_t> elapsed;
        bool continues;
    };
    const Case cases[] = {
        {"no result yet", {}, true},
        {"100 kbit/s from one sample", {720000}, true},
        {"100 kbit/s from two samples", {720000, 1520000}, false},
        {"128 kbit/s from two samples", {562500, 1187500}, true},
        {"127 kbit/s from two samples", {566929, 1196850}, false},
    };
    kltest::LogFileCapture log;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::RecordingBandwidthEstimator estimator;
        CCapacityTest test(estimator, kCapacityPacketSize, kCapacityOverhead);
        for (const std::uint64_t elapsed : c.elapsed)
        {
            test.ProcessResponse(Answer(elapsed));
        }
        EXPECT_EQ(c.continues, test.ShouldContinue()) << "value " << test.GetResult().value;
        const std::string line = "Aborting Capacity test, low capacity detected (" +
                                 std::to_string(test.GetResult().value) + " kbit/s).";
        EXPECT_EQ(c.continues ? 0u : 1u, log.CountContaining(line));
    }
}

}  // namespace
}  // namespace klhelper
