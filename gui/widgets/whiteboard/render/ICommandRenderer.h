#pragma once

#include "gui/widgets/whiteboard/commands/IWhiteboardCommand.h"

namespace klgui
{

// Draws whiteboard draw commands on the side that shows the drawings.
// Main thread.
class ICommandRenderer
{
public:
    virtual ~ICommandRenderer() = default;

    // Draws the command; nothing for an empty or invalid one.
    virtual void Render(const WhiteboardCommandPtr& command) = 0;
    // The local generator started a text.
    virtual void OnTextStarted() = 0;
};

}  // namespace klgui
