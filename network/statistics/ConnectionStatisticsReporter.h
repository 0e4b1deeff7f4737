#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/master/MasterReportFields.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klnetwork
{

// The machine's connection statistics: how many network sessions are
// between their start and end, and the reports to the master built from
// them: the summary (type 27), the UDP report (type 28) and the local
// meeting report (type 68), all of class 3 under this machine's own ID. A
// report the master sender refuses is lost.
//
// Threads: any; the count changes atomically, and the settings write that
// follows is not atomic with it. The summary countdown is used from the
// network thread only.
class ConnectionStatisticsReporter
{
public:
    static constexpr std::uint8_t kSummaryType = klhelper::masterreport::summary::kType;
    static constexpr std::uint8_t kUdpReportType = klhelper::masterreport::udpreport::kType;
    // A UDP report is followed by a summary, then every fourth one again.
    static constexpr int kUdpReportsPerSummary = 4;

    // The machine settings: the own ID and "ActiveSessionCount". Kept
    // weakly; without them nothing is stored or sent.
    void SetSettings(const std::shared_ptr<klhelper::ISettings>& settings);

    // The new count, also stored in "ActiveSessionCount".
    int IncrementActiveSessions();
    int DecrementActiveSessions();
    int GetActiveSessions() const;

    // The command IDs; 0 when not sent.
    std::uint32_t SendSummary();
    std::uint32_t SendUdpReport(std::uint32_t connectionNumber, const std::wstring& text2,
                                const std::wstring& text3, std::uint32_t durationSeconds,
                                const std::wstring& text5, const std::wstring& text6);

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
    void StoreActiveSessions(int count);
    std::uint32_t Send(klhelper::BCommand& command);

    std::atomic<int> m_activeSessions{0};
    mutable std::mutex m_mutex;
    std::weak_ptr<klhelper::ISettings> m_settings;
    int m_summaryCountdown = 0;
};

// The process-wide reporter while the network side exists (null otherwise).
std::shared_ptr<ConnectionStatisticsReporter> GetConnectionStatisticsReporter();
void SetConnectionStatisticsReporter(std::shared_ptr<ConnectionStatisticsReporter> reporter);

}  // namespace klnetwork
