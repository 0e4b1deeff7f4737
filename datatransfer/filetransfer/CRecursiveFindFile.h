#pragma once

#include <boost/signals2/signal.hpp>
#include <cstdint>
#include <filesystem>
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

// Walks a selection of files and folders under a root folder on a thread of
// its own and reports what it finds: the selected files first, in list
// order, then each selected folder depth first (its files before its
// sub-folders). The flags place the folder reports: by default a folder is
// reported before its content; kFolderAfterContent adds a report after it,
// kNoFolderBeforeContent drops the one before (both: post-order, as a
// delete needs it).
//
// Threads: connect the handlers before Start; they run on the walk's
// thread. A handler ends the walk by setting its stop argument; Stop asks
// the same from any thread without waiting. The destructor stops the walk
// and joins it, so releasing the last reference ends a running walk; it
// must not run on the walk's own thread (a handler must not drop the last
// reference).
class CRecursiveFindFile
{
public:
    static constexpr int kFolderAfterContent = 1;
    static constexpr int kNoFolderBeforeContent = 2;

    boost::signals2::signal<void(CRecursiveFindFile&)> FindStart;
    boost::signals2::signal<void(CRecursiveFindFile&, const std::string& path, std::uint64_t size,
                                 bool& stop)>
        FileFound;
    // The last system error the walk recorded, 0 when none.
    boost::signals2::signal<void(CRecursiveFindFile&, int result)> FindEnd;
    boost::signals2::signal<void(CRecursiveFindFile&, int& error)> FindError;
    boost::signals2::signal<void(CRecursiveFindFile&, const std::string& path, bool& stop)>
        DirectoryFound;

    // An empty name becomes "RecursiveFindFile"; the name is the thread's
    // name in the log.
    explicit CRecursiveFindFile(const std::wstring& name);
    virtual ~CRecursiveFindFile();
    CRecursiveFindFile(const CRecursiveFindFile&) = delete;
    CRecursiveFindFile& operator=(const CRecursiveFindFile&) = delete;

    // `items` are relative to `rootFolder`. A walk runs once.
    void Start(const std::string& rootFolder, const std::vector<std::string>& items, int flags);
    void Stop();
    // The walk's thread (empty before Start): handlers ask it whether a stop
    // was requested.
    std::shared_ptr<klhelper::CThread> GetThread() const;
    bool IsStopRequested() const;

protected:
    virtual void Run();

private:
    void SearchInDirectory(const std::filesystem::path& folder, int& result, bool& stop);
    void ReportFile(const std::filesystem::path& file, bool& stop);

    std::shared_ptr<klhelper::CThread> m_thread;
    mutable std::mutex m_startMutex;
    const std::wstring m_name;
    std::filesystem::path m_rootFolder;
    std::filesystem::path m_currentFolder;
    std::vector<std::string> m_items;
    int m_flags = 0;
};

}  // namespace kldatatransceiver
