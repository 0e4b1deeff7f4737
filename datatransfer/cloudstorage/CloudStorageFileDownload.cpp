#include "datatransfer/cloudstorage/CloudStorageFileDownload.h"

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"

namespace kldatatransceiver
{
namespace CloudStorage
{

CloudStorageFileDownload::CloudStorageFileDownload(const std::weak_ptr<CloudStorageFileInfo>& file)
    : m_file(file)
{
}

void CloudStorageFileDownload::Download(const std::filesystem::path& localFilePath)
{
    const auto file = m_file.lock();
    if (!file)
    {
        return;
    }
    m_progress = 0;
    file->SetLocalFilePath(localFilePath);
    file->SetState(FileSharing::FSFileStateDownloading);
    NotifyEvent(DownloadEvent::Started);
    Start();
}

void CloudStorageFileDownload::OnMainThread(
    const std::function<void(CloudStorageFileDownload&)>& step)
{
    const auto mainThread = GetMainThreadCall();
    if (!mainThread)
    {
        klhelper::Log(L"CloudStorageFileDownload: no main thread, the report is dropped",
                      klhelper::LogLevelWarning);
        return;
    }
    const std::weak_ptr<CloudStorageFileDownload> weak = weak_from_this();
    mainThread->Post(
        [weak, step]
        {
            if (const auto self = weak.lock())
            {
                step(*self);
            }
        });
}

void CloudStorageFileDownload::OnProgress(int percent)
{
    OnMainThread(
        [percent](CloudStorageFileDownload& self)
        {
            if (percent <= self.m_progress)
            {
                return;
            }
            self.m_progress = percent;
            self.NotifyEvent(DownloadEvent::Progress);
        });
}

void CloudStorageFileDownload::OnFinished()
{
    OnMainThread(
        [](CloudStorageFileDownload& self)
        {
            const auto file = self.m_file.lock();
            if (!file)
            {
                return;
            }
            file->SetState(FileSharing::FSFileStateDownloaded);
            if (self.m_progress < 100)
            {
                self.m_progress = 100;
            }
            self.NotifyEvent(DownloadEvent::Finished);
        });
}

void CloudStorageFileDownload::OnFailed()
{
    OnMainThread(
        [](CloudStorageFileDownload& self)
        {
            const auto file = self.m_file.lock();
            if (!file)
            {
                return;
            }
            file->SetLocalFilePath(std::filesystem::path());
            file->SetState(FileSharing::FSFileStateOffered);
            self.m_progress = 0;
            self.NotifyEvent(DownloadEvent::Canceled);
        });
}

void CloudStorageFileDownload::NotifyEvent(DownloadEvent event)
{
    const auto file = m_file.lock();
    if (m_callback && file)
    {
        // A copy: the callback may clear the download's callback.
        const EventCallback callback = m_callback;
        callback(file->GetId(), event);
    }
}

}  // namespace CloudStorage
}  // namespace kldatatransceiver
