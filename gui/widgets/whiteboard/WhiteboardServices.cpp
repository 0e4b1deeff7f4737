#include "gui/widgets/whiteboard/WhiteboardServices.h"

#include <mutex>
#include <utility>

namespace klgui
{
namespace
{

std::mutex g_whiteboardServicesMutex;
WhiteboardServices g_whiteboardServices;

}  // namespace

void SetWhiteboardServices(WhiteboardServices services)
{
    std::lock_guard<std::mutex> lock(g_whiteboardServicesMutex);
    g_whiteboardServices = std::move(services);
}

WhiteboardServices GetWhiteboardServices()
{
    std::lock_guard<std::mutex> lock(g_whiteboardServicesMutex);
    return g_whiteboardServices;
}

}  // namespace klgui
