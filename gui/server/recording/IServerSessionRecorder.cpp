#include "gui/server/recording/IServerSessionRecorder.h"

#include <atomic>
#include <mutex>

#include "core/logging/Logging.h"

namespace klgui
{
namespace
{

std::mutex g_recorderFactoryMutex;
ServerSessionRecorderFactory g_recorderFactory;
std::atomic<bool> g_missingFactoryLogged{false};

}  // namespace

void SetServerSessionRecorderFactory(ServerSessionRecorderFactory factory)
{
    std::lock_guard<std::mutex> lock(g_recorderFactoryMutex);
    g_recorderFactory = std::move(factory);
}

std::shared_ptr<IServerSessionRecorder> CreateServerSessionRecorder()
{
    ServerSessionRecorderFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_recorderFactoryMutex);
        factory = g_recorderFactory;
    }
    if (!factory)
    {
        if (!g_missingFactoryLogged.exchange(true))
        {
            klhelper::Log(
                L"CServerThreadInfo: no recorder for incoming sessions, they are not "
                L"recorded",
                klhelper::LogLevelWarning);
        }
        return nullptr;
    }
    return factory();
}

}  // namespace klgui
