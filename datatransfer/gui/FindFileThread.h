#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/files/FileManagerHelpers.h"

namespace klhelper
{
class CThread;
}

namespace klgui
{

// What a listing of a local folder reports, on its own thread.
class CFindFileSignal
{
public:
    virtual ~CFindFileSignal() = default;
    virtual void OnFileFound(const klhelper::WIN32_FIND_DATA& record,
                             const std::string& folder) = 0;
    virtual void OnFolderFound(const klhelper::WIN32_FIND_DATA& record,
                               const std::string& folder) = 0;
    virtual void OnFindStarted() = 0;
    // Once per listing, also after a failure (with its code).
    virtual void OnFindFinished(const std::string& folder, int code) = 0;
    // The folder could not be listed; the code may be replaced.
    virtual void OnFindFailed(int& code) = 0;
};

// The listing of one local folder on a thread of its own ("FindFile"): one
// OnFindStarted, each entry (folders by what links point to), one
// OnFindFinished; a folder that cannot be listed reports OnFindFailed just
// before its end. Stop ends the listing before the next entry, and a
// stopped listing reports no end (it has only part of the folder); the
// destructor stops and waits for the thread unless it runs on it (the
// signal may drop the listing from inside OnFindFailed).
class CFindFileThread
{
public:
    // The signal may be absent; the listing starts at once.
    CFindFileThread(const std::weak_ptr<CFindFileSignal>& signal, const std::string& folder);
    virtual ~CFindFileThread();
    CFindFileThread(const CFindFileThread&) = delete;
    CFindFileThread& operator=(const CFindFileThread&) = delete;

    void Stop();

private:
    void threadRun(const std::weak_ptr<CFindFileSignal>& signal, const std::string& folder);

    std::mutex m_mutex;
    std::shared_ptr<klhelper::CThread> m_thread;
};

}  // namespace klgui
