/*
 * Presents one file record together with the controller that manages it. Plain properties come
 * from the record, while the owner's name, running progress, options and all actions go through
 * the controller by file id. The controller is held weakly, so each such call locks it first and
 * falls back to a default or does nothing once it is gone. A missing record is handled the same
 * way.
 */
#include "datatransfer/filesharing/FileInfoContainer.h"

#include "app/text/TranslateStringID.h"
#include "datatransfer/filesharing/IFileShareController.h"

namespace kldatatransceiver
{
namespace FileSharing
{

FileInfoContainer::FileInfoContainer(const std::shared_ptr<FSFileInfo>& record,
                                     const std::weak_ptr<IFileShareController>& controller)
    : m_record(record), m_controller(controller)
{
}

std::uint32_t FileInfoContainer::GetId() const
{
    // Record ids are counted from 1, so 0 stands for no record.
    return m_record ? m_record->GetId() : 0;
}

std::wstring FileInfoContainer::GetName() const
{
    return m_record ? m_record->GetName() : std::wstring();
}

std::uint64_t FileInfoContainer::GetSize() const
{
    return m_record ? m_record->GetSize() : 0;
}

std::uint32_t FileInfoContainer::GetState() const
{
    // FSFileState starts at 1, so 0 matches none of its states.
    return m_record ? m_record->GetState() : 0;
}

std::string FileInfoContainer::GetLocalPath() const
{
    return m_record ? m_record->GetLocalPath() : std::string();
}

std::string FileInfoContainer::GetLocalFilePath() const
{
    return m_record ? m_record->GetLocalFilePath() : std::string();
}

bool FileInfoContainer::IsDirectory() const
{
    return m_record && m_record->IsDirectory();
}

std::wstring FileInfoContainer::GetOwnerName() const
{
    const auto controller = m_controller.lock();
    // Only the controller can turn the owner's identifier into a name, so the placeholder also
    // appears when the record is present but the controller is gone.
    if (!m_record || !controller)
    {
        return TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    }
    return controller->GetOwnerName(m_record->GetOwner());
}

std::uint32_t FileInfoContainer::GetProgress() const
{
    if (!m_record)
    {
        return 0;
    }
    // Decided before the controller is needed, so a finished download still reads 100 after the
    // controller has gone.
    if (m_record->GetState() == FSFileStateDownloaded)
    {
        return 100;
    }
    if (m_record->GetState() != FSFileStateDownloading)
    {
        return 0;
    }
    const auto controller = m_controller.lock();
    return controller ? controller->GetProgress(m_record->GetId()) : 0;
}

std::shared_ptr<FileInfoOptions> FileInfoContainer::GetOptions() const
{
    auto options = std::make_shared<FileInfoOptions>();
    if (!m_record)
    {
        return options;
    }
    // Set before the lock: without a controller the caller gets the right file id with no option
    // bits, so nothing is permitted.
    options->fileId = m_record->GetId();
    if (const auto controller = m_controller.lock())
    {
        *options = controller->GetFileInfoOptions(m_record->GetId());
    }
    return options;
}

void FileInfoContainer::Refresh()
{
    if (!m_record)
    {
        return;
    }
    if (const auto controller = m_controller.lock())
    {
        // If the controller answers null, the container becomes empty: the getters return their
        // defaults, and later refreshes stop at the check above because no id is left to ask for.
        m_record = controller->GetFileInfo(m_record->GetId());
    }
}

void FileInfoContainer::Remove()
{
    // The locked pointer keeps the controller alive until the call returns.
    const auto controller = m_controller.lock();
    if (m_record && controller)
    {
        controller->StopSharing(m_record->GetId());
    }
}

void FileInfoContainer::Download(const std::filesystem::path& folder, bool overwrite)
{
    const auto controller = m_controller.lock();
    if (m_record && controller)
    {
        controller->DoStartDownload(m_record->GetId(), folder, overwrite);
    }
}

void FileInfoContainer::Cancel()
{
    const auto controller = m_controller.lock();
    if (m_record && controller)
    {
        controller->CancelDownload(m_record->GetId());
    }
}

}  // namespace FileSharing
}  // namespace kldatatransceiver
