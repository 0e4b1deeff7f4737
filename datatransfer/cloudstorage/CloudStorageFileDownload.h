#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <filesystem>

namespace kldatatransceiver
{
namespace CloudStorage
{

class CloudStorageFileInfo;

enum class DownloadEvent : std::uint32_t
{
    Started = 0,
    Progress = 1,
    Finished = 2,
    Canceled = 3,
};

// One download of a cloud file from its download address: keeps the file
// record's state, local path and progress up to date and reports each step
// to its event callback. The transfer itself belongs to the derived class.
//
// Threads: Download and Cancel run on the main thread. The transfer's
// reports (OnProgress, OnFinished, OnFailed) may come from any thread; they
// are moved to the main thread before they touch the record or call back,
// and are dropped once the download is gone.
class CloudStorageFileDownload : public std::enable_shared_from_this<CloudStorageFileDownload>
{
public:
    using EventCallback = std::function<void(std::uint32_t fileId, DownloadEvent event)>;

    explicit CloudStorageFileDownload(const std::weak_ptr<CloudStorageFileInfo>& file);
    virtual ~CloudStorageFileDownload() = default;
    CloudStorageFileDownload(const CloudStorageFileDownload&) = delete;
    CloudStorageFileDownload& operator=(const CloudStorageFileDownload&) = delete;

    virtual void Init() {}
    // Sets the file's local path and state 2, reports Started, then starts
    // the transfer; nothing when the file is gone.
    void Download(const std::filesystem::path& localFilePath);
    virtual void Cancel() = 0;

    void SetEventCallback(const EventCallback& callback) { m_callback = callback; }
    void ClearEventCallback() { m_callback = nullptr; }
    // The last reported percentage.
    int GetProgress() const { return m_progress; }

protected:
    virtual void Start() = 0;

    // Only a higher percentage than the last counts.
    void OnProgress(int percent);
    void OnFinished();
    void OnFailed();

    const std::weak_ptr<CloudStorageFileInfo> m_file;

private:
    void OnMainThread(const std::function<void(CloudStorageFileDownload&)>& step);
    void NotifyEvent(DownloadEvent event);

    EventCallback m_callback;
    int m_progress = 0;
};

// Makes the downloads of a session's cloud files.
class ICloudStorageFileDownloadFactory
{
public:
    virtual ~ICloudStorageFileDownloadFactory() = default;
    virtual std::shared_ptr<CloudStorageFileDownload> CreateDownload(
        const std::weak_ptr<CloudStorageFileInfo>& file) = 0;
};

}  // namespace CloudStorage
}  // namespace kldatatransceiver
