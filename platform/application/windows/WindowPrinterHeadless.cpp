#include "platform/application/windows/WindowPrinter.h"

#include <cstdio>
#include <mutex>

namespace klplatform
{

namespace
{
std::mutex& PrintMutex()
{
    static std::mutex mutex;
    return mutex;
}
}  // namespace

void PrintWindowState(const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& labels)
{
    std::lock_guard<std::mutex> lock(PrintMutex());
    std::string text = "[window] " + title + "\n";
    for (const auto& [label, value] : labels)
    {
        text += "  " + label + ": " + value + "\n";
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

void PrintWindowClosed(const std::string& title)
{
    std::lock_guard<std::mutex> lock(PrintMutex());
    std::fputs(("[window closed] " + title + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace klplatform
