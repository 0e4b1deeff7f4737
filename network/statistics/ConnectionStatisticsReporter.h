#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{
class ISettings;
}

namespace klnetwork
{

// The machine's connection statistics: how many network sessions are
// between their start and end. The reports to the master built from it
// (summary, UDP and meeting reports) come with the master sender; until then
// the object only counts.
//
// Threads: any; the count changes atomically.
class ConnectionStatisticsReporter
{
public:
    // The new count.
    int IncrementActiveSessions();
    int DecrementActiveSessions();
    int GetActiveSessions() const;

    // What a locally run meeting leaves behind at its end.
    struct MeetingReport
    {
        std::uint32_t meetingID = 0;
        std::uint32_t sessionNumber = 0;
        std::uint32_t firstCounter = 0;
        std::uint32_t secondCounter = 0;
        // One serialised statistics entry per participant, in order.
        std::vector<klhelper::ByteArrayTuple> participants;
        std::uint32_t lastValue = 0;
    };
    // Sends the meeting report (type 68, class 3) to the master on behalf of
    // this machine; the command ID, 0 when it could not be queued.
    static std::uint32_t SendMeetingReport(klhelper::ISettings& settings,
                                           const MeetingReport& report);

private:
    std::atomic<int> m_activeSessions{0};
};

// The process-wide reporter while the network side exists (null otherwise).
std::shared_ptr<ConnectionStatisticsReporter> GetConnectionStatisticsReporter();
void SetConnectionStatisticsReporter(std::shared_ptr<ConnectionStatisticsReporter> reporter);

}  // namespace klnetwork
