#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klhelper
{
class CThread;
}

namespace kldatatransceiver
{

class PasteboardDataDownloader;
class PasteboardFileInformation;
class PasteboardFileProvider;

// A byte count in 1000 steps with one decimal: "999 Bytes", "1.5 kB".
std::wstring FormatDownloadSize(std::uint64_t size);

// The progress figures and texts of one download item. The clock starts at
// the first bytes; the first two seconds show the estimating text.
class PasteboardDownloadProgress
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit PasteboardDownloadProgress(std::uint64_t totalFileSize,
                                        Clock clock = std::chrono::steady_clock::now);

    void AddBytesDownloaded(std::uint64_t count);
    float FractionCompleted() const;
    std::wstring LocalizedProgressInformation() const;
    static std::wstring StringForRemainingTime(double seconds);

private:
    const Clock m_clock;
    const std::uint64_t m_totalFileSize;
    mutable std::mutex m_mutex;
    std::uint64_t m_totalBytesDownloaded = 0;
    std::chrono::steady_clock::time_point m_startTime;
    bool m_started = false;
};

// One serial queue on a thread of its own: every clipboard file download of
// the process runs on it, one after another. Tasks still queued at
// destruction are dropped; the running one is waited for.
class PasteboardDownloadQueue
{
public:
    PasteboardDownloadQueue();
    ~PasteboardDownloadQueue();
    void Post(std::function<void()> task);
    // Tests: true once nothing is queued or running.
    bool WaitIdle(std::chrono::milliseconds limit);

private:
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_busy = false;
    std::unique_ptr<klhelper::CThread> m_thread;
};

// The download of one top-level file or folder of a paste into the paste
// location: the folders are made at once, every file is downloaded under a
// temporary name (".kldownload") and moved to the first free final name
// when it is complete, or to the trash when it fails. Started on the main
// loop; its files run on the download queue. `onChange` is told (on the
// queue) when the subtitle or the state changed.
class PasteboardDownloadItem : public std::enable_shared_from_this<PasteboardDownloadItem>
{
public:
    enum State : std::uint32_t
    {
        Running = 0,
        Finished = 1,
        FinishedWithFailures = 2,
    };

    PasteboardDownloadItem(std::shared_ptr<PasteboardFileProvider> fileProvider,
                           std::shared_ptr<PasteboardDataDownloader> downloader,
                           std::shared_ptr<PasteboardFileInformation> fileInformation,
                           std::string targetFolder);
    ~PasteboardDownloadItem();

    void StartDownloadOnQueue(PasteboardDownloadQueue& queue, std::function<void()> onChange);
    void Stop();
    void Reset();

    std::wstring GetTitle() const;
    std::wstring GetSubtitle() const;
    float GetProgress() const;
    State GetDownloadState() const { return m_downloadState.load(); }
    std::uint32_t GetDownloadsStarted() const { return m_downloadsStarted; }
    std::uint32_t GetDownloadsFinished() const { return m_downloadsFinished; }
    std::uint32_t GetDownloadsFailed() const { return m_downloadsFailed; }

    // The freedesktop trash under the user's data folder.
    static void TrashFileAtPath(const std::string& path);

private:
    void DownloadFile(const std::shared_ptr<PasteboardFileInformation>& file);
    void DownloadFinished(const std::string& temporaryPath,
                          const std::shared_ptr<PasteboardFileInformation>& file);
    void DownloadFailed(const std::string& temporaryPath);
    // Takes the progress figures after a received block and tells them.
    void ShowProgress(const PasteboardDownloadProgress& progress, std::uint64_t received,
                      std::uint32_t length, std::uint64_t size);
    // Once every started download ended: the item's final state, and the
    // file provider let go; the item's path goes to the trash when every
    // download failed.
    void FinishAfterLastDownload();
    void Changed();

    std::shared_ptr<PasteboardFileProvider> m_fileProvider;
    std::shared_ptr<PasteboardDataDownloader> m_downloader;
    std::shared_ptr<PasteboardFileInformation> m_fileInformation;
    const std::string m_targetFolder;

    mutable std::mutex m_mutex;
    std::wstring m_title;
    std::wstring m_subtitle;
    float m_progress = 0.0f;
    std::shared_ptr<PasteboardDownloadProgress> m_progressFigures;
    std::function<void()> m_onChange;
    std::chrono::steady_clock::time_point m_lastUpdate;
    std::atomic<State> m_downloadState{Running};
    std::atomic<std::uint32_t> m_downloadsStarted{0};
    std::atomic<std::uint32_t> m_downloadsFinished{0};
    std::atomic<std::uint32_t> m_downloadsFailed{0};
};

}  // namespace kldatatransceiver
