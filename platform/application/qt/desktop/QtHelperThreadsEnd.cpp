#include "platform/application/qt/desktop/QtHelperThreadsEnd.h"

#include <QThreadPool>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace klplatform
{
namespace
{
// The kernel's names of the threads: Qt names a thread after its class
// ("QDBusConnectionManager") or its pool, cut to the kernel's 15 characters.
constexpr const char* kBusThreadName = "QDBusConnection";
constexpr const char* kPoolThreadName = "Thread (pooled)";
// An ending thread is gone within microseconds; a thread still there after
// this long is not ending, and the exit goes on without it.
constexpr auto kPatience = std::chrono::seconds(1);
constexpr auto kLookInterval = std::chrono::milliseconds(1);

bool ThreadRuns(const char* threadName)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == threadName)
        {
            return true;
        }
    }
    return false;
}

void WaitForThreadsNamed(const char* threadName)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (ThreadRuns(threadName) && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(kLookInterval);
    }
}

void WaitForBusThread()
{
    WaitForThreadsNamed(kBusThreadName);
}
}  // namespace

void WaitAtExitForQtBusThread()
{
    static const bool registered = std::atexit(&WaitForBusThread) == 0;
    (void)registered;
}

void EndQtPoolThreads()
{
    QThreadPool::globalInstance()->waitForDone();
    WaitForThreadsNamed(kPoolThreadName);
}

}  // namespace klplatform
