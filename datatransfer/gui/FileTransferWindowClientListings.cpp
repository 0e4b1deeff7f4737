// The client's file-transfer window's listings: the local folder read on a
// listing thread, the partner's folder as its thread reports it.
#include <algorithm>

#include "core/logging/Logging.h"
#include "datatransfer/gui/FileTransferWindowClient.h"
#include "datatransfer/gui/FileTransferWindowText.h"
#include "datatransfer/gui/FiletransferController.h"

namespace klgui
{
namespace
{
using filetransferwindow::Text;

constexpr std::uint32_t kAttributeRoot = klhelper::WIN32_FIND_DATA::kAttributeDrive;
constexpr std::uint32_t kAttributeFolderBit = klhelper::WIN32_FIND_DATA::kAttributeFolder;

std::int64_t UnixTimeOf(const klhelper::WIN32_FIND_DATA& record)
{
    const std::uint64_t fileTime = record.ftLastWriteTime.Get();
    return fileTime == 0
               ? 0
               : static_cast<std::int32_t>(klhelper::CFileManager::FileTimeToUnixTime(fileTime));
}
}  // namespace

std::vector<FileTableEntry> FileTransferWindowClient::RemoteRows(
    const std::string& folder, const std::vector<klhelper::WIN32_FIND_DATA>& records)
{
    std::vector<FileTableEntry> rows;
    if (!folder.empty() || records.empty())
    {
        rows.push_back(FileTableEntry::NavigateUpwardsEntry());
    }
    for (const auto& record : records)
    {
        FileTableEntry row;
        row.name = klhelper::CFileManager::GetFindDataFileName(record);
        std::replace(row.name.begin(), row.name.end(), L'\\', L'/');
        row.modified = UnixTimeOf(record);
        if ((record.dwFileAttributes & kAttributeFolderBit) != 0)
        {
            row.directory = true;
            row.type = record.dwReserved0 != 0 ? L"SpecialFolder" : Text(L"IDS_FT_STRING_FOLDER");
        }
        else if ((record.dwFileAttributes & kAttributeRoot) != 0)
        {
            row.directory = true;
            row.root = true;
            row.type = L"Root";
        }
        else
        {
            row.type = L"File";
            row.hasSize = true;
            row.size = klhelper::CFileManager::GetFindDataFileSize(record);
        }
        rows.push_back(row);
    }
    FileTableSortDescriptor::Sort(rows, FileTableSortDescriptor::DefaultOrder());
    return rows;
}

FileTableEntry FileTransferWindowClient::LocalRow(const klhelper::WIN32_FIND_DATA& record,
                                                  bool folder)
{
    FileTableEntry row;
    row.name = klhelper::CFileManager::GetFindDataFileName(record);
    if (!folder)
    {
        row.type = L"File";
        row.hasSize = true;
        row.size = klhelper::CFileManager::GetFindDataFileSize(record);
        row.modified = UnixTimeOf(record);
        return row;
    }
    row.directory = true;
    if ((record.dwFileAttributes & kAttributeFolderBit) != 0)
    {
        row.type = record.dwReserved0 != 0 ? L"SpecialFolder" : Text(L"IDS_FT_STRING_FOLDER");
        row.modified = UnixTimeOf(record);
    }
    else if ((record.dwFileAttributes & kAttributeRoot) != 0)
    {
        row.type = L"Root";
    }
    return row;
}

void FileTransferWindowClient::NavigateToLocalPath(const std::string& path)
{
    // One navigation at a time: two listings running side by side (a
    // refresh after a deletion beside one after a change of the folder)
    // would mix their rows, and a row missing from the mix leaves the
    // selection. The listing's callbacks take m_lock, never this one.
    std::lock_guard<std::mutex> navigating(m_localNavigationMutex);
    std::shared_ptr<CFindFileThread> previous;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        previous = std::move(m_search);
    }
    // Stopped and waited for outside the lock its callbacks take.
    if (previous)
    {
        previous->Stop();
        previous.reset();
    }
    if (!path.empty())
    {
        auto search = std::make_shared<CFindFileThread>(
            std::weak_ptr<CFindFileSignal>(
                std::static_pointer_cast<CFindFileSignal>(shared_from_this())),
            path);
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (!m_closed)
        {
            m_search = std::move(search);
        }
        return;
    }
    OnFindStarted();
    for (const auto& record : klhelper::CFileManager::GetDriveList(true))
    {
        OnFolderFound(record, std::string());
    }
    OnFindFinished(std::string(), 0);
}

void FileTransferWindowClient::OnFindStarted()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localFound.clear();
    if (m_controller)
    {
        m_controller->LocalFindStart();
    }
}

void FileTransferWindowClient::OnFileFound(const klhelper::WIN32_FIND_DATA& record,
                                           const std::string&)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localFound.push_back(LocalRow(record, false));
    if (m_controller)
    {
        m_controller->FoundLocalFileItem(m_localFound.back());
    }
}

void FileTransferWindowClient::OnFolderFound(const klhelper::WIN32_FIND_DATA& record,
                                             const std::string&)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localFound.push_back(LocalRow(record, true));
    if (m_controller)
    {
        m_controller->FoundLocalFileItem(m_localFound.back());
    }
}

void FileTransferWindowClient::OnFindFinished(const std::string& folder, int)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_localShown = std::move(m_localFound);
    m_localFound.clear();
    m_localShownFolder = folder;
    if (m_controller)
    {
        m_controller->LocalFindEnd(folder);
    }
    m_localFolder = folder;
}

void FileTransferWindowClient::OnFindFailed(int&)
{
    WriteToLog(Text(L"IDS_FT_MSG_FOLDER_ACCESS_DENIED"));
    std::shared_ptr<CFindFileThread> search;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        search = std::move(m_search);
    }
    // Dropped on its own thread: its end does not wait for itself.
    if (search)
    {
        search->Stop();
    }
}

void FileTransferWindowClient::NavigateToRemotePath(const std::string& path)
{
    std::shared_ptr<kldatatransceiver::IClassicalFileTransferOperationHandlerClient> operations;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        operations = m_operations;
    }
    if (operations)
    {
        operations->RequestDirectory(path);
    }
}

void FileTransferWindowClient::ShowRemoteListing(
    const std::string& folder, const std::vector<klhelper::WIN32_FIND_DATA>& records)
{
    std::vector<FileTableEntry> rows = RemoteRows(folder, records);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_closed)
    {
        return;
    }
    m_remoteFolder = folder;
    m_remoteShown = rows;
    m_remoteShownFolder = folder;
    if (!m_controller)
    {
        return;
    }
    if (folder.empty())
    {
        // The partner's roots are the choices of its folder field.
        std::vector<std::string> roots;
        for (const auto& record : records)
        {
            if ((record.dwFileAttributes & kAttributeRoot) != 0)
            {
                roots.push_back(
                    klhelper::WStringToUtf8(klhelper::CFileManager::GetFindDataFileName(record)));
            }
        }
        m_controller->SetRemotePaths(std::move(roots));
    }
    m_controller->FoundRemoteFiles(rows, folder);
}

void FileTransferWindowClient::OnDirectoryContent(const FindRecords& records, int count,
                                                  const std::string& folder, const DriveTypes&)
{
    std::vector<klhelper::WIN32_FIND_DATA> copied;
    if (records)
    {
        copied.assign(
            records->begin(),
            records->begin() + std::min<std::size_t>(records->size(),
                                                     static_cast<std::size_t>(std::max(count, 0))));
    }
    PostToMainThread([folder, copied](FileTransferWindowClient& logic)
                     { logic.ShowRemoteListing(folder, copied); });
}

void FileTransferWindowClient::OnRenameDone()
{
    PostToMainThread([](FileTransferWindowClient& logic)
                     { logic.NavigateToRemotePath(logic.GetCurrentRemoteDirectory()); });
}

}  // namespace klgui
