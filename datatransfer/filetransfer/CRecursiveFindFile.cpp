#include "datatransfer/filetransfer/CRecursiveFindFile.h"

#include <cerrno>

#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;

CRecursiveFindFile::CRecursiveFindFile(const std::wstring& name)
    : m_name(name.empty() ? L"RecursiveFindFile" : name)
{
}

CRecursiveFindFile::~CRecursiveFindFile()
{
    std::shared_ptr<klhelper::CThread> thread = GetThread();
    if (thread)
    {
        thread->Stop();
        thread->Join();
    }
}

void CRecursiveFindFile::Start(const std::string& rootFolder, const std::vector<std::string>& items,
                               int flags)
{
    m_rootFolder = rootFolder;
    m_items = items;
    m_flags = flags;
    std::lock_guard<std::mutex> lock(m_startMutex);
    m_thread = std::make_shared<klhelper::CThread>([this] { Run(); });
    m_thread->Start();
}

void CRecursiveFindFile::Stop()
{
    if (const auto thread = GetThread())
    {
        thread->Stop();
    }
}

std::shared_ptr<klhelper::CThread> CRecursiveFindFile::GetThread() const
{
    std::lock_guard<std::mutex> lock(m_startMutex);
    return m_thread;
}

bool CRecursiveFindFile::IsStopRequested() const
{
    const auto thread = GetThread();
    return thread && thread->IsStopRequested();
}

void CRecursiveFindFile::ReportFile(const fs::path& file, bool& stop)
{
    std::error_code error;
    std::uint64_t size = fs::file_size(file, error);
    if (error)
    {
        // The file is still reported, with size 0.
        size = 0;
        int code = error.value();
        FindError(*this, code);
    }
    FileFound(*this, file.string(), size, stop);
}

void CRecursiveFindFile::Run()
{
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
    }
    klhelper::LogThreadName(m_name);
    int result = 0;
    bool stop = false;
    FindStart(*this);

    m_currentFolder = m_rootFolder;
    std::vector<fs::path> folders;
    for (const auto& item : m_items)
    {
        if (IsStopRequested())
        {
            break;
        }
        const fs::path path = m_rootFolder / item;
        const std::string text = path.string();
        const bool isFolder =
            klhelper::CFileManager::CheckIsDirectory(text) == klhelper::CFileManager::CheckYes;
        if (!isFolder &&
            klhelper::CFileManager::CheckFileReadable(text) != klhelper::CFileManager::CheckYes)
        {
            int code = errno != 0 ? errno : ENOENT;
            FindError(*this, code);
            break;
        }
        if (isFolder)
        {
            folders.push_back(path);
            continue;
        }
        if (!IsStopRequested())
        {
            ReportFile(path, stop);
        }
        if (stop || IsStopRequested())
        {
            break;
        }
    }
    for (const auto& folder : folders)
    {
        if (stop || IsStopRequested())
        {
            break;
        }
        SearchInDirectory(folder, result, stop);
    }
    folders.clear();
    if (const auto thread = GetThread())
    {
        thread->Stop();
    }
    FindEnd(*this, result);
}

void CRecursiveFindFile::SearchInDirectory(const fs::path& folder, int& result, bool& stop)
{
    if (stop || IsStopRequested())
    {
        return;
    }
    m_currentFolder = folder;
    if (!IsStopRequested() && (m_flags & kNoFolderBeforeContent) == 0)
    {
        DirectoryFound(*this, folder.string(), stop);
        if (stop)
        {
            return;
        }
    }
    std::vector<fs::path> subFolders;
    std::error_code error;
    fs::directory_iterator entry(folder, error);
    if (error)
    {
        result = error.value();
        if (!IsStopRequested())
        {
            int code = result;
            FindError(*this, code);
        }
    }
    else
    {
        for (; entry != fs::directory_iterator();)
        {
            std::error_code kindError;
            const fs::file_status status = entry->symlink_status(kindError);
            if (!kindError)
            {
                if (status.type() == fs::file_type::directory)
                {
                    subFolders.push_back(entry->path());
                }
                else if (status.type() == fs::file_type::regular ||
                         status.type() == fs::file_type::unknown)
                {
                    if (!IsStopRequested())
                    {
                        ReportFile(entry->path(), stop);
                    }
                    if (stop || IsStopRequested())
                    {
                        return;
                    }
                }
            }
            entry.increment(error);
            if (error)
            {
                klhelper::Log(klhelper::LogFormat(L"RecursiveFindFile.searchInDirectory: "
                                                  L"FindNextFile error %1%") %
                                  error.value(),
                              klhelper::LogLevelError);
                break;
            }
        }
    }
    for (const auto& subFolder : subFolders)
    {
        if (stop || IsStopRequested())
        {
            return;
        }
        SearchInDirectory(subFolder, result, stop);
    }
    if (!IsStopRequested() && (m_flags & kFolderAfterContent) != 0)
    {
        DirectoryFound(*this, folder.string(), stop);
    }
}

}  // namespace kldatatransceiver
