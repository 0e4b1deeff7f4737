/*
 * Keeps one text per session under a mutex and tells a single watcher when a session's text really
 * changes.
 */
#include "gui/mainwindow/state/PatternScreenNotice.h"

#include <map>
#include <mutex>

namespace klgui
{
namespace
{

struct Notices
{
    std::mutex mutex;
    // By session ID.
    std::map<std::uint32_t, std::wstring> texts;
    std::function<void()> watcher;
};

Notices& TheNotices()
{
    static Notices notices;
    return notices;
}

}  // namespace

void SetPatternScreenNotice(std::uint32_t sessionID, const std::wstring& text)
{
    Notices& notices = TheNotices();
    std::function<void()> watcher;
    {
        std::lock_guard<std::mutex> lock(notices.mutex);
        const auto found = notices.texts.find(sessionID);
        // An empty text changes something only if the session has an entry; another text only if
        // it is new or different.
        const bool changed = text.empty() ? found != notices.texts.end()
                                          : found == notices.texts.end() || found->second != text;
        if (!changed)
        {
            return;
        }
        if (text.empty())
        {
            notices.texts.erase(found);
        }
        else
        {
            notices.texts[sessionID] = text;
        }
        // Copied under the lock and called after it, since a watcher that reads
        // PatternScreenNotice would lock the same non-recursive mutex again.
        watcher = notices.watcher;
    }
    if (watcher)
    {
        watcher();
    }
}

std::wstring PatternScreenNotice()
{
    Notices& notices = TheNotices();
    std::lock_guard<std::mutex> lock(notices.mutex);
    // The map is ordered, so the lowest session ID supplies the text.
    return notices.texts.empty() ? std::wstring() : notices.texts.begin()->second;
}

void WatchPatternScreenNotice(std::function<void()> watcher)
{
    Notices& notices = TheNotices();
    std::lock_guard<std::mutex> lock(notices.mutex);
    notices.watcher = std::move(watcher);
}

}  // namespace klgui
