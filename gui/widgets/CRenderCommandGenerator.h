#pragma once

#include <cstdint>

namespace klgui
{

// The whiteboard's stroke generator of a session: turns the strokes drawn
// over the remote screen into draw commands. The whiteboard provides it;
// the remote screen's panel feeds it the left mouse button while a drawing
// tool is selected. Called on the main thread.
class CRenderCommandGenerator
{
public:
    virtual ~CRenderCommandGenerator() = default;

    virtual bool IsEnabled() const = 0;
    // The tool drawn with; 0 none.
    virtual int GetToolType() const = 0;
    // A stroke starts, continues and ends at the point (the partner's
    // virtual-desktop pixels).
    virtual void MouseDown(std::int32_t x, std::int32_t y) = 0;
    virtual void MouseDragged(std::int32_t x, std::int32_t y) = 0;
    virtual void MouseUp(std::int32_t x, std::int32_t y) = 0;
};

}  // namespace klgui
