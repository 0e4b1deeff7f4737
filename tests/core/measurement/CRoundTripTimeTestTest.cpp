/*
 * Drives the round trip measurement against a recording estimator and a hand-moved clock. Start
 * puts a numbered probe into the estimator's sent list, the tests parse it back, move the clock,
 * and hand in an answer with the same number. The time between the two becomes a sample, which is
 * read through GetResult and GetSampleCount.
 */
#include "core/measurement/CRoundTripTimeTest.h"

#include <gtest/gtest.h>

#include "core/wire/CommandTypes.h"
#include "tests/support/RecordingBandwidthEstimator.h"

namespace klhelper
{
namespace
{

BandwidthTestHeader AnswerTo(std::uint32_t sequenceNumber)
{
    BandwidthTestHeader header;
    header.testType = BandwidthTestRoundTripTime;
    header.isAnswer = true;
    header.sequenceNumber = sequenceNumber;
    return header;
}

// Uses EXPECT rather than ASSERT because ASSERT cannot leave a function that returns a value. A
// packet that does not parse therefore yields a default header and the test goes on with a
// recorded failure.
BandwidthTestHeader HeaderOf(const CCommand& packet)
{
    EXPECT_EQ(CMD_BANDWIDTH_TEST, packet.GetCommandType());
    EXPECT_EQ(32u, packet.GetLength());
    const auto header = ParseBandwidthTestPacket(packet);
    EXPECT_TRUE(header.has_value());
    return header.value_or(BandwidthTestHeader());
}

class CRoundTripTimeTestTest : public ::testing::Test
{
protected:
    // Sends one probe and answers its sequence number.
    std::uint32_t SendProbe()
    {
        // Clearing first makes front() the probe just sent, whatever earlier calls recorded.
        m_estimator.sent.clear();
        m_test.Start();
        EXPECT_EQ(1u, m_estimator.sent.size());
        const BandwidthTestHeader probe = HeaderOf(m_estimator.sent.front());
        EXPECT_EQ(BandwidthTestRoundTripTime, probe.testType);
        EXPECT_FALSE(probe.isAnswer);
        return probe.sequenceNumber;
    }

    // Must stay declared before m_test, whose initialiser takes it; members are constructed in
    // declaration order.
    kltest::RecordingBandwidthEstimator m_estimator;
    CRoundTripTimeTest m_test{m_estimator};
};

TEST_F(CRoundTripTimeTestTest, ProbesAreNumberedFromOne)
{
    EXPECT_EQ(1u, SendProbe());
    EXPECT_EQ(2u, SendProbe());
    EXPECT_EQ(3u, SendProbe());
}

TEST_F(CRoundTripTimeTestTest, PartnerAnswersEveryProbeWithItsNumber)
{
    BandwidthTestHeader probe;
    probe.testType = BandwidthTestRoundTripTime;
    probe.sequenceNumber = 0xdeadbeef;
    m_test.ProcessRequest(probe);
    m_test.ProcessRequest(probe);
    ASSERT_EQ(2u, m_estimator.sent.size());
    const BandwidthTestHeader answer = HeaderOf(m_estimator.sent.back());
    EXPECT_EQ(BandwidthTestRoundTripTime, answer.testType);
    EXPECT_TRUE(answer.isAnswer);
    EXPECT_EQ(0xdeadbeefu, answer.sequenceNumber);
    // Answering a partner's probe measures nothing on this side, so no sample may appear.
    EXPECT_EQ(0u, m_test.GetSampleCount());
}

TEST_F(CRoundTripTimeTestTest, AnswerTimeSinceItsProbeIsTheSample)
{
    kltest::ManualMeasurementClock& clock = m_estimator.Clock();
    const std::uint32_t first = SendProbe();
    clock.AdvanceMicroseconds(10000);
    const std::uint32_t second = SendProbe();
    clock.AdvanceMicroseconds(2500);

    // The answers arrive in reverse order, so each must be matched by number and not by age. The
    // second probe took 2,500 us; the first took 10,000 + 2,500 + 500 = 13,000 us, and the mean is
    // 7,750.
    m_test.ProcessResponse(AnswerTo(second));
    EXPECT_EQ((BandwidthTestResult{BandwidthTestRoundTripTime, 2500, 1}), m_test.GetResult());
    clock.AdvanceMicroseconds(500);
    m_test.ProcessResponse(AnswerTo(first));  // 13,000 us after it left
    EXPECT_EQ((BandwidthTestResult{BandwidthTestRoundTripTime, (2500 + 13000) / 2, 1}),
              m_test.GetResult());

    m_test.ProcessResponse(AnswerTo(77));
    EXPECT_EQ(2u, m_test.GetSampleCount()) << "an unknown number adds no sample";
}

TEST_F(CRoundTripTimeTestTest, ProbeOlderThanTheLastTwentyIsForgotten)
{
    // Twenty-one probes push number 1 out of the twenty remembered, while number 2 is now the
    // oldest still known. The clock stands still meanwhile, so its answer measures exactly 300 us.
    for (int i = 0; i < 21; ++i)
    {
        SendProbe();
    }
    m_estimator.Clock().AdvanceMicroseconds(300);
    m_test.ProcessResponse(AnswerTo(1));
    EXPECT_EQ(0u, m_test.GetSampleCount());
    m_test.ProcessResponse(AnswerTo(2));
    EXPECT_EQ(1u, m_test.GetSampleCount());
    EXPECT_EQ(300u, m_test.GetResult().value);
}

}  // namespace
}  // namespace klhelper
