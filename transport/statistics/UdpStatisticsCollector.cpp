#include "transport/statistics/UdpStatisticsCollector.h"

#include <array>

#include "core/logging/Logging.h"
#include "transport/base/TransportClock.h"

namespace klasiolib
{
namespace
{
constexpr std::array<const wchar_t*, UdpStatisticsCollector::kCounterCount> kCounterNames = {
    L"rf", L"ip", L"wa", L"ts", L"rp", L"dp", L"nf", L"th", L"rrp", L"prp", L"tl", L"scf", L"bnr"};
}  // namespace

UdpStatisticsCollector::UdpStatisticsCollector(std::uint64_t periodSeconds)
    : m_lastDumpSeconds(TransportClock::NowSeconds()), m_periodSeconds(periodSeconds)
{
}

UdpStatisticsCollector::~UdpStatisticsCollector()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_counts.empty())
    {
        DumpLocked();
    }
}

std::wstring UdpStatisticsCollector::CounterName(std::uint32_t counter)
{
    return counter < kCounterNames.size() ? kCounterNames[counter] : std::to_wstring(counter);
}

void UdpStatisticsCollector::SetConnectionID(std::uint64_t connectionID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connectionID = connectionID;
}

void UdpStatisticsCollector::Add(std::uint32_t counter, std::uint32_t amount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts[counter] += amount;
    if (TransportClock::NowSeconds() - m_lastDumpSeconds >= m_periodSeconds)
    {
        DumpLocked();
    }
}

void UdpStatisticsCollector::Dump()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DumpLocked();
}

void UdpStatisticsCollector::DumpLocked()
{
    std::wstring text;
    for (const auto& [counter, count] : m_counts)
    {
        text += CounterName(counter) + L"=" + std::to_wstring(count) + L" ";
    }
    klhelper::Log(
        klhelper::LogFormat(L"UdpConnection[%1%]: UDP statistics: %2%") % m_connectionID % text,
        klhelper::LogLevelWarning);
    m_counts.clear();
    m_lastDumpSeconds = TransportClock::NowSeconds();
}

}  // namespace klasiolib
