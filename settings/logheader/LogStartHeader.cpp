#include "settings/logheader/LogStartHeader.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <filesystem>

#include "core/identity/MID.h"
#include "core/io/CIOService.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "settings/logheader/LogHeaderEnvironment.h"
#include "settings/network/QuorlixIDForServer.h"
#include "settings/store/ISettings.h"
#include "settings/store/SettingsKeys.h"

namespace klhelper
{

namespace K = BaseSettingsKeys;

struct LogStartHeader::RetryTimer
{
    explicit RetryTimer(boost::asio::io_context& service) : timer(service) {}
    boost::asio::steady_timer timer;
};

LogStartHeader::LogStartHeader(CLogging& logger, IOServiceSource ioService,
                               std::unique_ptr<LogHeaderEnvironment> environment)
    : m_logger(logger), m_ioService(std::move(ioService)), m_environment(std::move(environment))
{
}

LogStartHeader::~LogStartHeader() = default;

std::shared_ptr<LogStartHeader> LogStartHeader::Instance()
{
    static const std::shared_ptr<LogStartHeader> instance = Create(
        CLogging::Instance(), [] { return CIOService::Instance(); },
        LogHeaderEnvironment::CreateSystem());
    return instance;
}

std::shared_ptr<LogStartHeader> LogStartHeader::Create(
    CLogging& logger, IOServiceSource ioService, std::unique_ptr<LogHeaderEnvironment> environment)
{
    return std::shared_ptr<LogStartHeader>(
        new LogStartHeader(logger, std::move(ioService), std::move(environment)));
}

std::wstring LogStartHeader::HeaderLine(const std::wstring& label, const std::wstring& value)
{
    std::wstring line = label;
    if (line.size() < kLabelWidth)
    {
        line.append(kLabelWidth - line.size(), L' ');
    }
    return line + value;
}

std::vector<std::pair<std::wstring, std::wstring>> LogStartHeader::HeaderLines(ISettings& settings,
                                                                               const MID* mid,
                                                                               int level)
{
    std::vector<std::pair<std::wstring, std::wstring>> lines;
    lines.emplace_back(L"Start:", m_environment->StartTime());
    lines.emplace_back(L"Version:", settings.GetString(K::Version));
    lines.emplace_back(L"ID:",
                       std::to_wstring(klshared::GetQuorlixIDForServer(settings, std::wstring())));
    lines.emplace_back(L"Loglevel:",
                       (LogFormat(L"%1% (%2%)") % LogLevelToString(level) % level).Str());
    const int addOnChannels = settings.GetInt(K::AddOnChannels);
    if (addOnChannels > 0)
    {
        lines.emplace_back(L"AddOn-Channels:", std::to_wstring(addOnChannels));
    }
    lines.emplace_back(L"Server:", m_environment->MasterServer(settings));
    lines.emplace_back(L"IC:", std::to_wstring(settings.GetInt(K::ClientIC)));
    lines.emplace_back(L"CPU:", m_environment->CPUBrand());
    lines.emplace_back(L"CPU extensions: ", m_environment->CPUExtensions());
    lines.emplace_back(L"OS:", m_environment->OSVersion() +
                                   (m_environment->Is64BitCapable() ? L" (64-bit)" : L" (32-bit)"));
    lines.emplace_back(L"IP:", m_environment->LocalIPs());
    if (mid != nullptr)
    {
        lines.emplace_back(L"MID:", mid->GetMIDString());
        lines.emplace_back(L"MIDv:", std::to_wstring(mid->GetVersion()));
    }
    lines.emplace_back(L"Proxy-Settings:", L"Type=" +
                                               std::to_wstring(settings.GetInt(K::Proxy_Type)) +
                                               L" IP=" + settings.GetString(K::Proxy_IP) +
                                               L" User=" + settings.GetString(K::ProxyUsername));
    lines.emplace_back(L"UID:", std::to_wstring(m_environment->UserID()));
    return lines;
}

void LogStartHeader::WriteHeader(const std::shared_ptr<ISettings>& settings,
                                 const std::shared_ptr<MID>& mid)
{
    bool connect = false;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        m_settings = settings;
        m_mid = mid;
        connect = !m_slotConnected;
        m_slotConnected = true;
    }
    if (connect)
    {
        const std::weak_ptr<LogStartHeader> weakSelf = weak_from_this();
        m_logger.SetSizeSlot(
            [weakSelf]
            {
                if (const std::shared_ptr<LogStartHeader> self = weakSelf.lock())
                {
                    self->OnSizeExceeded();
                }
            });
    }
    if (!settings)
    {
        return;
    }

    const int savedLevel = m_logger.GetLevel();
    m_logger.SetLogLevel(LogLevelInfo);
    const std::wstring blankLine = HeaderLine(std::wstring(), std::wstring());
    for (int i = 0; i < 3; ++i)
    {
        m_logger.Write(LogLevelInfo, blankLine, true, std::wstring(), true);
    }
    for (const auto& line : HeaderLines(*settings, mid.get(), savedLevel))
    {
        m_logger.Write(LogLevelInfo, HeaderLine(line.first, line.second), true, std::wstring(),
                       true);
    }
    m_logger.Write(LogLevelInfo, std::wstring(), true, std::wstring(), false);
    m_logger.SetLogLevel(savedLevel);
}

void LogStartHeader::StopTimer()
{
    std::lock_guard<std::mutex> lock(m_timerMutex);
    m_logger.ClearSizeSlot();
    m_slotConnected = false;
    m_rotationActive = false;
    if (m_retryTimer)
    {
        m_retryTimer->timer.cancel();
        m_retryTimer.reset();
    }
}

bool LogStartHeader::IsRetryPending() const
{
    std::lock_guard<std::mutex> lock(m_timerMutex);
    return m_retryTimer != nullptr;
}

void LogStartHeader::OnSizeExceeded()
{
    // Runs inside the logger's write, under its lock.
    std::unique_lock<std::mutex> lock(m_timerMutex, std::try_to_lock);
    if (!lock.owns_lock() || m_rotationActive || m_retryTimer)
    {
        return;
    }
    const std::shared_ptr<ISettings> settings = m_settings.lock();
    if (!settings)
    {
        return;
    }
    m_rotationActive = true;
    lock.unlock();
    settings->SetProperty(K::Logging_Is_Paused, true, false, ChangedByUser);
    OnRotation(false);
}

void LogStartHeader::OnRetryTimer(const std::shared_ptr<RetryTimer>& timer,
                                  const boost::system::error_code& error)
{
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        if (m_retryTimer != timer)
        {
            // Cancelled and dropped by StopTimer.
            return;
        }
    }
    OnRotation(error == boost::asio::error::operation_aborted);
}

void LogStartHeader::OnRotation(bool aborted)
{
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        m_retryTimer.reset();
    }
    if (aborted)
    {
        return;
    }
    if (!Rotate())
    {
        ScheduleRetry();
        return;
    }
    FinishRotation();
}

void LogStartHeader::FinishRotation()
{
    std::shared_ptr<ISettings> settings;
    std::shared_ptr<MID> mid;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        settings = m_settings.lock();
        mid = m_mid;
    }
    if (settings)
    {
        m_logger.SetPaused(false);
        WriteHeader(settings, mid);
        settings->SetProperty(K::Logging_Is_Paused, false, false, ChangedByUser);
    }
    std::lock_guard<std::mutex> lock(m_timerMutex);
    m_rotationActive = false;
}

bool LogStartHeader::Rotate()
{
    namespace fs = std::filesystem;
    const fs::path current(WStringToUtf8(m_logger.GetLogFilePath()));
    const fs::path old(WStringToUtf8(m_logger.GetLogDirectory() + kOldFileName));
    if (current.empty())
    {
        return false;
    }
    std::error_code error;
    fs::remove(old, error);
    if (error)
    {
        return false;
    }
    fs::rename(current, old, error);
    return !error;
}

void LogStartHeader::ScheduleRetry()
{
    boost::asio::io_context* service = m_ioService ? m_ioService() : nullptr;
    if (service == nullptr)
    {
        // Without the I/O service nothing can retry: go on writing into the
        // current file rather than buffering for good.
        const std::shared_ptr<ISettings> settings = m_settings.lock();
        m_logger.SetPaused(false);
        if (settings)
        {
            settings->SetProperty(K::Logging_Is_Paused, false, false, ChangedByUser);
        }
        std::lock_guard<std::mutex> lock(m_timerMutex);
        m_rotationActive = false;
        return;
    }
    auto timer = std::make_shared<RetryTimer>(*service);
    timer->timer.expires_after(std::chrono::milliseconds(kRetryDelayMs));
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        if (!m_rotationActive)
        {
            // StopTimer ran meanwhile.
            return;
        }
        m_retryTimer = timer;
    }
    const std::weak_ptr<LogStartHeader> weakSelf = weak_from_this();
    timer->timer.async_wait(
        [weakSelf, timer](const boost::system::error_code& error)
        {
            if (const std::shared_ptr<LogStartHeader> self = weakSelf.lock())
            {
                self->OnRetryTimer(timer, error);
            }
        });
}

}  // namespace klhelper
