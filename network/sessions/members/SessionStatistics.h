#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/wire/ipc/SessionFigureNotices.h"
#include "network/sessions/registry/KLSessionInformationMember.h"
#include "network/statistics/SessionStatisticsValues.h"

namespace klhelper
{
class BCommand;
class RecurringTimer;
}  // namespace klhelper

namespace klnetwork
{

// The statistics of one network session: a traffic report to the interface
// every second while the session runs; at its end the incoming-connections
// log line, the UDP report, the process-wide count of active sessions and,
// when the interface asked for them, the session's statistics to the master.
//
// Threads: the hooks on the network side's I/O thread, the report on the
// recurring timers' thread; the table has its own lock.
class SessionStatistics : public KLSessionInformationMember
{
public:
    static constexpr std::uint8_t kTrafficReportType = klhelper::sessiontraffic::kType;
    static constexpr std::uint8_t kStatisticsCommandType = klhelper::sessionstatistics::kType;
    static constexpr std::uint32_t kTrafficReportMask = 6;

    explicit SessionStatistics(KLSessionInformation& session);
    ~SessionStatistics() override;

    // Starts the one-second report and counts the session as active. The
    // report holds the record weakly, so that the timer and the record never
    // keep each other alive; the member's end stops the timer.
    void OnSessionCreated() override;
    void OnSessionEnded() override;

    virtual std::wstring GetLocalUserName() const = 0;
    virtual std::wstring GetLogDirectory() const = 0;

    // The interface's session statistics command: parameter 4 of one byte
    // switches the end statistics on or off; else parameters 1 to 3 set a
    // row of the session's table.
    void SetStatisticsValue(const klhelper::BCommand& command);
    // Sends the traffic report unless the transport session has gone.
    void ReportTraffic(const std::shared_ptr<KLSessionInformation>& record);

    SessionStatisticsValues& GetValues() { return m_values; }
    // The start time in monotonic seconds (tests move it back).
    void SetStartTime(std::uint64_t seconds) { m_startTime = seconds; }

private:
    void WriteIncomingConnectionLog();
    void ReportUdpUsage();
    void SendSessionEndStatistics();
    std::uint32_t SecondsSinceStart() const;

    std::uint64_t m_startTime;
    SessionStatisticsValues m_values;
    std::mutex m_timerMutex;
    std::shared_ptr<klhelper::RecurringTimer> m_reportTimer;
    // The carriers the last report named, so that a change is logged once.
    std::mutex m_carriersMutex;
    std::wstring m_reportedCarriers;
};

// The local user is the owner of the session's OS session ID; the log
// directory the logger's.
class SessionStatisticsOSX : public SessionStatistics
{
public:
    using SessionStatistics::SessionStatistics;

    std::wstring GetLocalUserName() const override;
    std::wstring GetLogDirectory() const override;
};

}  // namespace klnetwork
