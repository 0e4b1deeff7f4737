#pragma once

#include <memory>

namespace klgui
{

class IWhiteboardCommand;

// Draws whiteboard draw commands on the side that shows the drawings.
// Main thread.
class ICommandRenderer
{
public:
    virtual ~ICommandRenderer() = default;

    // Draws the command; nothing for an empty or invalid one.
    virtual void Render(const std::shared_ptr<IWhiteboardCommand>& command) = 0;
    // The local generator started a text.
    virtual void OnTextStarted() = 0;
};

}  // namespace klgui
