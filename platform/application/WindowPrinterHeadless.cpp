#include "platform/application/WindowPrinter.h"

#include <cstdio>
#include <mutex>

namespace klplatform
{

void PrintWindowState(const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& labels)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::string text = "[window] " + title + "\n";
    for (const auto& [label, value] : labels)
    {
        text += "  " + label + ": " + value + "\n";
    }
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace klplatform
