#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace boost
{
namespace asio
{
class io_context;
}
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{

class CLogging;
class ISettings;
class LogHeaderEnvironment;
class MID;

// The start header of the log file (the machine's identity and environment)
// and the rotation of a grown log file: once the first header is written,
// a write that leaves the file bigger than the maximum size ("MaxLogFileSize")
// pauses logging through the setting "Logging_Is_Paused" (lines are buffered),
// moves the file to "Kolmarinth10_Logfile_OLD.log" (replacing an older one),
// opens a new file, writes the buffered lines and a new header, and unpauses.
// A move that fails is retried every 100 ms on the I/O service while logging
// stays paused, until it succeeds or StopTimer.
//
// Threads: WriteHeader and StopTimer from any thread. The rotation starts on
// the writing thread, inside the logger's write and under its lock; retries
// run on the I/O service. A rotation in progress (or waiting for a retry) is
// not started again. After StopTimer returned no retry starts.
class LogStartHeader : public std::enable_shared_from_this<LogStartHeader>
{
public:
    static constexpr const wchar_t* kOldFileName = L"Kolmarinth10_Logfile_OLD.log";
    static constexpr int kRetryDelayMs = 100;
    static constexpr std::size_t kLabelWidth = 20;

    using IOServiceSource = std::function<boost::asio::io_context*()>;

    // The header of the process-wide logger, retrying on the process-wide
    // I/O service, with the system's header values.
    static std::shared_ptr<LogStartHeader> Instance();

    static std::shared_ptr<LogStartHeader> Create(
        CLogging& logger, IOServiceSource ioService,
        std::unique_ptr<LogHeaderEnvironment> environment);
    ~LogStartHeader();
    LogStartHeader(const LogStartHeader&) = delete;
    LogStartHeader& operator=(const LogStartHeader&) = delete;

    // Keeps a weak reference to the settings and the identity (which may be
    // empty) for later headers, enables the rotation, and writes the header
    // at level 100 whatever the log level; lines buffered by the logger follow
    // it.
    void WriteHeader(const std::shared_ptr<ISettings>& settings, const std::shared_ptr<MID>& mid);

    // Disables the rotation and drops a pending retry; called at shutdown.
    void StopTimer();

    bool IsRetryPending() const;

    // The label left-aligned in a field of 20 characters (a longer label is
    // kept whole), followed by the value.
    static std::wstring HeaderLine(const std::wstring& label, const std::wstring& value);

private:
    struct RetryTimer;

    // The labelled lines of the header in their order (without the blank
    // lines around them), for the level in force before the header.
    std::vector<std::pair<std::wstring, std::wstring>> HeaderLines(ISettings& settings,
                                                                   const MID* mid, int level);

    LogStartHeader(CLogging& logger, IOServiceSource ioService,
                   std::unique_ptr<LogHeaderEnvironment> environment);

    void OnSizeExceeded();
    void OnRetryTimer(const std::shared_ptr<RetryTimer>& timer,
                      const boost::system::error_code& error);
    void OnRotation(bool aborted);
    bool Rotate();
    void ScheduleRetry();
    void FinishRotation();

    CLogging& m_logger;
    const IOServiceSource m_ioService;
    const std::unique_ptr<LogHeaderEnvironment> m_environment;

    // Guards the members below. Taken only with try-lock inside the logger's
    // write; never held while calling the logger or the settings.
    mutable std::mutex m_timerMutex;
    std::shared_ptr<RetryTimer> m_retryTimer;
    bool m_slotConnected = false;
    bool m_rotationActive = false;
    std::weak_ptr<ISettings> m_settings;
    std::shared_ptr<MID> m_mid;
};

}  // namespace klhelper
