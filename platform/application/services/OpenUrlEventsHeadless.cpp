#include <mutex>

#include "platform/application/services/OpenUrlEvents.h"

namespace klplatform
{
namespace
{

std::mutex g_eventsMutex;
OpenUrlHandler g_handler;
OpenUrlHandlerToken g_installed = 0;
OpenUrlHandlerToken g_lastToken = 0;

}  // namespace

OpenUrlHandlerToken InstallOpenUrlHandler(OpenUrlHandler handler)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_handler = std::move(handler);
    g_installed = ++g_lastToken;
    return g_installed;
}

void RemoveOpenUrlHandler(OpenUrlHandlerToken token)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    if (token != 0 && token == g_installed)
    {
        g_handler = nullptr;
        g_installed = 0;
    }
}

bool HasOpenUrlHandler()
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    return static_cast<bool>(g_handler);
}

bool DeliverOpenUrl(const std::string& urlText)
{
    OpenUrlHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_eventsMutex);
        handler = g_handler;
    }
    if (!handler)
    {
        return false;
    }
    handler(urlText);
    return true;
}

}  // namespace klplatform
