#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolConfigItem.h"

#include <algorithm>

#include "gui/widgets/whiteboard/WhiteboardToolChoices.h"

namespace klgui
{
namespace whiteboard_config_item
{

constexpr int kReducedColours[] = {4, 5, 6, 7, 12, 13, 14, 15};

std::optional<int> UnlessUnset(int value)
{
    return value == -1 ? std::nullopt : std::optional<int>(value);
}

}  // namespace whiteboard_config_item

using namespace whiteboard_config_item;

KLWidgetWhiteboardToolConfigItem::KLWidgetWhiteboardToolConfigItem(int toolType,
                                                                   ToolProperties* properties)
    : m_toolType(toolType), m_properties(properties)
{
}

bool KLWidgetWhiteboardToolConfigItem::IsOneOf(std::initializer_list<int> tools) const
{
    return std::find(tools.begin(), tools.end(), m_toolType) != tools.end();
}

bool KLWidgetWhiteboardToolConfigItem::HasFullColorSet() const
{
    return IsOneOf({1, 4, 5, 6, 7});
}

bool KLWidgetWhiteboardToolConfigItem::HasReducedColorSet() const
{
    return m_toolType == whiteboard_choices::kMarkerTool;
}

bool KLWidgetWhiteboardToolConfigItem::HasNoColorSet() const
{
    return !HasFullColorSet() && !HasReducedColorSet();
}

bool KLWidgetWhiteboardToolConfigItem::HasPrimaryColor() const
{
    return PrimaryColorIdentifier() != -1;
}

bool KLWidgetWhiteboardToolConfigItem::HasSecondaryColor() const
{
    return IsOneOf({4, 5});
}

bool KLWidgetWhiteboardToolConfigItem::HasNoFillColorAvailable() const
{
    return m_properties && m_properties->noFill;
}

bool KLWidgetWhiteboardToolConfigItem::HasFullThickness() const
{
    return IsOneOf({1, 3, 4, 5});
}

bool KLWidgetWhiteboardToolConfigItem::HasReducedThickness() const
{
    return m_toolType == whiteboard_choices::kMarkerTool;
}

bool KLWidgetWhiteboardToolConfigItem::HasFontSize() const
{
    return IsOneOf({6, 7});
}

bool KLWidgetWhiteboardToolConfigItem::HasFont() const
{
    return IsOneOf({6, 7});
}

// Without a record (the core has none for the tool) every choice reads as
// unset and nothing is stored.
int KLWidgetWhiteboardToolConfigItem::PrimaryColorIdentifier() const
{
    return m_properties ? m_properties->primaryColor : -1;
}

void KLWidgetWhiteboardToolConfigItem::SetPrimaryColorIdentifier(int identifier)
{
    if (m_properties)
    {
        m_properties->primaryColor = identifier;
    }
}

std::optional<int> KLWidgetWhiteboardToolConfigItem::SecondaryColorIdentifier() const
{
    if (!HasSecondaryColor() || !m_properties)
    {
        return std::nullopt;
    }
    return m_properties->secondaryColor;
}

void KLWidgetWhiteboardToolConfigItem::SetSecondaryColorIdentifier(int identifier)
{
    if (m_properties)
    {
        m_properties->secondaryColor = identifier;
    }
}

std::optional<int> KLWidgetWhiteboardToolConfigItem::FontIdentifier() const
{
    return m_properties ? UnlessUnset(m_properties->font) : std::nullopt;
}

void KLWidgetWhiteboardToolConfigItem::SetFontIdentifier(int identifier)
{
    if (m_properties)
    {
        m_properties->font = identifier;
    }
}

std::optional<int> KLWidgetWhiteboardToolConfigItem::FontSizeIdentifier() const
{
    return m_properties ? UnlessUnset(m_properties->fontSize) : std::nullopt;
}

void KLWidgetWhiteboardToolConfigItem::SetFontSizeIdentifier(int identifier)
{
    if (m_properties)
    {
        m_properties->fontSize = identifier;
    }
}

std::optional<int> KLWidgetWhiteboardToolConfigItem::ThicknessIdentifier() const
{
    return m_properties ? UnlessUnset(m_properties->thickness) : std::nullopt;
}

void KLWidgetWhiteboardToolConfigItem::SetThicknessIdentifier(int identifier)
{
    if (m_properties)
    {
        m_properties->thickness = identifier;
    }
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ColorsForTool() const
{
    if (HasFullColorSet())
    {
        return ToolsColors();
    }
    return HasReducedColorSet() ? ReducedToolColors() : std::vector<WhiteboardToolChoice>{};
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ThicknessForTool() const
{
    if (HasFullThickness())
    {
        return ToolsFullThickness();
    }
    return HasReducedThickness() ? ToolsReducedThickness() : std::vector<WhiteboardToolChoice>{};
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::FontSizeForTool() const
{
    return HasFontSize() ? ToolsFontSize() : std::vector<WhiteboardToolChoice>{};
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::FontsForTool() const
{
    return HasFont() ? ToolsFonts() : std::vector<WhiteboardToolChoice>{};
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ToolsColors() const
{
    std::vector<WhiteboardToolChoice> choices;
    for (int number = 0; number < whiteboard_choices::kColourCount; ++number)
    {
        choices.push_back(ChoiceForColor(number, number == PrimaryColorIdentifier()));
    }
    return choices;
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ReducedToolColors() const
{
    std::vector<WhiteboardToolChoice> choices;
    for (const int number : kReducedColours)
    {
        choices.push_back(ChoiceForColor(number, number == PrimaryColorIdentifier()));
    }
    return choices;
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ToolsFullThickness() const
{
    return ToolsThicknessWithStartThickness(0, whiteboard_choices::kThicknessCount - 1);
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ToolsReducedThickness() const
{
    return ToolsThicknessWithStartThickness(1, whiteboard_choices::kThicknessCount - 1);
}

std::vector<WhiteboardToolChoice>
KLWidgetWhiteboardToolConfigItem::ToolsThicknessWithStartThickness(int startThickness,
                                                                   int endThickness) const
{
    std::vector<WhiteboardToolChoice> choices;
    for (int number = endThickness; number >= startThickness; --number)
    {
        choices.push_back(ChoiceForThickness(number, ThicknessIdentifier() == number));
    }
    return choices;
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ToolsFontSize() const
{
    std::vector<WhiteboardToolChoice> choices;
    for (int number = 0; number < whiteboard_choices::kFontSizeCount; ++number)
    {
        choices.push_back(ChoiceForFontSize(number, FontSizeIdentifier() == number));
    }
    return choices;
}

std::vector<WhiteboardToolChoice> KLWidgetWhiteboardToolConfigItem::ToolsFonts() const
{
    std::vector<WhiteboardToolChoice> choices;
    for (int number = 0; number < whiteboard_choices::kFontCount; ++number)
    {
        choices.push_back(ChoiceForFont(number, FontIdentifier() == number));
    }
    return choices;
}

WhiteboardToolChoice KLWidgetWhiteboardToolConfigItem::ChoiceForColor(int number,
                                                                      bool selected) const
{
    WhiteboardToolChoice choice;
    choice.identifier = number;
    choice.picture = whiteboard_choices::ColourPicture(m_toolType, number, selected);
    choice.selected = selected;
    return choice;
}

WhiteboardToolChoice KLWidgetWhiteboardToolConfigItem::ChoiceForThickness(int number,
                                                                          bool selected) const
{
    WhiteboardToolChoice choice;
    choice.identifier = number;
    choice.picture = whiteboard_choices::ThicknessPicture(number, selected);
    choice.selected = selected;
    return choice;
}

WhiteboardToolChoice KLWidgetWhiteboardToolConfigItem::ChoiceForFontSize(int number,
                                                                         bool selected) const
{
    WhiteboardToolChoice choice;
    choice.identifier = number;
    choice.picture = whiteboard_choices::FontSizePicture(number, selected);
    choice.selected = selected;
    return choice;
}

WhiteboardToolChoice KLWidgetWhiteboardToolConfigItem::ChoiceForFont(int number,
                                                                     bool selected) const
{
    WhiteboardToolChoice choice;
    choice.identifier = number;
    choice.picture = whiteboard_choices::FontPicture(number, selected);
    choice.selected = selected;
    return choice;
}

}  // namespace klgui
