#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/widgets/whiteboard/ToolProperties.h"

namespace klgui
{

// One choice of a tool's popover list: its number, its picture
// (WhiteboardToolChoices.h; empty for a number outside the choice's range)
// and whether it is the tool's current choice (drawn with the selection
// frame).
struct WhiteboardToolChoice
{
    int identifier = -1;
    std::string picture;
    bool selected = false;

    bool operator==(const WhiteboardToolChoice& other) const
    {
        return identifier == other.identifier && picture == other.picture &&
               selected == other.selected;
    }
};

// The settings of one whiteboard tool: reads and writes the widget core's
// record of that tool (not owned; it outlives the item), and lists the
// choices the tool's popover offers, in the popover's order. A choice takes
// effect once the tool is selected again. Main thread.
class KLWidgetWhiteboardToolConfigItem
{
public:
    static constexpr int kNoFillColorIdentifier = -1;

    KLWidgetWhiteboardToolConfigItem(int toolType, ToolProperties* properties);

    int GetToolType() const { return m_toolType; }
    void SetToolType(int toolType) { m_toolType = toolType; }
    ToolProperties* GetProperties() const { return m_properties; }
    void SetProperties(ToolProperties* properties) { m_properties = properties; }

    bool HasFullColorSet() const;
    bool HasReducedColorSet() const;
    bool HasNoColorSet() const;
    bool HasPrimaryColor() const;
    bool HasSecondaryColor() const;
    bool HasNoFillColorAvailable() const;
    bool HasFullThickness() const;
    bool HasReducedThickness() const;
    bool HasFontSize() const;
    bool HasFont() const;

    // The record's primary colour, -1 (no colour, no fill) included.
    int PrimaryColorIdentifier() const;
    void SetPrimaryColorIdentifier(int identifier);
    // The border colour of rectangle and ellipse; none for other tools.
    std::optional<int> SecondaryColorIdentifier() const;
    void SetSecondaryColorIdentifier(int identifier);
    // None while the record holds -1.
    std::optional<int> FontIdentifier() const;
    void SetFontIdentifier(int identifier);
    std::optional<int> FontSizeIdentifier() const;
    void SetFontSizeIdentifier(int identifier);
    std::optional<int> ThicknessIdentifier() const;
    void SetThicknessIdentifier(int identifier);
    int NoFillColorIdentifier() const { return kNoFillColorIdentifier; }

    // The lists the tool offers; empty where it offers none. The record is
    // read afresh for every entry.
    std::vector<WhiteboardToolChoice> ColorsForTool() const;
    std::vector<WhiteboardToolChoice> ThicknessForTool() const;
    std::vector<WhiteboardToolChoice> FontSizeForTool() const;
    std::vector<WhiteboardToolChoice> FontsForTool() const;

    // The lists themselves: colours 0 to 19; the marker's eight colours;
    // thicknesses thickest first (4 to 0, or 4 to 1); sizes 0 to 4; fonts 0
    // to 3.
    std::vector<WhiteboardToolChoice> ToolsColors() const;
    std::vector<WhiteboardToolChoice> ReducedToolColors() const;
    std::vector<WhiteboardToolChoice> ToolsFullThickness() const;
    std::vector<WhiteboardToolChoice> ToolsReducedThickness() const;
    std::vector<WhiteboardToolChoice> ToolsFontSize() const;
    std::vector<WhiteboardToolChoice> ToolsFonts() const;
    // Thickness entries from `endThickness` down to `startThickness`; empty
    // when the end lies below the start.
    std::vector<WhiteboardToolChoice> ToolsThicknessWithStartThickness(int startThickness,
                                                                       int endThickness) const;

    WhiteboardToolChoice ChoiceForColor(int number, bool selected) const;
    WhiteboardToolChoice ChoiceForThickness(int number, bool selected) const;
    WhiteboardToolChoice ChoiceForFontSize(int number, bool selected) const;
    WhiteboardToolChoice ChoiceForFont(int number, bool selected) const;

private:
    bool IsOneOf(std::initializer_list<int> tools) const;

    int m_toolType;
    ToolProperties* m_properties;
};

}  // namespace klgui
