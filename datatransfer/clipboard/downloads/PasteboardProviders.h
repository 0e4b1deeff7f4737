#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/observers/FileSystemObserverDelegate.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "platform/application/pasteboard/Pasteboard.h"

class FileSystemObserver;

namespace kldatatransceiver
{

class ClipboardReceiver;
class PasteboardFileInformation;

// Fetches one row, or one file of the file-contents row, of a partner's
// clipboard through the receiver's acknowledged buffer, blocking the
// calling thread until the data is complete or fails (each wait bounded by
// the buffer's limit of silence). One download per object; StopDownload may
// come from any thread and takes effect before the next read.
class PasteboardDataDownloader
{
public:
    static constexpr std::uint32_t kReadSize = 4096;
    using Callback = std::function<void(const std::uint8_t* bytes, std::uint32_t length)>;

    PasteboardDataDownloader(std::weak_ptr<ClipboardReceiver> receiver,
                             std::shared_ptr<ClipboardContent> content,
                             std::shared_ptr<ClipboardContentRow> sourceRow);
    virtual ~PasteboardDataDownloader() = default;

    // True when the data arrived completely.
    bool StartDownload(const Callback& callback, std::uint64_t size);
    virtual bool StartDownload(const Callback& callback, std::uint32_t dataIndex,
                               std::uint64_t size, const std::wstring& fileName);
    void StopDownload() { m_shouldRun = false; }
    bool ShouldRun() const { return m_shouldRun; }

private:
    const std::weak_ptr<ClipboardReceiver> m_receiver;
    const std::shared_ptr<ClipboardContent> m_content;
    const std::shared_ptr<ClipboardContentRow> m_sourceRow;
    std::atomic<bool> m_shouldRun{true};
};

// What both providers share: the receiver (weakly) and the content whose
// promises they keep.
class PasteboardBaseProvider
{
public:
    PasteboardBaseProvider(std::weak_ptr<ClipboardReceiver> receiver,
                           std::shared_ptr<ClipboardContent> content)
        : m_receiver(std::move(receiver)), m_content(std::move(content))
    {
    }

    // The row named exactly like the type, else the row of the type's common
    // format (then `isCommon` is set); null when none fits.
    std::shared_ptr<ClipboardContentRow> RowWithType(const std::wstring& type,
                                                     bool* isCommon) const;
    // The row's data: inline, or fetched from the partner (nullopt when the
    // fetch fails).
    std::optional<klplatform::PasteboardBytes> DataForRow(
        const std::shared_ptr<ClipboardContentRow>& row) const;

protected:
    const std::weak_ptr<ClipboardReceiver> m_receiver;
    const std::shared_ptr<ClipboardContent> m_content;
};

// Keeps the promises of data types: fetches the whole format when a paste
// asks for it. Common-format text loses its terminating NULs.
class PasteboardDataProvider : public PasteboardBaseProvider,
                               public klplatform::PasteboardItemProvider
{
public:
    using PasteboardBaseProvider::PasteboardBaseProvider;
    std::optional<klplatform::PasteboardBytes> ProvideData(const std::string& type) override;
};

// A download of one top-level entry of a file paste, as the download window
// sees it.
class PasteboardDownloadItem;

// Keeps the promise of the file-URL type: hands out the URL of an empty
// placeholder file, waits until a file manager has copied the placeholder
// into a folder, and starts the download of the partner's files there (one
// item per top-level entry, given to the item sink, the download window).
// The placeholder observer runs on the main loop.
class PasteboardFileProvider : public PasteboardBaseProvider,
                               public klplatform::PasteboardItemProvider,
                               public FileSystemObserverDelegate,
                               public std::enable_shared_from_this<PasteboardFileProvider>
{
public:
    // Posted with each download item of a paste, under the item key.
    static constexpr const char* kStartDownloadNotification =
        "PasteboardFileProviderStartDownloadNotification";
    static constexpr const char* kStartDownloadItemKey =
        "PasteboardFileProviderStartDownloadNotificationItemKey";

    PasteboardFileProvider(std::weak_ptr<ClipboardReceiver> receiver,
                           std::shared_ptr<ClipboardContent> content,
                           klplatform::Pasteboard& pasteboard);
    // Tells the receiver to stop providing.
    ~PasteboardFileProvider() override;

    std::optional<klplatform::PasteboardBytes> ProvideData(const std::string& type) override;
    std::vector<std::shared_ptr<PasteboardFileInformation>> PasteboardFileInformationList();

    void FileSystemObserverDidObserveChangeInFileAtURL(FileSystemObserver& observer,
                                                       const std::string& fileName,
                                                       const std::string& directoryUrl) override;
    void FileSystemObserverDidTimeout(FileSystemObserver& observer) override;

    // The folder whose subtree the placeholder observer watches (the home
    // folder unless set).
    static void SetObservedRoot(const std::string& root);

private:
    klplatform::Pasteboard& m_pasteboard;
    std::mutex m_mutex;
    std::shared_ptr<FileSystemObserver> m_observer;
    std::string m_placeholderPath;
    std::wstring m_pasteboardType;
};

}  // namespace kldatatransceiver
