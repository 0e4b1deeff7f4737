#include "datatransfer/clipboard/downloads/PasteboardDownloads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/ui/Translation.h"
#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "datatransfer/clipboard/ClipboardFileList.h"
#include "datatransfer/clipboard/downloads/PasteboardProviders.h"
#include "platform/files/Paths.h"
#include "platform/files/SafeFileOpen.h"

namespace kldatatransceiver
{

namespace
{

using Seconds = std::chrono::duration<double>;

// How often a row's texts follow the data, besides a file's first and last
// piece.
constexpr Seconds kUpdateInterval{0.5};
constexpr Seconds kEstimatingTime{2.0};

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::wstring Text(const wchar_t* identifier, const std::vector<std::wstring>& arguments = {})
{
    return klui::StringWithFormatId(identifier, arguments);
}

std::wstring ReplaceEllipses(std::wstring text)
{
    for (std::size_t at = text.find(L"..."); at != std::wstring::npos; at = text.find(L"...", at))
    {
        text.replace(at, 3, L"\u2026");
    }
    return text;
}

std::string LastComponent(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

}  // namespace

std::wstring FormatDownloadSize(std::uint64_t size)
{
    return klhelper::CFileManager::FormatFileSize(size, 0, klhelper::CFileManager::kNoDigitLimit,
                                                  1000, true);
}

PasteboardDownloadProgress::PasteboardDownloadProgress(std::uint64_t totalFileSize, Clock clock)
    : m_clock(std::move(clock)), m_totalFileSize(totalFileSize)
{
}

void PasteboardDownloadProgress::AddBytesDownloaded(std::uint64_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_totalBytesDownloaded == 0 && count != 0 && !m_started)
    {
        m_started = true;
        m_startTime = m_clock();
    }
    m_totalBytesDownloaded += count;
}

float PasteboardDownloadProgress::FractionCompleted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_totalFileSize == 0 ? 0.0f
                                : static_cast<float>(static_cast<double>(m_totalBytesDownloaded) /
                                                     static_cast<double>(m_totalFileSize));
}

std::wstring PasteboardDownloadProgress::LocalizedProgressInformation() const
{
    std::uint64_t done = 0;
    double elapsed = 0.0;
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        done = m_totalBytesDownloaded;
        started = m_started;
        if (started)
        {
            elapsed = Seconds(m_clock() - m_startTime).count();
        }
    }
    const std::wstring doneText = FormatDownloadSize(done);
    const std::wstring totalText = FormatDownloadSize(m_totalFileSize);
    if (started && elapsed >= kEstimatingTime.count() && done > 0)
    {
        const double rate = static_cast<double>(done) / elapsed;
        const double remaining =
            (static_cast<double>(m_totalFileSize) - static_cast<double>(done)) / rate;
        return Text(L"IDS_PASTEBOARD_PROGRESS_TOTAL_WITH_TIME",
                    {doneText, totalText, StringForRemainingTime(remaining)});
    }
    return ReplaceEllipses(
        Text(L"IDS_PASTEBOARD_PROGRESS_TOTAL_ESTIMATING", {doneText, totalText}));
}

std::wstring PasteboardDownloadProgress::StringForRemainingTime(double t)
{
    if (std::fabs(t) < DBL_EPSILON)
    {
        return std::wstring();
    }
    if (t > 0 && t < 7)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_FIVE_SECONDS");
    }
    if (t < 13)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_TEN_SECONDS");
    }
    if (t < 60)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_LESS_THAT_A_MINUTE");
    }
    if (t < 90)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_A_MINUTE");
    }
    if (t < 3600)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_X_MINUTES",
                    {std::to_wstring(static_cast<std::int64_t>(t / 60))});
    }
    if (t < 7200)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_AN_HOUR");
    }
    if (t < 86400)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_X_HOURS",
                    {std::to_wstring(static_cast<std::int64_t>(t / 3600))});
    }
    if (t < 172800)
    {
        return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_A_DAY");
    }
    return Text(L"IDS_PASTEBOARD_PROGRESS_ABOUT_X_DAYS",
                {std::to_wstring(static_cast<std::int64_t>(t / 86400))});
}

PasteboardDownloadQueue::PasteboardDownloadQueue()
    : m_thread(std::make_unique<klhelper::CThread>([this] { Run(); }))
{
    m_thread->Start();
}

PasteboardDownloadQueue::~PasteboardDownloadQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_changed.notify_all();
    m_thread->Join();
}

void PasteboardDownloadQueue::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_changed.notify_all();
}

bool PasteboardDownloadQueue::WaitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_tasks.empty() && !m_busy; });
}

void PasteboardDownloadQueue::Run()
{
    klhelper::LogThreadName(L"com.kolmarinth.pasteboard");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;)
    {
        m_changed.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping)
        {
            return;
        }
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        m_busy = false;
        m_changed.notify_all();
    }
}

PasteboardDownloadItem::PasteboardDownloadItem(
    std::shared_ptr<PasteboardFileProvider> fileProvider,
    std::shared_ptr<PasteboardDataDownloader> downloader,
    std::shared_ptr<PasteboardFileInformation> fileInformation, std::string targetFolder)
    : m_fileProvider(std::move(fileProvider)),
      m_downloader(std::move(downloader)),
      m_fileInformation(std::move(fileInformation)),
      m_targetFolder(std::move(targetFolder))
{
}

PasteboardDownloadItem::~PasteboardDownloadItem() = default;

void PasteboardDownloadItem::StartDownloadOnQueue(PasteboardDownloadQueue& queue,
                                                  std::function<void()> onChange)
{
    if (!m_fileInformation)
    {
        m_downloadState = Finished;
        return;
    }
    std::vector<std::shared_ptr<PasteboardFileInformation>> files;
    m_fileInformation->CreateFileStructureAtFolder(m_targetFolder, files);
    std::uint64_t total = 0;
    for (const auto& file : files)
    {
        total += file->GetFileSize();
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_onChange = std::move(onChange);
        m_title = Text(L"IDS_PASTEBOARD_PROGRESS_TITLE",
                       {klhelper::Utf8ToWString(m_fileInformation->GetName()),
                        klhelper::Utf8ToWString(LastComponent(m_targetFolder))});
        m_progressFigures = std::make_shared<PasteboardDownloadProgress>(total);
        m_subtitle = m_progressFigures->LocalizedProgressInformation();
        m_lastUpdate = std::chrono::steady_clock::now();
    }
    m_downloadsStarted = static_cast<std::uint32_t>(files.size());
    if (files.empty())
    {
        m_downloadState = Finished;
        m_fileProvider.reset();
        return;
    }
    const auto self = shared_from_this();
    for (const auto& file : files)
    {
        queue.Post([self, file]() { self->DownloadFile(file); });
    }
}

void PasteboardDownloadItem::DownloadFile(const std::shared_ptr<PasteboardFileInformation>& file)
{
    const std::string temporaryPath = file->GetFilePath();
    int error = 0;
    std::unique_ptr<std::FILE, FileCloser> handle(
        klplatform::OpenOwnFileNoFollow(temporaryPath, "wb", error));
    std::uint64_t received = 0;
    const std::uint64_t size = file->GetFileSize();
    bool writeFailed = !handle;
    const auto callback = [&](const std::uint8_t* bytes, std::uint32_t length)
    {
        received += length;
        std::shared_ptr<PasteboardDownloadProgress> progress;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            progress = m_progressFigures;
        }
        if (!progress)
        {
            return;
        }
        progress->AddBytesDownloaded(length);
        if (handle && length > 0 && std::fwrite(bytes, 1, length, handle.get()) != length)
        {
            writeFailed = true;
        }
        ShowProgress(*progress, received, length, size);
    };
    const bool complete =
        m_downloader && m_downloader->StartDownload(callback, file->GetIndex(), size,
                                                    klhelper::Utf8ToWString(file->GetName()));
    if (handle && std::fflush(handle.get()) != 0)
    {
        writeFailed = true;
    }
    handle.reset();
    if (complete && !writeFailed)
    {
        DownloadFinished(temporaryPath, file);
    }
    else
    {
        DownloadFailed(temporaryPath);
    }
    FinishAfterLastDownload();
}

void PasteboardDownloadItem::ShowProgress(const PasteboardDownloadProgress& progress,
                                          std::uint64_t received, std::uint32_t length,
                                          std::uint64_t size)
{
    // The first and the last block show at once; those between at most once
    // an update interval.
    const auto now = std::chrono::steady_clock::now();
    bool update = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        update = received == length || received == size || now - m_lastUpdate > kUpdateInterval;
        if (update)
        {
            m_progress = progress.FractionCompleted();
            m_subtitle = progress.LocalizedProgressInformation();
            m_lastUpdate = now;
        }
    }
    if (update)
    {
        Changed();
    }
}

void PasteboardDownloadItem::FinishAfterLastDownload()
{
    const std::uint32_t finished = m_downloadsFinished;
    const std::uint32_t failed = m_downloadsFailed;
    const std::uint32_t started = m_downloadsStarted;
    if (finished + failed != started)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"Pasteboard: %1% of %2% files were downloaded "
                                      L"successfully, %3% files failed") %
                      finished % started % failed,
                  klhelper::LogLevelInfo);
    State state = Finished;
    if (failed > 0)
    {
        state = FinishedWithFailures;
        if (failed == started)
        {
            TrashFileAtPath(m_fileInformation->GetFilePath());
        }
    }
    m_downloadState = state;
    m_fileProvider.reset();
    Changed();
}

void PasteboardDownloadItem::DownloadFinished(
    const std::string& temporaryPath, const std::shared_ptr<PasteboardFileInformation>& file)
{
    klhelper::Log(L"Pasteboard: Download successful", klhelper::LogLevelInfo);
    const std::string folder = std::filesystem::path(temporaryPath).parent_path().string();
    const std::string target = AvailableFilePath(folder, file->GetName(), file->GetPathExtension());
    if (::rename(temporaryPath.c_str(), target.c_str()) == 0)
    {
        klhelper::Log(L"Pasteboard: Move to final location of downloaded file succeeded.",
                      klhelper::LogLevelInfo);
    }
    else
    {
        klhelper::Log(L"Pasteboard: Move to final location of downloaded file failed.",
                      klhelper::LogLevelError);
    }
    ++m_downloadsFinished;
}

void PasteboardDownloadItem::DownloadFailed(const std::string& temporaryPath)
{
    klhelper::Log(L"Pasteboard: Download failed, moving partial file to trash",
                  klhelper::LogLevelInfo);
    TrashFileAtPath(temporaryPath);
    ++m_downloadsFailed;
}

void PasteboardDownloadItem::TrashFileAtPath(const std::string& path)
{
    struct stat status;
    if (path.empty() || ::lstat(path.c_str(), &status) != 0)
    {
        return;
    }
    const std::string data =
        std::filesystem::path(klplatform::ProductFolder(klplatform::FolderKind::ApplicationSupport,
                                                        klplatform::FolderDomain::User))
            .parent_path()
            .string();
    if (data.empty())
    {
        return;
    }
    const std::string files = data + "/Trash/files";
    const std::string info = data + "/Trash/info";
    std::error_code error;
    std::filesystem::create_directories(files, error);
    std::filesystem::create_directories(info, error);
    std::string name = LastComponent(path);
    std::string split;
    std::string extension;
    SplitFileName(name, split, extension);
    const std::string target = AvailableFilePath(files, split, extension);
    name = LastComponent(target);
    // The record of where it came from first, as the trash's rules want.
    char date[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
    int openError = 0;
    std::unique_ptr<std::FILE, FileCloser> record(
        klplatform::OpenOwnFileNoFollow(info + "/" + name + ".trashinfo", "w", openError, true));
    if (record)
    {
        std::fprintf(record.get(), "[Trash Info]\nPath=%s\nDeletionDate=%s\n",
                     klhelper::PercentEncode(path, "-._~/").c_str(), date);
    }
    record.reset();
    std::filesystem::rename(path, target, error);
}

std::wstring PasteboardDownloadItem::GetTitle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

std::wstring PasteboardDownloadItem::GetSubtitle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_subtitle;
}

float PasteboardDownloadItem::GetProgress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

void PasteboardDownloadItem::Stop()
{
    if (m_downloader)
    {
        m_downloader->StopDownload();
    }
}

void PasteboardDownloadItem::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onChange = nullptr;
    m_progressFigures.reset();
    m_subtitle.clear();
    m_title.clear();
}

void PasteboardDownloadItem::Changed()
{
    std::function<void()> onChange;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        onChange = m_onChange;
    }
    if (onChange)
    {
        onChange();
    }
}

}  // namespace kldatatransceiver
