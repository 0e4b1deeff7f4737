/*
 * Hands work to the main thread through a replaceable poster, or else the dispatcher. The poster
 * is copied under the mutex and called outside it, so it may post again or install another without
 * deadlock.
 */
#include "gui/server/ServerMainThread.h"

#include <mutex>

#include "app/dispatch/MainThreadDispatcher.h"

namespace klgui
{
namespace
{

std::mutex g_posterMutex;
ServerMainThreadPoster g_poster;

}  // namespace

void PostToServerMainThread(std::function<void()> work)
{
    ServerMainThreadPoster poster;
    {
        std::lock_guard<std::mutex> lock(g_posterMutex);
        poster = g_poster;
    }
    if (poster)
    {
        poster(std::move(work));
        return;
    }
    MainThreadDispatcher::GetInstance()->Post(work);
}

void SetServerMainThreadPoster(ServerMainThreadPoster poster)
{
    std::lock_guard<std::mutex> lock(g_posterMutex);
    g_poster = std::move(poster);
}

}  // namespace klgui
