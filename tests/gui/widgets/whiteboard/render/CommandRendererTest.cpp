#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "gui/widgets/whiteboard/render/CommandRendererOSX.h"
#include "tests/support/gui/FakeWhiteboardMediating.h"

namespace command_renderer_test
{

using klgui::CDrawEllipseCommand;
using klgui::CDrawLineCommand;
using klgui::CDrawMarkerCommand;
using klgui::CDrawRectCommand;
using klgui::CDrawTextBubbleCommand;
using klgui::CDrawTextCommand;
using klgui::CEraserCommand;
using klgui::CommandRendererOSX;
using klgui::WhiteboardCommandPtr;

struct RendererFixture
{
    kltest::FakeWhiteboardMediating mediator;
    CommandRendererOSX renderer{&mediator};

    std::vector<std::string> Lines() const { return mediator.view->DescribeShapes(); }
};

// The command as the partner's session hands it on: serialised, with the
// sender's identifier in 248, and parsed again.
template <typename Command>
WhiteboardCommandPtr FromPartner(const Command& made, std::int32_t high, std::uint32_t low)
{
    auto wire = made.Serialize(klhelper::ParticipantIdentifier(1, 1));
    std::uint8_t sender[8];
    for (int i = 0; i < 4; ++i)
    {
        sender[i] = static_cast<std::uint8_t>(low >> (8 * i));
        sender[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(high) >> (8 * i));
    }
    wire->AddParam(248, sender, 8);
    return std::make_shared<Command>(*wire);
}

// Colour, width and font lookups as the first command of each shape shows
// them, whiteboard points moved by the mediator's offset.
TEST(CommandRendererTest, StartsShowTheTablesValues)
{
    struct Case
    {
        const char* what;
        WhiteboardCommandPtr command;
        const char* line;
    };
    const Case cases[] = {
        {"pen colour 4", std::make_shared<CDrawLineCommand>(0, CPoint{1, 2}, CPoint{1, 2}, 4, 1),
         "0.0-0: stroke width 5 line #FF0000/0.8 fill none points 11,22 (open)"},
        {"marker colour 4",
         std::make_shared<CDrawMarkerCommand>(0, CPoint{1, 2}, CPoint{1, 2}, 4, 4),
         "0.0-0: stroke width 35 line #0000FF/0.8 fill none points 11,22 (open)"},
        {"thickness 7, colour -1",
         std::make_shared<CDrawLineCommand>(0, CPoint{1, 2}, CPoint{1, 2}, -1, 7),
         "0.0-0: stroke width -1 line #000000/0.8 fill none points 11,22 (open)"},
        {"eraser", std::make_shared<CEraserCommand>(0, CPoint{1, 2}, CPoint{1, 2}, 2),
         "0.0-0: stroke erase width 15 line clear fill none points 11,22 (open)"},
        {"rectangle without fill",
         std::make_shared<CDrawRectCommand>(CPoint{1, 2}, CPoint{5, 6}, -1, 7, 0, 0),
         "0.0-0: rectangle width 2 line #0070C0/0.8 fill none points (open)"},
        {"ellipse filled, no outline",
         std::make_shared<CDrawEllipseCommand>(CPoint{1, 2}, CPoint{5, 6}, 12, -1, 3, 0),
         "0.0-0: ellipse width 25 line none fill #D11F47/0.8 (open)"},
        {"text in font 5 of size 9",
         std::make_shared<CDrawTextCommand>(CPoint{1, 2}, L"", 5, 9, 19, 0, true),
         "0.0-0: text at 11,22 colour #4A2E8B font system 0 \"\" (open)"},
        {"bubble in Courier 60",
         std::make_shared<CDrawTextBubbleCommand>(CPoint{1, 2}, CPoint{9, 9}, L"", 3, 4, 3, 0,
                                                  true),
         "0.0-0: bubble at 11,22 colour #FFFFFF font Courier 60 \"\" (open) no tail"},
    };
    for (const Case& entry : cases)
    {
        RendererFixture fixture;
        fixture.mediator.offsetX = 10;
        fixture.mediator.offsetY = 20;
        fixture.renderer.Render(entry.command);
        EXPECT_EQ(fixture.Lines(), (std::vector<std::string>{entry.line})) << entry.what;
    }
}

TEST(CommandRendererTest, NothingIsDrawnForNoneInvalidOrUnknownPhase)
{
    RendererFixture fixture;
    fixture.renderer.Render(nullptr);
    // Without the format version a received command is invalid.
    fixture.renderer.Render(std::make_shared<CDrawLineCommand>(klhelper::BCommand(60)));
    fixture.renderer.Render(std::make_shared<CDrawLineCommand>(3, CPoint{}, CPoint{}, 0, 0));
    fixture.renderer.Render(std::make_shared<CDrawRectCommand>(CPoint{}, CPoint{1, 1}, 0, 0, 0, 3));
    EXPECT_TRUE(fixture.Lines().empty());

    CommandRendererOSX withoutMediator(nullptr);
    withoutMediator.Render(std::make_shared<CDrawLineCommand>(0, CPoint{}, CPoint{}, 0, 0));
}

// A continue whose start was lost starts a stroke at its own start point,
// without its end point; the next one continues it.
TEST(CommandRendererTest, AContinueWithoutAnOpenStrokeStartsOne)
{
    RendererFixture fixture;
    auto& renderer = fixture.renderer;
    renderer.Render(std::make_shared<CDrawLineCommand>(1, CPoint{5, 5}, CPoint{6, 6}, 4, 0));
    renderer.Render(std::make_shared<CDrawLineCommand>(1, CPoint{6, 6}, CPoint{7, 7}, 4, 0));
    renderer.Render(std::make_shared<CDrawLineCommand>(2, CPoint{7, 7}, CPoint{8, 8}, 4, 0));
    EXPECT_EQ(fixture.Lines(),
              (std::vector<std::string>{"0.0-0: stroke width 2 line #FF0000/0.8 fill none points "
                                        "5,5 7,7 8,8"}));
}

// Strokes of two partners arriving interleaved stay two strokes, each
// under its sender, beside the local one.
TEST(CommandRendererTest, StrokesOfTwoPartnersStayApart)
{
    RendererFixture fixture;
    auto& renderer = fixture.renderer;
    renderer.Render(FromPartner(CDrawLineCommand(0, {0, 0}, {0, 0}, 4, 0), 9, 1));
    renderer.Render(FromPartner(CDrawLineCommand(0, {50, 50}, {50, 50}, 7, 0), 9, 2));
    renderer.Render(std::make_shared<CDrawLineCommand>(0, CPoint{90, 90}, CPoint{90, 90}, 0, 0));
    renderer.Render(FromPartner(CDrawLineCommand(1, {0, 0}, {10, 0}, 4, 0), 9, 1));
    renderer.Render(FromPartner(CDrawLineCommand(1, {50, 50}, {60, 50}, 7, 0), 9, 2));
    renderer.Render(FromPartner(CDrawLineCommand(2, {10, 0}, {20, 0}, 4, 0), 9, 1));
    EXPECT_EQ(fixture.Lines(),
              (std::vector<std::string>{
                  "9.1-0: stroke width 2 line #FF0000/0.8 fill none points 0,0 10,0 20,0",
                  "9.2-0: stroke width 2 line #0070C0/0.8 fill none points 50,50 60,50 (open)",
                  "0.0-0: stroke width 2 line #000000/0.8 fill none points 90,90 (open)"}));
}

TEST(CommandRendererTest, RectanglesAndTextsRunThroughTheirPhases)
{
    RendererFixture fixture;
    auto& renderer = fixture.renderer;
    const auto rectangle = [&](CPoint end, int phase) {
        renderer.Render(std::make_shared<CDrawRectCommand>(CPoint{10, 10}, end, 4, 0, 0, phase));
    };
    rectangle({10, 10}, 0);
    rectangle({30, 50}, 1);
    rectangle({30, 50}, 2);
    // A text update whose start was lost starts the text; its words show
    // with the next update.
    const auto text = [&](const wchar_t* words, int phase)
    {
        renderer.Render(
            std::make_shared<CDrawTextCommand>(CPoint{5, 5}, words, 0, 0, 0, phase, phase == 1));
    };
    text(L"a", 1);
    text(L"ab", 1);
    text(L"ab", 2);
    const auto bubble = [&](const wchar_t* words, int phase)
    {
        renderer.Render(std::make_shared<CDrawTextBubbleCommand>(CPoint{60, 60}, CPoint{90, 10},
                                                                 words, 0, 0, 0, phase, false));
    };
    bubble(L"", 0);
    bubble(L"yo", 1);
    bubble(L"yo", 2);
    EXPECT_EQ(
        fixture.Lines(),
        (std::vector<std::string>{
            "0.0-0: rectangle width 2 line #000000/0.8 fill #FF0000/0.8 points 10,10 10,50 "
            "30,50 30,10 closed",
            "0.0-1: text at 5,5 colour #000000 font Lucida Grande 12 \"ab\"",
            "0.0-3: bubble at 60,60 colour #000000 font Lucida Grande 12 \"yo\" tail 90,10"}));
}

}  // namespace command_renderer_test
