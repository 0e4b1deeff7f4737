#include "core/logging/CLogging.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "core/logging/Logging.h"
#include "core/system/RootUser.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "platform/files/PrivateFolders.h"
#include "platform/user/UserInfo.h"

namespace klhelper
{
namespace
{

// The mark of a level in a line; levels other than the six named ones get
// three blanks.
const wchar_t* LevelMark(int level)
{
    switch (level)
    {
        case LogLevelDebug:
            return L"++ ";
        case LogLevelVerbose:
            return L"+  ";
        case LogLevelWarning:
            return L"!  ";
        case LogLevelError:
            return L"!! ";
        case LogLevelCritical:
            return L"!!!";
        default:
            return L"   ";
    }
}

std::wstring RightAligned(const std::wstring& text, std::size_t width)
{
    if (text.size() >= width)
    {
        return text;
    }
    return std::wstring(width - text.size(), L' ') + text;
}

std::uint32_t AbsoluteDifference(std::uint32_t a, std::uint32_t b)
{
    return a > b ? a - b : b - a;
}

// Constructs the process-wide logger while the program loads, so that the
// first buffered entry is "Logger started.".
[[maybe_unused]] const bool g_loggerCreatedAtLoad = (CLogging::Instance(), true);

}  // namespace

CLogging::CLogging(TickSource tickSource)
    : m_userId(klplatform::UserInfo::Create()->RealUserId()), m_tickSource(std::move(tickSource))
{
    if (!m_tickSource)
    {
        m_tickSource = [] { return static_cast<std::uint32_t>(klhelper::GetTickCount()); };
    }
    if (GetLevel() <= LogLevelInfo)
    {
        Write(LogLevelInfo, L"Logger started.", false, std::wstring(), false);
    }
}

CLogging::~CLogging() = default;

CLogging& CLogging::Instance()
{
    // Never destroyed: threads that the exit handlers do not join (a pool
    // let go by the last static that held it, a library's own thread) may
    // still log while those handlers run. Every line is flushed as it is
    // written, so nothing is lost when the process ends with the file open.
    static CLogging* const instance = new CLogging;
    return *instance;
}

std::uint32_t CLogging::Now() const
{
    return m_tickSource();
}

void CLogging::Write(int level, const std::wstring& text, bool raw, const std::wstring& timeText,
                     bool fromBuffer)
{
    const int savedErrno = errno;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_fileFailed && AbsoluteDifference(Now(), m_lastAttemptTick) >= kReopenDelayMs)
    {
        ReopenFile();
        m_lastAttemptTick = Now();
    }
    if (m_paused || m_mode == ModeStartup)
    {
        Buffer(level, text, raw, timeText);
        return;
    }
    if (m_mode != ModeOn || level < GetLevel() || m_fileFailed)
    {
        return;
    }
    if (!fromBuffer)
    {
        FlushBuffered();
        // Writing the older entries may have paused the logger (rotation) or
        // failed the file.
        if (m_paused)
        {
            Buffer(level, text, raw, timeText);
            return;
        }
        if (m_mode != ModeOn || m_fileFailed)
        {
            return;
        }
    }
    const std::wstring line = BuildLine(level, text, raw, timeText, savedErrno) + L"\n";
    const bool written = m_file.Write(line);
    if (!written)
    {
        m_file.Close();
        ReopenFile();
        if (m_mode == ModeOn)
        {
            m_file.Write(line);
        }
        return;
    }
    if (m_sizeSlot && m_file.GetSize() >= 0 &&
        static_cast<std::uint32_t>(m_file.GetSize()) > m_maxFileSize)
    {
        // A copy: the slot may replace or clear itself.
        const SizeSlot slot = m_sizeSlot;
        slot();
    }
}

std::wstring CLogging::BuildLine(int level, const std::wstring& text, bool raw,
                                 const std::wstring& timeText, int savedErrno) const
{
    if (raw)
    {
        return text;
    }
    std::wstring line = timeText.empty() ? GetCurrentTimeText(false) : timeText;
    line += L' ';
    line += RightAligned(std::to_wstring(GetCurrentProcessId()), 5);
    line += L' ';
    line += RightAligned(std::to_wstring(GetCurrentThreadId()), 10);
    line += L' ';
    line += m_processMarker;
    line += std::to_wstring(m_userId);
    line += LevelMark(level);
    line += text;
    if (level >= LogLevelError && savedErrno != 0)
    {
        line += L", Errorcode=";
        line += std::to_wstring(savedErrno);
    }
    return line;
}

bool CLogging::OpenLogFile(const std::wstring& directory, const wchar_t* fileName)
{
    const std::wstring path = directory + fileName;
    m_file.Close();
    // A user's log is the user's alone (mode 0600); the machine's log of a
    // root process keeps the usual rights.
    if (!m_file.Open(path, !IsRootUser()))
    {
        return false;
    }
    m_currentPath = path;
    return true;
}

void CLogging::ReopenFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::unique_lock<std::mutex> guard(m_reopenGuard, std::try_to_lock);
    if (!guard.owns_lock() || m_mode == ModeStartup)
    {
        return;
    }
    if (m_paused)
    {
        m_file.Close();
        return;
    }
    if (m_mode == ModeOn)
    {
        bool opened = OpenLogFile(GetLogDirectory(), kPrimaryFileName) ||
                      OpenLogFile(GetLogDirectory(), kSecondaryFileName);
        if (!opened)
        {
            // The configured directory is only stored; the last attempt
            // forgets it and goes to the standard directory once more.
            m_directory.clear();
            opened = OpenLogFile(GetLogDirectory(), kPrimaryFileName);
        }
        if (opened)
        {
            if (m_fileFailed)
            {
                m_fileFailed = false;
                Write(LogLevelWarning, L"Couldn't access Log-File since " + m_lastOpenTime, false,
                      std::wstring(), false);
            }
            m_lastOpenTime = GetCurrentTimeText(false);
        }
        else
        {
            m_fileFailed = true;
            m_lastAttemptTick = Now();
        }
    }
    if (m_fileFailed || m_mode == ModeOff)
    {
        m_file.Close();
        DiscardBuffered();
    }
}

void CLogging::Buffer(int level, const std::wstring& text, bool raw, const std::wstring& timeText)
{
    if (m_buffered.size() >= kMaxBufferedLines)
    {
        m_buffered.pop_front();
        ++m_droppedCount;
    }
    // An entry that comes back from the buffer keeps the time it was logged
    // at.
    m_buffered.push_back(
        {level, text, timeText.empty() ? GetCurrentTimeText(false) : timeText, raw});
}

void CLogging::FlushBuffered()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_droppedCount != 0 && m_mode == ModeOn && !m_paused && !m_fileFailed)
    {
        // Where the dropped lines were: in front of the oldest one kept, with
        // its time, so that the file stays in order.
        const std::wstring note = L"CLogging: the log buffer was full, " +
                                  std::to_wstring(m_droppedCount) + L" older lines were dropped";
        const std::wstring time = m_buffered.empty() ? std::wstring() : m_buffered.front().timeText;
        m_droppedCount = 0;
        Write(LogLevelWarning, note, false, time, true);
    }
    // One entry at a time: a write may pause the logger (the entries stay
    // buffered), fail the file (the buffer is discarded) or log a line of
    // its own, which first writes the remaining older entries.
    while (!m_buffered.empty() && m_mode == ModeOn && !m_paused && !m_fileFailed)
    {
        BufferedEntry entry = std::move(m_buffered.front());
        m_buffered.pop_front();
        Write(entry.level, entry.text, entry.raw, entry.timeText, true);
    }
}

void CLogging::DiscardBuffered()
{
    m_buffered.clear();
    m_droppedCount = 0;
}

void CLogging::SetLoggingEnabled(bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_mode = enabled ? ModeOn : ModeOff;
    ReopenFile();
}

void CLogging::SetLogLevel(int level)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_level.store(level, std::memory_order_relaxed);
    ReopenFile();
}

void CLogging::SetLogDirectory(const std::wstring& directory)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_directory = directory;
    ReopenFile();
}

void CLogging::SetPaused(bool paused)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_paused = paused;
    ReopenFile();
    if (m_mode == ModeOn && !paused)
    {
        FlushBuffered();
    }
}

void CLogging::SetMaxFileSize(std::uint32_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (bytes == m_maxFileSize || bytes < kDefaultMaxFileSize)
    {
        return;
    }
    m_maxFileSize = bytes;
    ReopenFile();
}

void CLogging::SetProcessMarker(wchar_t marker)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_processMarker = marker;
    m_userId = klplatform::UserInfo::Create()->RealUserId();
}

std::wstring CLogging::GetLogDirectory()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    try
    {
        const std::wstring directory = IsRootUser() ? GetRootLogDirectory() : GetUserLogDirectory();
        if (directory.empty())
        {
            // No home folder: nothing to build the directory on.
            throw std::filesystem::filesystem_error(
                "no log directory", std::make_error_code(std::errc::no_such_file_or_directory));
        }
        const std::filesystem::path path(WStringToUtf8(directory));
        const std::filesystem::file_status status = std::filesystem::status(path);
        int error = 0;
        if (m_mode != ModeOn)
        {
            // Nothing is made while logging is off.
        }
        else if (!IsRootUser())
        {
            // The user's log folder is the user's alone (mode 0700).
            if (!klplatform::MakeUserOnlyFolder(path.string(), error))
            {
                throw std::filesystem::filesystem_error(
                    "cannot make the log directory", path,
                    std::error_code(error, std::system_category()));
            }
        }
        else if (status.type() == std::filesystem::file_type::none ||
                 status.type() == std::filesystem::file_type::not_found)
        {
            std::filesystem::create_directories(path);
        }
        return directory;
    }
    catch (const std::exception&)
    {
        // The logger cannot log its own trouble: it goes to the terminal and
        // to the system log.
        std::fputs("GetLogDirectory caught Exception\n", stdout);
        std::fflush(stdout);
        SysLog(L"GetLogDirectory caught Exception");
        return L"/tmp/";
    }
}

std::wstring CLogging::GetLogFilePath() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_currentPath;
}

int CLogging::GetMode() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_mode;
}

bool CLogging::IsPaused() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_paused;
}

bool CLogging::IsFileFailed() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_fileFailed;
}

std::uint32_t CLogging::GetMaxFileSize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_maxFileSize;
}

std::size_t CLogging::GetBufferedCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_buffered.size();
}

void CLogging::SetSizeSlot(SizeSlot slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_sizeSlot = std::move(slot);
}

void CLogging::ClearSizeSlot()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_sizeSlot = nullptr;
}

}  // namespace klhelper
