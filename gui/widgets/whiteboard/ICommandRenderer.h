#pragma once

#include "gui/widgets/whiteboard/commands/IWhiteboardCommand.h"

namespace klgui
{

// Draws whiteboard commands into this side's overlay. The generator's local
// form and the widget's received commands feed it. Main thread.
class ICommandRenderer
{
public:
    virtual ~ICommandRenderer() = default;
    // Draws the command; an empty pointer is ignored.
    virtual void Render(const WhiteboardCommandPtr& command) = 0;
    // A text entry was opened by this side's input.
    virtual void OnTextStarted() = 0;
};

}  // namespace klgui
