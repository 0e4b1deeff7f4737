#include "gui/widgets/base/UnavailableWidgetContent.h"

#include <memory>

#include "gui/widgets/MissingWidgets.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{

namespace unavailable_widget_content
{

struct WidgetLineName
{
    WidgetType type;
    const char* name;
};

const WidgetLineName kWidgetLineNames[] = {
    {kWidgetTypeAudioConference, "Audio conference"},
    {kWidgetTypeVideo, "Video"},
    {kWidgetTypeWhiteboard, "Whiteboard"},
};

const char* LineNameOf(WidgetType type)
{
    for (const WidgetLineName& line : kWidgetLineNames)
    {
        if (line.type == type)
        {
            return line.name;
        }
    }
    return "Widget";
}

}  // namespace unavailable_widget_content

void AddUnavailableWidgetContent(klplatform::HeadlessWindow& window, WidgetType type)
{
    const auto line =
        std::make_shared<klplatform::TextView>(unavailable_widget_content::LineNameOf(type));
    line->SetUnavailable(MissingWidgetReason(type));
    line->SetWraps(true);
    window.GetContentView()->AddSubview(line);
}

}  // namespace klgui
