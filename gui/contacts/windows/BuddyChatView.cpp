#include "gui/contacts/windows/BuddyChatView.h"

#include <map>
#include <mutex>

namespace klgui
{
namespace
{

// Guarded although the main thread is its only user: a test's main thread
// and the program's may differ, and the lock costs nothing here.
std::mutex g_chatViewsMutex;
std::map<std::int64_t, std::weak_ptr<BuddyChatView>> g_chatViews;

}  // namespace

void RegisterBuddyChatView(std::int64_t windowNumber, const std::weak_ptr<BuddyChatView>& view)
{
    const std::lock_guard<std::mutex> lock(g_chatViewsMutex);
    g_chatViews[windowNumber] = view;
}

void UnregisterBuddyChatView(std::int64_t windowNumber)
{
    const std::lock_guard<std::mutex> lock(g_chatViewsMutex);
    g_chatViews.erase(windowNumber);
}

std::shared_ptr<BuddyChatView> FindBuddyChatView(std::int64_t windowNumber)
{
    const std::lock_guard<std::mutex> lock(g_chatViewsMutex);
    const auto found = g_chatViews.find(windowNumber);
    if (found == g_chatViews.end())
    {
        return nullptr;
    }
    std::shared_ptr<BuddyChatView> view = found->second.lock();
    if (!view)
    {
        g_chatViews.erase(found);
    }
    return view;
}

}  // namespace klgui
