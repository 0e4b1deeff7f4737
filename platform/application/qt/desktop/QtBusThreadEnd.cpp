#include "platform/application/qt/desktop/QtBusThreadEnd.h"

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
// The kernel's name of the manager's thread: Qt names a thread after its
// class ("QDBusConnectionManager"), cut to the kernel's 15 characters.
constexpr const char* kBusThreadName = "QDBusConnection";
// An ending thread is gone within microseconds; a thread still there after
// this long is not ending, and the exit goes on without it.
constexpr auto kPatience = std::chrono::seconds(1);
constexpr auto kLookInterval = std::chrono::milliseconds(1);

bool BusThreadRuns()
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == kBusThreadName)
        {
            return true;
        }
    }
    return false;
}

void WaitForBusThread()
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (BusThreadRuns() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(kLookInterval);
    }
}
}  // namespace

void WaitAtExitForQtBusThread()
{
    static const bool registered = std::atexit(&WaitForBusThread) == 0;
    (void)registered;
}

}  // namespace klplatform
