#pragma once

#include "gui/widgets/WidgetManagerStandIn.h"

namespace klgui
{

// The whiteboard widget of a session as the widget manager keeps it
// (type CWidgetManagerStandIn::kWhiteboardWidget). Any thread.
class IKLWidgetWhiteboard : public IManagedWidget
{
public:
    // The tools that draw are numbered 1 to 7.
    static constexpr int kFirstDrawingTool = 1;
    static constexpr int kLastDrawingTool = 7;

    int GetWidgetType() const override { return CWidgetManagerStandIn::kWhiteboardWidget; }
    // The tool selected now; 0 none.
    virtual int GetToolNumber() const = 0;
    bool IsToolSelected() const
    {
        const int tool = GetToolNumber();
        return tool >= kFirstDrawingTool && tool <= kLastDrawingTool;
    }
};

}  // namespace klgui
