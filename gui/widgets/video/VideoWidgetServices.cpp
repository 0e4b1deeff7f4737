#include "gui/widgets/video/VideoWidgetServices.h"

#include <mutex>
#include <utility>

namespace klgui
{
namespace
{

std::mutex g_videoWidgetServicesMutex;
VideoWidgetServices g_videoWidgetServices;

}  // namespace

void SetVideoWidgetServices(VideoWidgetServices services)
{
    std::lock_guard<std::mutex> lock(g_videoWidgetServicesMutex);
    g_videoWidgetServices = std::move(services);
}

VideoWidgetServices GetVideoWidgetServices()
{
    std::lock_guard<std::mutex> lock(g_videoWidgetServicesMutex);
    return g_videoWidgetServices;
}

}  // namespace klgui
