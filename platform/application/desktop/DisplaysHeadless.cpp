#include "platform/application/desktop/Displays.h"

#include <mutex>
#include <utility>

namespace klplatform
{
namespace
{

std::mutex g_displaysMutex;
std::vector<WindowFrame> g_displays;

}  // namespace

bool GetOnlineDisplays(std::size_t room, std::vector<WindowFrame>& displays)
{
    std::lock_guard<std::mutex> lock(g_displaysMutex);
    displays = g_displays.empty() ? std::vector<WindowFrame>{MainScreenFrame()} : g_displays;
    if (displays.size() > room)
    {
        displays.resize(room);
    }
    return true;
}

void SetOnlineDisplays(std::vector<WindowFrame> displays)
{
    std::lock_guard<std::mutex> lock(g_displaysMutex);
    g_displays = std::move(displays);
}

}  // namespace klplatform
