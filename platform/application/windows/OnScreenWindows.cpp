#include "platform/application/windows/OnScreenWindows.h"

#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace klplatform
{
namespace
{

struct ForeignWindows
{
    std::mutex mutex;
    // Front to back.
    std::vector<OnScreenWindow> windows;
    std::int64_t lastNumber = 0;
};

ForeignWindows& Foreign()
{
    static ForeignWindows foreign;
    return foreign;
}

double MainScreenHeight()
{
    return MainScreenFrame().height;
}

}  // namespace

WindowFrame ScreenToWindowServer(const WindowFrame& frame)
{
    return {frame.x, MainScreenHeight() - frame.y - frame.height, frame.width, frame.height};
}

WindowFrame WindowServerToScreen(const WindowFrame& frame)
{
    // The mirror is its own inverse.
    return ScreenToWindowServer(frame);
}

std::vector<OnScreenWindow> OnScreenWindowsBelow(std::int64_t windowNumber)
{
    const auto all = HeadlessWindow::All();
    int level = 0;
    bool found = false;
    for (const auto& window : all)
    {
        if (window->GetNumber() == windowNumber)
        {
            level = window->GetLevel();
            found = true;
        }
    }
    std::vector<std::shared_ptr<HeadlessWindow>> own;
    for (const auto& window : all)
    {
        // A docked window is part of its panel's window.
        if (window->IsVisible() && window->GetDockPanel() == 0 &&
            window->GetNumber() != windowNumber && (!found || window->GetLevel() < level))
        {
            own.push_back(window);
        }
    }
    std::stable_sort(own.begin(), own.end(),
                     [](const auto& a, const auto& b)
                     {
                         if (a->GetLevel() != b->GetLevel())
                         {
                             return a->GetLevel() > b->GetLevel();
                         }
                         return a->GetNumber() > b->GetNumber();
                     });
    std::vector<OnScreenWindow> below;
    const auto ownPID = static_cast<std::int32_t>(::getpid());
    for (const auto& window : own)
    {
        below.push_back({window->GetNumber(), ownPID, kOwnWindowOwnerName,
                         ScreenToWindowServer(window->GetFrame())});
    }
    ForeignWindows& foreign = Foreign();
    std::lock_guard<std::mutex> lock(foreign.mutex);
    below.insert(below.end(), foreign.windows.begin(), foreign.windows.end());
    return below;
}

std::int64_t AddForeignWindow(std::int32_t ownerPID, std::string ownerName,
                              const WindowFrame& bounds)
{
    ForeignWindows& foreign = Foreign();
    std::lock_guard<std::mutex> lock(foreign.mutex);
    const std::int64_t number = --foreign.lastNumber;
    foreign.windows.insert(foreign.windows.begin(),
                           OnScreenWindow{number, ownerPID, std::move(ownerName), bounds});
    return number;
}

bool RemoveForeignWindows(std::int32_t ownerPID)
{
    ForeignWindows& foreign = Foreign();
    std::lock_guard<std::mutex> lock(foreign.mutex);
    const auto end = std::remove_if(foreign.windows.begin(), foreign.windows.end(),
                                    [ownerPID](const OnScreenWindow& window)
                                    { return window.ownerPID == ownerPID; });
    const bool removed = end != foreign.windows.end();
    foreign.windows.erase(end, foreign.windows.end());
    return removed;
}

void ClearForeignWindows()
{
    ForeignWindows& foreign = Foreign();
    std::lock_guard<std::mutex> lock(foreign.mutex);
    foreign.windows.clear();
}

}  // namespace klplatform
