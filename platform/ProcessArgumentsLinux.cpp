#include "platform/ProcessArguments.h"

#include <mutex>

namespace klplatform
{
namespace
{

std::mutex g_argumentsMutex;
std::vector<std::string> g_arguments;

}  // namespace

void SetProcessArguments(int argc, const char* const* argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i)
    {
        arguments.emplace_back(argv[i]);
    }
    std::lock_guard<std::mutex> lock(g_argumentsMutex);
    g_arguments.swap(arguments);
}

std::vector<std::string> GetProcessArguments()
{
    std::lock_guard<std::mutex> lock(g_argumentsMutex);
    return g_arguments;
}

}  // namespace klplatform
