#include "core/measurement/CRoundTripTimeTest.h"

#include <optional>

#include "core/measurement/CBandwidthEstimator.h"

namespace klhelper
{

CRoundTripTimeTest::CRoundTripTimeTest(CBandwidthEstimator& estimator)
    : CMedianFilteredResultsTest(estimator), m_sentProbes(kProbeHistory)
{
}

CRoundTripTimeTest::~CRoundTripTimeTest() = default;

void CRoundTripTimeTest::Start()
{
    BandwidthTestHeader probe;
    probe.testType = BandwidthTestRoundTripTime;
    {
        std::lock_guard<std::mutex> lock(m_probeMutex);
        probe.sequenceNumber = ++m_sequenceCounter;
        m_sentProbes.push_back({probe.sequenceNumber, GetEstimator().GetClock().NowMicroseconds()});
    }
    GetEstimator().SendTestPacket(MakeBandwidthTestPacket(probe));
}

void CRoundTripTimeTest::ProcessRequest(const BandwidthTestHeader& request)
{
    BandwidthTestHeader answer;
    answer.testType = BandwidthTestRoundTripTime;
    answer.isAnswer = true;
    answer.sequenceNumber = request.sequenceNumber;
    GetEstimator().SendTestPacket(MakeBandwidthTestPacket(answer));
}

void CRoundTripTimeTest::ProcessResponse(const BandwidthTestHeader& response)
{
    const std::int64_t arrival = GetEstimator().GetClock().NowMicroseconds();
    std::optional<std::int64_t> sendTime;
    {
        std::lock_guard<std::mutex> lock(m_probeMutex);
        for (const SentProbe& probe : m_sentProbes)
        {
            if (probe.sequenceNumber == response.sequenceNumber)
            {
                sendTime = probe.sendTime;
                break;
            }
        }
    }
    if (sendTime)
    {
        AddSample(static_cast<std::uint32_t>(arrival - *sendTime));
    }
}

}  // namespace klhelper
