#include "network/statistics/ConnectionStatisticsReporter.h"

#include "core/logging/Logging.h"
#include "core/master/MasterReportFields.h"
#include "core/wire/BCommand.h"
#include "network/keepalive/CSendCommandToMaster.h"
#include "platform/process/SharedSlot.h"
#include "settings/network/QuorlixIDForServer.h"
#include "settings/store/ISettings.h"

namespace klnetwork
{
namespace
{
klplatform::SharedSlot<ConnectionStatisticsReporter> g_reporter;
constexpr std::uint8_t kMasterReportClass = klhelper::masterreport::kClass;
}  // namespace

void ConnectionStatisticsReporter::SetSettings(const std::shared_ptr<klhelper::ISettings>& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
}

int ConnectionStatisticsReporter::IncrementActiveSessions()
{
    const int count = ++m_activeSessions;
    StoreActiveSessions(count);
    return count;
}

int ConnectionStatisticsReporter::DecrementActiveSessions()
{
    const int count = --m_activeSessions;
    StoreActiveSessions(count);
    return count;
}

void ConnectionStatisticsReporter::StoreActiveSessions(int count)
{
    std::shared_ptr<klhelper::ISettings> settings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings.lock();
    }
    if (settings)
    {
        settings->SetProperty(L"ActiveSessionCount", count, true, klhelper::ChangedByLogic);
    }
}

std::uint32_t ConnectionStatisticsReporter::Send(klhelper::BCommand& command)
{
    std::shared_ptr<klhelper::ISettings> settings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings.lock();
    }
    if (!settings)
    {
        klhelper::Log(L"ConnectionStatisticsReporter: no settings, the report is not sent",
                      klhelper::LogLevelWarning);
        return 0;
    }
    const auto ownID = static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*settings, L""));
    return CSendCommandToMaster::SendBCommandToMaster(*settings, command, ownID);
}

std::uint32_t ConnectionStatisticsReporter::SendSummary()
{
    std::shared_ptr<klhelper::ISettings> settings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        settings = m_settings.lock();
    }
    klhelper::BCommand command(kSummaryType, kMasterReportClass, nullptr);
    namespace summary = klhelper::masterreport::summary;
    command.AddParamUInt(
        summary::kOwnId,
        settings ? static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*settings, L"")) : 0);
    command.AddParamUInt(summary::kActiveSessions, static_cast<std::uint32_t>(GetActiveSessions()));
    // The keep-alive and rate figures count nothing in this system.
    command.AddParamUInt(summary::kActiveKeepAlives, 0);
    command.AddParamUInt(summary::kTransferRate, 0);
    return Send(command);
}

std::uint32_t ConnectionStatisticsReporter::SendUdpReport(
    std::uint32_t connectionNumber, const std::wstring& text2, const std::wstring& text3,
    std::uint32_t durationSeconds, const std::wstring& text5, const std::wstring& text6)
{
    klhelper::BCommand command(kUdpReportType, kMasterReportClass, nullptr);
    namespace udpreport = klhelper::masterreport::udpreport;
    command.AddParamUInt(udpreport::kConnectionNumber, connectionNumber);
    command.AddParam(udpreport::kText2, text2);
    command.AddParam(udpreport::kText3, text3);
    command.AddParamUInt(udpreport::kDuration, durationSeconds);
    command.AddParam(udpreport::kText5, text5);
    command.AddParam(udpreport::kText6, text6);
    const std::uint32_t sent = Send(command);
    if (m_summaryCountdown <= 0)
    {
        SendSummary();
        m_summaryCountdown = kUdpReportsPerSummary - 1;
    }
    else
    {
        --m_summaryCountdown;
    }
    return sent;
}

int ConnectionStatisticsReporter::GetActiveSessions() const
{
    return m_activeSessions.load();
}

std::uint32_t ConnectionStatisticsReporter::SendMeetingReport(klhelper::ISettings& settings,
                                                              const MeetingReport& report)
{
    namespace meetingreport = klhelper::masterreport::meetingreport;
    klhelper::BCommand command(meetingreport::kType, kMasterReportClass, nullptr);
    command.AddParamUInt(meetingreport::kMeeting, report.meetingID);
    command.AddParamUInt(meetingreport::kFirstCounter, report.firstCounter);
    command.AddParamUInt(meetingreport::kSecondCounter, report.secondCounter);
    command.AddParamUInt(meetingreport::kConnectionNumber, report.sessionNumber);
    command.AddParamUInt(meetingreport::kThirdCounter, report.lastValue);
    command.SetParamVector(meetingreport::kParticipants, report.participants,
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
