/*
 * Checks how a tool's settings item turns a tool number and a record of current choices into the
 * entries its popover offers. The tests build a ToolProperties record, hand its address to the
 * item, and compare the identifiers listed, the entries marked selected and the values read back.
 * The item works on the caller's record through that pointer, so a setter's effect is read from
 * the local variable, and the record has to outlive the item. The picture test also opens files of
 * the source tree by the names that the choices carry.
 */
#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolConfigItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/widgets/whiteboard/WhiteboardToolChoices.h"

namespace whiteboard_tool_config_item_test
{

using klgui::KLWidgetWhiteboardToolConfigItem;
using klgui::ToolProperties;
using klgui::WhiteboardToolChoice;

std::vector<int> Identifiers(const std::vector<WhiteboardToolChoice>& choices)
{
    std::vector<int> identifiers;
    for (const auto& choice : choices)
    {
        identifiers.push_back(choice.identifier);
    }
    return identifiers;
}

// Returns a list and not a single number, so that a comparison catches a missing selection as well
// as two entries marked at once.
std::vector<int> Selected(const std::vector<WhiteboardToolChoice>& choices)
{
    std::vector<int> selected;
    for (const auto& choice : choices)
    {
        if (choice.selected)
        {
            selected.push_back(choice.identifier);
        }
    }
    return selected;
}

// In these tests -1 marks a choice as unset, and as a primary colour it also means no fill. The
// six numbers share one type, so two swapped arguments still compile.
ToolProperties Record(int tool, int thickness, int font, int fontSize, int primary, int secondary,
                      bool noFill)
{
    ToolProperties record;
    record.tool = tool;
    record.thickness = thickness;
    record.font = font;
    record.fontSize = fontSize;
    record.primaryColor = primary;
    record.secondaryColor = secondary;
    record.noFill = noFill;
    return record;
}

// What each tool offers, from its record as the widget core creates it.
struct ToolOffer
{
    ToolProperties record;
    std::vector<int> colours;
    std::vector<int> thicknesses;
    std::vector<int> fontSizes;
    std::vector<int> fonts;
    bool secondary;
    bool noFill;
};

// The vectors are compared element by element, so the order of the numbers counts as well as their
// presence.
const std::vector<int> kAllColours = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                      10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// The marker offers eight of the numbers above, but a number does not mean the same colour for
// both tools: the picture test finds blue under the marker's 4 and red under the pencil's.
const std::vector<int> kMarkerColours = {4, 5, 6, 7, 12, 13, 14, 15};

TEST(WhiteboardToolConfigItem, EachToolOffersItsListsInThePopoversOrder)
{
    // A row's position is the tool number given to the item, so rows must not be moved. Row 0
    // shows that the two are separate: its record says tool -1 while the item is built for tool 0.
    const std::vector<ToolOffer> offers = {
        {Record(-1, -1, -1, -1, -1, -1, false), {}, {}, {}, {}, false, false},
        {Record(1, 1, -1, -1, 5, -1, false), kAllColours, {4, 3, 2, 1, 0}, {}, {}, false, false},
        {Record(2, 3, -1, -1, 6, -1, false), kMarkerColours, {4, 3, 2, 1}, {}, {}, false, false},
        {Record(3, 4, -1, -1, -1, -1, false), {}, {4, 3, 2, 1, 0}, {}, {}, false, false},
        {Record(4, 0, -1, -1, 7, 0, true), kAllColours, {4, 3, 2, 1, 0}, {}, {}, true, true},
        {Record(5, 0, -1, -1, 4, 0, true), kAllColours, {4, 3, 2, 1, 0}, {}, {}, true, true},
        {Record(6, -1, 0, 1, 7, -1, false),
         kAllColours,
         {},
         {0, 1, 2, 3, 4},
         {0, 1, 2, 3},
         false,
         false},
        {Record(7, -1, 3, 1, 7, -1, false),
         kAllColours,
         {},
         {0, 1, 2, 3, 4},
         {0, 1, 2, 3},
         false,
         false},
    };
    for (std::size_t tool = 0; tool < offers.size(); ++tool)
    {
        SCOPED_TRACE("tool " + std::to_string(tool));
        // The item takes a pointer to a record it may change, while the table is const, so each
        // round works on a copy.
        ToolProperties record = offers[tool].record;
        const KLWidgetWhiteboardToolConfigItem item(static_cast<int>(tool), &record);
        EXPECT_EQ(Identifiers(item.ColorsForTool()), offers[tool].colours);
        EXPECT_EQ(Identifiers(item.ThicknessForTool()), offers[tool].thicknesses);
        EXPECT_EQ(Identifiers(item.FontSizeForTool()), offers[tool].fontSizes);
        EXPECT_EQ(Identifiers(item.FontsForTool()), offers[tool].fonts);
        EXPECT_EQ(item.HasSecondaryColor(), offers[tool].secondary);
        EXPECT_EQ(item.HasNoFillColorAvailable(), offers[tool].noFill);
        // True is expected for tools 0 and 3, whose colour lists are empty.
        EXPECT_EQ(item.HasNoColorSet(), offers[tool].colours.empty());
        // The record's current choices are the selected entries.
        const std::vector<int> primary = record.primaryColor == -1 || offers[tool].colours.empty()
                                             ? std::vector<int>{}
                                             : std::vector<int>{record.primaryColor};
        // Tool 2 has primary colour 6, so exactly {6} is expected; tools 0 and 3 must have no
        // selected colour at all.
        EXPECT_EQ(Selected(item.ColorsForTool()), primary);
        // Zero is a real thickness and not an unset one: tool 4 has thickness 0 and must show {0}
        // as selected.
        const std::vector<int> thickness = offers[tool].thicknesses.empty()
                                               ? std::vector<int>{}
                                               : std::vector<int>{record.thickness};
        EXPECT_EQ(Selected(item.ThicknessForTool()), thickness);
        // Only rectangle and ellipse have a border colour; only the text
        // tools a font and a size; the cursor and the text tools no thickness.
        EXPECT_EQ(item.SecondaryColorIdentifier().has_value(), offers[tool].secondary);
        // Tool 6 has font 0, so this also holds that the lowest number still counts as a value.
        EXPECT_EQ(item.FontIdentifier().has_value(), !offers[tool].fonts.empty());
        EXPECT_EQ(item.FontSizeIdentifier().has_value(), !offers[tool].fontSizes.empty());
        EXPECT_EQ(item.ThicknessIdentifier().has_value(), !offers[tool].thicknesses.empty());
    }
}

TEST(WhiteboardToolConfigItem, ChoicesWriteIntoTheCoresRecordAndNoFillIsMinusOne)
{
    ToolProperties record = Record(4, 0, -1, -1, 7, 0, true);
    KLWidgetWhiteboardToolConfigItem item(4, &record);
    // No fill goes through the same setter as a colour and ends up in the record as -1.
    item.SetPrimaryColorIdentifier(item.NoFillColorIdentifier());
    item.SetSecondaryColorIdentifier(12);
    item.SetThicknessIdentifier(3);
    EXPECT_EQ(record.primaryColor, -1);
    EXPECT_EQ(record.secondaryColor, 12);
    EXPECT_EQ(record.thickness, 3);
    // With no fill chosen, no colour entry is selected, and the primary
    // colour still reads as -1.
    EXPECT_TRUE(Selected(item.ColorsForTool()).empty());
    EXPECT_EQ(item.PrimaryColorIdentifier(), -1);
    EXPECT_FALSE(item.HasPrimaryColor());
    EXPECT_EQ(Selected(item.ThicknessForTool()), std::vector<int>{3});

    // The rectangle offers neither fonts nor sizes, so these setters are tried on a text tool with
    // a record of its own.
    ToolProperties text = Record(6, -1, 0, 1, 7, -1, false);
    KLWidgetWhiteboardToolConfigItem textItem(6, &text);
    textItem.SetFontIdentifier(2);
    textItem.SetFontSizeIdentifier(4);
    EXPECT_EQ(text.font, 2);
    EXPECT_EQ(text.fontSize, 4);
    EXPECT_EQ(Selected(textItem.FontsForTool()), std::vector<int>{2});
    EXPECT_EQ(Selected(textItem.FontSizeForTool()), std::vector<int>{4});
}

TEST(WhiteboardToolConfigItem, WithoutARecordEveryChoiceReadsUnsetAndNothingIsStored)
{
    // A null record is allowed: the setters then do nothing. The colour list depends on the tool
    // number alone and stays complete, but no entry is selected. The unset primary colour reads as
    // -1, the unset thickness as an empty optional.
    KLWidgetWhiteboardToolConfigItem item(1, nullptr);
    item.SetPrimaryColorIdentifier(3);
    item.SetThicknessIdentifier(2);
    EXPECT_EQ(item.PrimaryColorIdentifier(), -1);
    EXPECT_EQ(item.ThicknessIdentifier(), std::nullopt);
    EXPECT_EQ(Identifiers(item.ColorsForTool()), kAllColours);
    EXPECT_TRUE(Selected(item.ColorsForTool()).empty());
}

TEST(WhiteboardToolConfigItem, ThicknessListsRunFromTheEndDownToTheStart)
{
    ToolProperties record = Record(1, 1, -1, -1, 5, -1, false);
    const KLWidgetWhiteboardToolConfigItem item(1, &record);
    EXPECT_EQ(Identifiers(item.ToolsThicknessWithStartThickness(1, 3)),
              (std::vector<int>{3, 2, 1}));
    // Both ends belong to the list, so 1 to 3 gives three entries. Here the start 3 lies above the
    // end 2, which gives an empty list and not a reversed one.
    EXPECT_TRUE(item.ToolsThicknessWithStartThickness(3, 2).empty());
}

// The swatch pictures show the colour of their table: the marker's number 4
// is blue, the pen's red. The pictures are read as the catalogue holds them.
// A picture of the catalogue by its name, in whichever sub-folder of the
// pictures it lies (the catalogue names them by file name alone); empty
// when there is none.
std::string ReadPicture(const std::string& name)
{
    // The macro must come from the build. If the folder does not exist, the iterator below throws,
    // and the test fails with that exception instead of an empty text.
    const std::filesystem::path folder =
        std::filesystem::path(KL_SOURCE_RESOURCES_DIR) / "../../platform/application/qt/pictures";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    {
        // The whole file name must match, so asking for an unselected picture does not find its
        // "_selected" neighbour. The first match ends the search, and the order of the walk is
        // unspecified, so a name should occur once.
        if (entry.is_regular_file() && entry.path().filename() == name + ".svg")
        {
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            return text.str();
        }
    }
    return "";
}

TEST(WhiteboardToolConfigItem, TheMarkerHasColoursOfItsOwnAndEveryChoiceHasItsPicture)
{
    ToolProperties marker = Record(2, 3, -1, -1, 6, -1, false);
    const KLWidgetWhiteboardToolConfigItem markerItem(2, &marker);
    ToolProperties pencil = Record(1, 1, -1, -1, 5, -1, false);
    const KLWidgetWhiteboardToolConfigItem pencilItem(1, &pencil);
    // Both items are asked for the same number 4, so a difference between the pictures can only
    // come from the tool.
    const WhiteboardToolChoice markerFour = markerItem.ChoiceForColor(4, false);
    const WhiteboardToolChoice pencilFour = pencilItem.ChoiceForColor(4, false);
    EXPECT_NE(ReadPicture(markerFour.picture).find("#0000FF"), std::string::npos);
    EXPECT_NE(ReadPicture(pencilFour.picture).find("#FF0000"), std::string::npos);
    // A selected entry's picture is framed.
    EXPECT_EQ(markerItem.ChoiceForColor(6, true).picture,
              "widget_whiteboard_marker_colour_6_selected");
    // Numbers outside the lists have no picture.
    EXPECT_EQ(pencilItem.ChoiceForColor(20, false).picture, "");
    // Each number lies just past an end of its list: colours stop at 19, thicknesses at 4 and
    // fonts at 3, while -1 is below the first font size.
    EXPECT_EQ(pencilItem.ChoiceForThickness(5, false).picture, "");
    EXPECT_EQ(pencilItem.ChoiceForFontSize(-1, false).picture, "");
    EXPECT_EQ(pencilItem.ChoiceForFont(4, false).picture, "");
    // The braced list holds the returned vectors themselves, which keeps them alive until the loop
    // is done.
    for (const auto& list :
         {markerItem.ToolsColors(), pencilItem.ToolsColors(), pencilItem.ToolsFullThickness(),
          pencilItem.ToolsFontSize(), pencilItem.ToolsFonts()})
    {
        for (const auto& choice : list)
        {
            // The list's own entry, and the entry as the other state shows it.
            const std::string framed = "_selected";
            // A selected entry ends in "_selected", nine characters, which are cut off:
            // "widget_whiteboard_marker_colour_6_selected" becomes
            // "widget_whiteboard_marker_colour_6". An unselected entry gets them added, so both
            // files are looked up for each choice.
            const std::string other =
                choice.selected ? choice.picture.substr(0, choice.picture.size() - framed.size())
                                : choice.picture + framed;
            EXPECT_FALSE(ReadPicture(choice.picture).empty()) << choice.picture;
            EXPECT_FALSE(ReadPicture(other).empty()) << other;
        }
    }
}

}  // namespace whiteboard_tool_config_item_test
