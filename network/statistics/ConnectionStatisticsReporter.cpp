#include "network/statistics/ConnectionStatisticsReporter.h"

#include "core/wire/BCommand.h"
#include "network/keepalive/CSendCommandToMaster.h"
#include "platform/process/SharedSlot.h"
#include "settings/network/QuorlixIDForServer.h"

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

std::uint32_t ConnectionStatisticsReporter::SendMeetingReport(klhelper::ISettings& settings,
                                                              const MeetingReport& report)
{
    constexpr std::uint8_t kMeetingReportType = 68;
    constexpr std::uint8_t kMasterClass = 3;
    klhelper::BCommand command(kMeetingReportType, kMasterClass, nullptr);
    command.AddParamUInt(1, report.meetingID);
    command.AddParamUInt(2, report.firstCounter);
    command.AddParamUInt(6, report.secondCounter);
    command.AddParamUInt(3, report.sessionNumber);
    command.AddParamUInt(8, report.lastValue);
    command.SetParamVector(4, report.participants,
                           [](const klhelper::ByteArrayTuple& entry) { return entry; });
    const auto ownID = static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(settings, L""));
    return CSendCommandToMaster::SendBCommandToMaster(settings, command, ownID);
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
