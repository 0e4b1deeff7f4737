#include "network/statistics/ConnectionStatisticsReporter.h"

#include <mutex>

namespace klnetwork
{
namespace
{
std::mutex g_reporterMutex;
std::shared_ptr<ConnectionStatisticsReporter> g_reporter;
}  // namespace

int ConnectionStatisticsReporter::IncrementActiveSessions()
{
    return ++m_activeSessions;
}

int ConnectionStatisticsReporter::DecrementActiveSessions()
{
    return --m_activeSessions;
}

int ConnectionStatisticsReporter::GetActiveSessions() const
{
    return m_activeSessions.load();
}

std::shared_ptr<ConnectionStatisticsReporter> GetConnectionStatisticsReporter()
{
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    return g_reporter;
}

void SetConnectionStatisticsReporter(std::shared_ptr<ConnectionStatisticsReporter> reporter)
{
    std::lock_guard<std::mutex> lock(g_reporterMutex);
    g_reporter = std::move(reporter);
}

}  // namespace klnetwork
