#include "core/measurement/CCapacityTest.h"

#include <limits>
#include <vector>

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/measurement/CBandwidthEstimator.h"

namespace klhelper
{
namespace
{

constexpr std::uint32_t kLowCapacityLimit = 127;

}  // namespace

CCapacityTest::CCapacityTest(CBandwidthEstimator& estimator, std::uint32_t packetSize,
                             std::uint32_t overhead)
    : CMedianFilteredResultsTest(estimator), m_packetSize(packetSize), m_overhead(overhead)
{
}

CCapacityTest::~CCapacityTest() = default;

void CCapacityTest::Start()
{
    const std::uint32_t trainLength = HasReliableResult() ? kReliableTrainLength : kTrainLength;
    BandwidthTestHeader header;
    header.testType = BandwidthTestCapacity;

    std::vector<CCommand> train;
    train.reserve(trainLength);
    header.trainPosition = BandwidthTestHeader::kTrainFirst;
    train.push_back(MakeBandwidthTestPacket(header, m_packetSize));
    header.trainPosition = BandwidthTestHeader::kTrainMiddle;
    const CCommand middle = MakeBandwidthTestPacket(header, m_packetSize);
    for (std::uint32_t i = 0; i + 2 < trainLength; ++i)
    {
        train.push_back(middle);
    }
    header.trainPosition = BandwidthTestHeader::kTrainLast;
    train.push_back(MakeBandwidthTestPacket(header, m_packetSize));

    GetEstimator().SendTestPackets(train);
}

void CCapacityTest::ProcessRequest(const BandwidthTestHeader& request)
{
    if (request.trainPosition == BandwidthTestHeader::kTrainFirst)
    {
        m_firstArrival = GetEstimator().GetClock().NowMicroseconds();
    }
    else if (request.trainPosition == BandwidthTestHeader::kTrainLast)
    {
        const std::int64_t last = GetEstimator().GetClock().NowMicroseconds();
        m_lastArrival = last;

        BandwidthTestHeader answer;
        answer.testType = BandwidthTestCapacity;
        answer.isAnswer = true;
        answer.elapsedMicroseconds = static_cast<std::uint64_t>(last - m_firstArrival.load());
        GetEstimator().SendTestPacket(MakeBandwidthTestPacket(answer));
    }
}

void CCapacityTest::ProcessResponse(const BandwidthTestHeader& response)
{
    if (response.elapsedMicroseconds == 0)
    {
        return;
    }
    // Bits of the train after its first packet: 8 bits per byte times
    // (train length - 1) packets.
    const double bitsPerByteOfTrain = HasReliableResult() ? 152.0 : 72.0;
    const double bits =
        (static_cast<double>(m_packetSize) + static_cast<double>(m_overhead)) * bitsPerByteOfTrain;
    const double kbitPerSecond = bits / static_cast<double>(response.elapsedMicroseconds) * 1000.0;
    // A very short time can give more than 32 bits hold.
    const double highest = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
    AddSample(kbitPerSecond >= highest ? std::numeric_limits<std::uint32_t>::max()
                                       : static_cast<std::uint32_t>(kbitPerSecond));
}

bool CCapacityTest::ShouldContinue() const
{
    const BandwidthTestResult result = GetResult();
    if (result.value == 0 || result.value > kLowCapacityLimit || GetSampleCount() < 2)
    {
        return true;
    }
    Log(LogFormat(L"Aborting Capacity test, low capacity detected (%1% kbit/s).") % result.value,
        LogLevelInfo);
    return false;
}

}  // namespace klhelper
