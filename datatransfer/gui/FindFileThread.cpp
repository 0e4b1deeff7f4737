#include "datatransfer/gui/FindFileThread.h"

#include <filesystem>
#include <system_error>

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/threads/CThread.h"

namespace klgui
{
namespace fs = std::filesystem;

CFindFileThread::CFindFileThread(const std::weak_ptr<CFindFileSignal>& signal,
                                 const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_thread =
        std::make_shared<klhelper::CThread>([this, signal, folder] { threadRun(signal, folder); });
    m_thread->Start();
}

CFindFileThread::~CFindFileThread()
{
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        thread = std::move(m_thread);
    }
    if (thread)
    {
        thread->Stop();
        // Returns at once on the listing thread itself.
        thread->Join();
    }
}

void CFindFileThread::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread)
    {
        m_thread->Stop();
    }
}

void CFindFileThread::threadRun(const std::weak_ptr<CFindFileSignal>& weakSignal,
                                const std::string& folder)
{
    std::shared_ptr<klhelper::CThread> own;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        own = m_thread;
    }
    klhelper::LogThreadName(L"FindFile");
    const auto signal = weakSignal.lock();
    if (signal)
    {
        signal->OnFindStarted();
    }
    bool listed = false;
    bool stopped = false;
    if (klhelper::CFileManager::CheckIsDirectory(folder) == klhelper::CFileManager::CheckYes)
    {
        std::error_code error;
        fs::directory_iterator entry(folder, error);
        while (!error)
        {
            if (entry == fs::directory_iterator())
            {
                listed = true;
                break;
            }
            if (own && own->IsStopRequested())
            {
                stopped = true;
                break;
            }
            if (signal)
            {
                klhelper::WIN32_FIND_DATA record{};
                try
                {
                    record = klhelper::CFileManager::Get_WIN32_FIND_DATA(entry->path().string());
                }
                catch (const std::exception& failure)
                {
                    klhelper::Log(
                        klhelper::LogFormat(L"FindFileThread.threadRun: %1%") % failure.what(),
                        klhelper::LogLevelError);
                    record = klhelper::WIN32_FIND_DATA();
                }
                std::error_code kind;
                const bool isFolder = fs::is_directory(entry->path(), kind);
                if (isFolder)
                {
                    signal->OnFolderFound(record, folder);
                }
                else
                {
                    signal->OnFileFound(record, folder);
                }
            }
            entry.increment(error);
        }
    }
    // From here on only the arguments and the own copy are used: the signal
    // may drop this object inside OnFindFailed. A stopped listing ends
    // unreported: it holds only part of the folder, which shown as the
    // folder would lose rows (and the selection of the rows lost); the
    // listing that stopped it reports.
    if (!stopped && signal)
    {
        int code = 0;
        if (!listed)
        {
            signal->OnFindFailed(code);
        }
        signal->OnFindFinished(folder, code);
    }
    if (own)
    {
        own->Stop();
    }
}

}  // namespace klgui
