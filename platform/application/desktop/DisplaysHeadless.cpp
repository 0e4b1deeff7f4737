#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/WindowStack.h"

#include <map>
#include <mutex>
#include <utility>

namespace klplatform
{
namespace
{

std::mutex g_displaysMutex;
// Empty: the one main screen.
std::vector<DisplayDescription> g_displays;

// Held while listeners run, so that a removal waits for a running call.
std::mutex g_raiseMutex;
std::mutex g_listenersMutex;
DisplayReconfigurationListenerId g_lastListenerId = 0;
std::map<DisplayReconfigurationListenerId, DisplayReconfigurationListener> g_listeners;

DisplayDescription MainScreenDescription()
{
    DisplayDescription main;
    main.displayID = 1;
    main.bounds = MainScreenFrame();
    main.bounds.x = 0;
    main.bounds.y = 0;
    main.isMain = true;
    main.mode->width = static_cast<std::uint32_t>(main.bounds.width);
    main.mode->height = static_cast<std::uint32_t>(main.bounds.height);
    return main;
}

std::vector<DisplayDescription> CurrentDisplays()
{
    std::lock_guard<std::mutex> lock(g_displaysMutex);
    return g_displays.empty() ? std::vector<DisplayDescription>{MainScreenDescription()}
                              : g_displays;
}

}  // namespace

bool GetOnlineDisplays(std::size_t room, std::vector<WindowFrame>& displays)
{
    const std::vector<DisplayDescription> descriptions = CurrentDisplays();
    // Screen frames are flipped around the main display's height.
    double mainHeight = 0;
    for (const DisplayDescription& display : descriptions)
    {
        if (display.isMain)
        {
            mainHeight = display.bounds.height;
        }
    }
    const auto frameOf = [mainHeight](const DisplayDescription& display)
    {
        WindowFrame frame = display.bounds;
        frame.y = mainHeight - (display.bounds.y + display.bounds.height);
        return frame;
    };
    displays.clear();
    for (const DisplayDescription& display : descriptions)
    {
        if (display.isMain)
        {
            displays.insert(displays.begin(), frameOf(display));
        }
        else
        {
            displays.push_back(frameOf(display));
        }
    }
    if (displays.size() > room)
    {
        displays.resize(room);
    }
    return true;
}

void SetOnlineDisplays(std::vector<WindowFrame> displays)
{
    std::vector<DisplayDescription> descriptions;
    const double mainHeight = displays.empty() ? 0 : displays.front().height;
    for (const WindowFrame& frame : displays)
    {
        DisplayDescription display;
        display.displayID = static_cast<std::uint32_t>(descriptions.size() + 1);
        display.isMain = descriptions.empty();
        display.bounds = frame;
        display.bounds.y = mainHeight - frame.y - frame.height;
        display.mode->width = static_cast<std::uint32_t>(frame.width);
        display.mode->height = static_cast<std::uint32_t>(frame.height);
        descriptions.push_back(display);
    }
    SetOnlineDisplayDescriptions(std::move(descriptions));
}

std::vector<WindowFrame> GetVisibleDisplayFrames()
{
    std::vector<WindowFrame> frames;
    GetOnlineDisplays(CurrentDisplays().size(), frames);
    if (!frames.empty())
    {
        // The main display loses what the system keeps at each of its edges.
        const WindowFrame screen = MainScreenFrame();
        const WindowFrame visible = MainScreenVisibleFrame();
        WindowFrame& main = frames.front();
        main.x += visible.x - screen.x;
        main.y += visible.y - screen.y;
        main.width -= screen.width - visible.width;
        main.height -= screen.height - visible.height;
    }
    return frames;
}

std::vector<DisplayDescription> GetOnlineDisplayDescriptions()
{
    return CurrentDisplays();
}

std::optional<DisplayDescription> GetDisplayDescription(std::uint32_t displayID)
{
    for (const DisplayDescription& display : CurrentDisplays())
    {
        if (display.displayID == displayID)
        {
            return display;
        }
    }
    return std::nullopt;
}

void SetOnlineDisplayDescriptions(std::vector<DisplayDescription> displays)
{
    std::lock_guard<std::mutex> lock(g_displaysMutex);
    g_displays = std::move(displays);
}

DisplayReconfigurationListenerId AddDisplayReconfigurationListener(
    DisplayReconfigurationListener listener)
{
    std::lock_guard<std::mutex> lock(g_listenersMutex);
    const DisplayReconfigurationListenerId id = ++g_lastListenerId;
    g_listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveDisplayReconfigurationListener(DisplayReconfigurationListenerId id)
{
    std::lock_guard<std::mutex> raising(g_raiseMutex);
    std::lock_guard<std::mutex> lock(g_listenersMutex);
    g_listeners.erase(id);
}

void RaiseDisplayReconfiguration(std::uint32_t displayID, std::uint32_t flags)
{
    std::lock_guard<std::mutex> raising(g_raiseMutex);
    std::vector<DisplayReconfigurationListener> listeners;
    {
        std::lock_guard<std::mutex> lock(g_listenersMutex);
        for (const auto& entry : g_listeners)
        {
            listeners.push_back(entry.second);
        }
    }
    for (const DisplayReconfigurationListener& listener : listeners)
    {
        listener(displayID, flags);
    }
}

}  // namespace klplatform
