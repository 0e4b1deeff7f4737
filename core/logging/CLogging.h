#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "core/logging/LockedTextFile.h"

namespace klhelper
{

// The logger: writes lines into the log file of the log directory. Until the
// logging settings arrive (start-up mode) and while paused, lines are kept
// in memory, at most kMaxBufferedLines of them; once logging is on they reach
// the file in order, behind one line that counts the oldest ones dropped for
// room. A file that cannot be opened puts the logger into a failed state in
// which lines are dropped; a new open is tried on a write at least five
// minutes later.
//
// Any thread may call any operation; one recursive lock guards the state,
// and operations call each other while holding it. Nothing throws.
class CLogging
{
public:
    // Milliseconds of a monotonic clock (only differences count).
    using TickSource = std::function<std::uint32_t()>;
    // Called, under the logger's lock, after a successful write that left the
    // file bigger than the maximum size.
    using SizeSlot = std::function<void()>;

    enum Mode : int
    {
        ModeOff = 0,
        ModeOn = 1,
        ModeStartup = 2
    };

    static constexpr const wchar_t* kPrimaryFileName = L"Kolmarinth10_Logfile.log";
    static constexpr const wchar_t* kSecondaryFileName = L"Kolmarinth10_Logfile2.log";
    // How long a failed log file is left alone before the next open attempt.
    static constexpr std::uint32_t kReopenDelayMs = 300000;
    static constexpr std::uint32_t kDefaultMaxFileSize = 1048576;
    // Lines kept while starting or paused. A process that never gets its
    // logging settings, or stays paused, must not grow without end; past the
    // bound the oldest lines go, and the count is logged when the rest is
    // written.
    static constexpr std::size_t kMaxBufferedLines = 10000;

    // Starts in start-up mode with "Logger started." buffered. The tick
    // source defaults to the system's monotonic clock.
    explicit CLogging(TickSource tickSource = TickSource());
    ~CLogging();
    CLogging(const CLogging&) = delete;
    CLogging& operator=(const CLogging&) = delete;

    // The process-wide logger, created on first use (and when the program
    // loads) and never destroyed, so that it outlives every thread that may
    // log; the free functions of core/Logging.h write through it.
    static CLogging& Instance();

    void Write(int level, const std::wstring& text, bool raw, const std::wstring& timeText,
               bool fromBuffer);
    void ReopenFile();
    void FlushBuffered();

    void SetLoggingEnabled(bool enabled);
    void SetLogLevel(int level);
    void SetLogDirectory(const std::wstring& directory);
    void SetPaused(bool paused);
    // Accepted only when it differs and is at least 1 MiB.
    void SetMaxFileSize(std::uint32_t bytes);
    void SetProcessMarker(wchar_t marker);

    // The log directory (ending with "/"), created when missing while logging
    // is on; "/tmp/" when the file system fails.
    std::wstring GetLogDirectory();
    std::wstring GetLogFilePath() const;

    int GetLevel() const { return m_level.load(std::memory_order_relaxed); }
    int GetMode() const;
    bool IsPaused() const;
    bool IsFileFailed() const;
    std::uint32_t GetMaxFileSize() const;
    std::size_t GetBufferedCount() const;

    void SetSizeSlot(SizeSlot slot);
    void ClearSizeSlot();

private:
    struct BufferedEntry
    {
        int level;
        std::wstring text;
        std::wstring timeText;
        bool raw;
    };

    std::wstring BuildLine(int level, const std::wstring& text, bool raw,
                           const std::wstring& timeText, int savedErrno) const;
    bool OpenLogFile(const std::wstring& directory, const wchar_t* fileName);
    void Buffer(int level, const std::wstring& text, bool raw, const std::wstring& timeText);
    void DiscardBuffered();
    std::uint32_t Now() const;

    int m_mode = ModeStartup;
    bool m_fileFailed = false;
    std::wstring m_lastOpenTime = L"startup";
    std::uint32_t m_lastAttemptTick = 0;
    std::atomic<int> m_level{0};
    std::wstring m_directory;
    bool m_paused = false;
    std::uint32_t m_maxFileSize = kDefaultMaxFileSize;
    wchar_t m_processMarker = L' ';
    std::uint32_t m_userId = 0;
    std::wstring m_currentPath;
    LockedTextFile m_file;
    std::deque<BufferedEntry> m_buffered;
    // Buffered lines dropped for room since the buffer was last written.
    std::size_t m_droppedCount = 0;
    mutable std::recursive_mutex m_mutex;
    std::mutex m_reopenGuard;
    SizeSlot m_sizeSlot;
    TickSource m_tickSource;
};

}  // namespace klhelper
