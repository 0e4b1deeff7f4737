#pragma once

#include "gui/widgets/base/IKLWidget.h"

namespace klgui
{

// The whiteboard widget of a session as the widget manager keeps it
// (type kWidgetTypeWhiteboard). Any thread.
class IKLWidgetWhiteboard : public IKLWidget
{
public:
    // The tools that draw are numbered 1 to 7.
    static constexpr int kFirstDrawingTool = 1;
    static constexpr int kLastDrawingTool = 7;

    // The tool selected now; 0 none.
    virtual int GetToolNumber() const = 0;
    bool IsToolSelected() const
    {
        const int tool = GetToolNumber();
        return tool >= kFirstDrawingTool && tool <= kLastDrawingTool;
    }
};

}  // namespace klgui
