#pragma once

#include <cstdint>

namespace klgui
{

// The tools of the whiteboard. 1 to 7 draw and are also the kinds of the
// draw commands on the wire; 8 and 9 are actions of the tool selection.
namespace Whiteboard
{
enum Tool : std::int32_t
{
    kCursor = 0,
    kPencil = 1,
    kMarker = 2,
    kEraser = 3,
    kRectangle = 4,
    kEllipse = 5,
    kText = 6,
    kTextBubble = 7,
    // Clears the overlay; the current tool stays.
    kClearOverlay = 8,
    // Selects the cursor and saves the overlay as a picture.
    kSaveOverlay = 9,
};
}  // namespace Whiteboard

// The drawing properties of one tool. Each index picks an entry of the
// renderer's tables (widths, fonts, font sizes, colours); -1 means that the
// tool has no such property (for a colour: no colour).
struct ToolProperties
{
    std::int32_t tool = -1;
    std::int32_t thickness = -1;
    std::int32_t font = -1;
    std::int32_t fontSize = -1;
    std::int32_t primaryColor = -1;
    std::int32_t secondaryColor = -1;
    // The tool offers the no-fill choice.
    bool noFill = false;

    bool operator==(const ToolProperties& other) const
    {
        return tool == other.tool && thickness == other.thickness && font == other.font &&
               fontSize == other.fontSize && primaryColor == other.primaryColor &&
               secondaryColor == other.secondaryColor && noFill == other.noFill;
    }
};

}  // namespace klgui
