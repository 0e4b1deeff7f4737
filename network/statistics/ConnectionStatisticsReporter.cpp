#include "network/statistics/ConnectionStatisticsReporter.h"

#include "platform/process/SharedSlot.h"

namespace klnetwork
{
namespace
{
klplatform::SharedSlot<ConnectionStatisticsReporter> g_reporter;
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
    return g_reporter.Get();
}

void SetConnectionStatisticsReporter(std::shared_ptr<ConnectionStatisticsReporter> reporter)
{
    g_reporter.Set(std::move(reporter));
}

}  // namespace klnetwork
