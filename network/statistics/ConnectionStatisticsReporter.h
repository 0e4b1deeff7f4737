#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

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

private:
    std::atomic<int> m_activeSessions{0};
};

// The process-wide reporter while the network side exists (null otherwise).
std::shared_ptr<ConnectionStatisticsReporter> GetConnectionStatisticsReporter();
void SetConnectionStatisticsReporter(std::shared_ptr<ConnectionStatisticsReporter> reporter);

}  // namespace klnetwork
