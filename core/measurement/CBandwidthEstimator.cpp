#include "core/measurement/CBandwidthEstimator.h"

#include <algorithm>
#include <utility>

#include "core/logging/Logging.h"
#include "core/measurement/BandwidthTestHeader.h"

namespace klhelper
{
namespace
{

// Retest interval factor per reliability 0 to 3.
constexpr std::uint32_t kIntervalFactor[] = {1, 1, 12, 60};

std::uint32_t IntervalFactor(std::int32_t reliability)
{
    const std::int32_t index = std::clamp(reliability, 0, 3);
    return kIntervalFactor[index];
}

}  // namespace

CBandwidthEstimatorException::~CBandwidthEstimatorException() = default;

CBandwidthEstimator::CBandwidthEstimator(std::shared_ptr<IMeasurementClock> clock)
    : m_clock(clock ? std::move(clock) : CreateSystemMeasurementClock())
{
}

CBandwidthEstimator::~CBandwidthEstimator() = default;

bool CBandwidthEstimator::ProcessTestPacket(const CCommand& packet)
{
    const std::optional<BandwidthTestHeader> header = ParseBandwidthTestPacket(packet);
    if (!header)
    {
        return false;
    }
    try
    {
        IBandwidthTest* test = GetTest(header->testType);
        if (header->isAnswer)
        {
            test->ProcessResponse(*header);
            ReportResult(test->GetResult());
            ScheduleTest(*test, false);
        }
        else
        {
            test->ProcessRequest(*header);
        }
    }
    catch (const CBandwidthEstimatorException& exception)
    {
        LogException(L"CBandwidthEstimator::ProcessTestPacket: ", exception);
    }
    return header->isAnswer;
}

void CBandwidthEstimator::AddTest(std::unique_ptr<IBandwidthTest> test)
{
    if (!test)
    {
        return;
    }
    const std::int32_t testType = test->GetTestType();
    std::lock_guard<std::mutex> lock(m_testsMutex);
    m_tests.emplace(testType, std::move(test));
}

IBandwidthTest* CBandwidthEstimator::GetTest(std::int32_t testType) const
{
    std::lock_guard<std::mutex> lock(m_testsMutex);
    const auto found = m_tests.find(testType);
    if (found == m_tests.end())
    {
        throw CBandwidthEstimatorException("test not found");
    }
    return found->second.get();
}

void CBandwidthEstimator::StartTests()
{
    std::vector<IBandwidthTest*> tests;
    {
        std::lock_guard<std::mutex> lock(m_testsMutex);
        for (const auto& entry : m_tests)
        {
            tests.push_back(entry.second.get());
        }
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
        m_schedule.clear();
    }
    for (IBandwidthTest* test : tests)
    {
        ScheduleTest(*test, true);
    }
    std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
    m_started = true;
}

void CBandwidthEstimator::StopTests()
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
    m_started = false;
    m_schedule.clear();
}

bool CBandwidthEstimator::IsStarted() const
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
    return m_started;
}

bool CBandwidthEstimator::HasDueTest() const
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
    return HasDueTestLocked();
}

bool CBandwidthEstimator::HasDueTestLocked() const
{
    if (!m_started || m_schedule.empty())
    {
        return false;
    }
    const std::uint32_t sinceDue = m_clock->NowMilliseconds() - m_schedule.front().dueTime;
    return sinceDue < kWrapHalf;
}

std::int32_t CBandwidthEstimator::GetTimeUntilNextTest() const
{
    std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
    if (m_schedule.empty())
    {
        return -1;
    }
    const std::uint32_t untilDue = m_schedule.front().dueTime - m_clock->NowMilliseconds();
    return untilDue < kWrapHalf ? static_cast<std::int32_t>(untilDue) : 0;
}

namespace
{

// Heap order: the entry due later sinks, with wrap-around comparison.
template <typename Entry>
bool IsDueLater(const Entry& a, const Entry& b)
{
    return static_cast<std::int32_t>(a.dueTime - b.dueTime) > 0;
}

}  // namespace

void CBandwidthEstimator::RunDueTest()
{
    IBandwidthTest* test = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
        if (!HasDueTest())
        {
            return;
        }
        std::pop_heap(m_schedule.begin(), m_schedule.end(), IsDueLater<ScheduledTest>);
        test = m_schedule.back().test;
        m_schedule.pop_back();
    }
    test->Start();
}

void CBandwidthEstimator::ScheduleTest(IBandwidthTest& test, bool immediately)
{
    if (!test.ShouldContinue())
    {
        return;
    }
    const BandwidthTestResult result = test.GetResult();
    const std::uint32_t span = test.GetInterval() * IntervalFactor(result.reliability);
    const std::uint32_t jitter =
        m_clock->RandomNumber(0, static_cast<std::uint32_t>(static_cast<double>(span) * 0.2));

    std::lock_guard<std::recursive_mutex> lock(m_scheduleMutex);
    if (!immediately)
    {
        const bool alreadyScheduled =
            std::any_of(m_schedule.begin(), m_schedule.end(),
                        [&test](const ScheduledTest& entry) { return entry.test == &test; });
        if (!m_started || alreadyScheduled)
        {
            return;
        }
    }
    const std::uint32_t now = m_clock->NowMilliseconds();
    const std::uint32_t dueTime = now + (immediately ? 0 : span) + jitter;
    m_schedule.push_back({dueTime, &test});
    std::push_heap(m_schedule.begin(), m_schedule.end(), IsDueLater<ScheduledTest>);
}

}  // namespace klhelper
