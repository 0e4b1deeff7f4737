#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace klasiolib
{

// The event counts of one UDP connection under short names ("rf", "ip",
// "wa", …), written to the log as "name=value " pairs once the period has
// passed since the last dump, and once more when it is destroyed with counts
// pending. Any thread; a dump runs on the thread whose Add made it due.
class UdpStatisticsCollector
{
public:
    enum Counter : std::uint32_t
    {
        ReceiveFailed = 0,       // "rf"
        InvalidPacket = 1,       // "ip"
        WrongAddress = 2,        // "wa"
        Ts = 3,                  // "ts"
        Rp = 4,                  // "rp"
        DuplicatePacket = 5,     // "dp"
        NotFound = 6,            // "nf"
        Th = 7,                  // "th"
        RequestedResend = 8,     // "rrp"
        PacketResent = 9,        // "prp"
        Tl = 10,                 // "tl"
        SendCacheFull = 11,      // "scf"
        BufferNotReturned = 12,  // "bnr"
        kCounterCount = 13
    };

    static constexpr std::uint64_t kUdpConnectionPeriodSeconds = 30;

    explicit UdpStatisticsCollector(std::uint64_t periodSeconds = kUdpConnectionPeriodSeconds);
    ~UdpStatisticsCollector();
    UdpStatisticsCollector(const UdpStatisticsCollector&) = delete;
    UdpStatisticsCollector& operator=(const UdpStatisticsCollector&) = delete;

    void SetConnectionID(std::uint64_t connectionID);
    void Add(std::uint32_t counter, std::uint32_t amount);
    // Logs "UdpConnection[%1%]: UDP statistics: %2%" at level 200 and starts
    // again from no counts.
    void Dump();

    static std::wstring CounterName(std::uint32_t counter);

private:
    void DumpLocked();

    std::mutex m_mutex;
    std::map<std::uint32_t, std::uint32_t> m_counts;
    std::uint64_t m_connectionID = 0;
    std::uint64_t m_lastDumpSeconds;
    const std::uint64_t m_periodSeconds;
};

}  // namespace klasiolib
