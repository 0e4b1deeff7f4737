#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"

#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayWindow.h"
#include "gui/widgets/whiteboard/render/CommandRendererOSX.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowPicture.h"
#include "platform/application/windows/WindowView.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/gui/FakeWhiteboardMediating.h"
#include "tests/support/gui/ShownOverlayPicture.h"

namespace whiteboard_overlay_window_test
{

using klgui::CDrawEllipseCommand;
using klgui::CDrawLineCommand;
using klgui::CDrawRectCommand;
using klgui::CDrawTextBubbleCommand;
using klgui::CDrawTextCommand;
using klgui::CEraserCommand;
using klgui::CommandRendererOSX;
using klgui::KLWidgetWhiteboardOverlayWindow;
using klgui::KLWidgetWhiteboardOverlayWindowController;

struct OverlayWindowFixture
{
    OverlayWindowFixture()
    {
        overlay.SetFrame({0, 0, 200, 100});
        mediator.view = overlay.GetOverlayView();
        overlay.SetMediator(&mediator);
        overlay.Show();
    }
    ~OverlayWindowFixture() { overlay.SetMediator(nullptr); }

    std::string Line(const std::string& command)
    {
        const auto answer = klplatform::HandleWindowCommandLine(command);
        return answer ? "acted" : answer.refusal;
    }
    std::string Number() const { return std::to_string(overlay.GetWindow()->GetNumber()); }

    KLWidgetWhiteboardOverlayWindowController controller;
    KLWidgetWhiteboardOverlayWindow& overlay = controller.GetWindow();
    kltest::FakeWhiteboardMediating mediator{nullptr};
};

// The overlay's picture as shown, and whether it is the view's shapes
// drawn whole; the rectangles its views were told to redraw since the last
// look.
struct ShownPicture
{
    explicit ShownPicture(const std::shared_ptr<klplatform::WindowPicture>& shown) : picture(shown)
    {
        handler = picture->AddUpdateHandler(
            [this](const std::vector<klplatform::PictureRect>& rects)
            { updates.insert(updates.end(), rects.begin(), rects.end()); });
    }
    ~ShownPicture() { picture->RemoveUpdateHandler(handler); }

    bool IsWhole(const klgui::KLWidgetWhiteboardOverlayView& view) const
    {
        return kltest::ShowsOverlayWhole(*picture, view);
    }
    bool AnyWholeUpdate(int width, int height) const
    {
        for (const auto& rect : updates)
        {
            if (rect.width >= width && rect.height >= height)
            {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<klplatform::WindowPicture> picture;
    int handler = 0;
    std::vector<klplatform::PictureRect> updates;
};

// The command as a partner's session hands it on, with the sender in 248.
template <typename Command>
klgui::WhiteboardCommandPtr FromSender(const Command& made, std::uint32_t low)
{
    auto wire = made.Serialize(klhelper::ParticipantIdentifier(1, 1));
    wire->AddParam(
        klhelper::BCommand::kParamParticipant,
        klhelper::SerializeParticipantIdentifier(klhelper::ParticipantIdentifier(5, low)));
    return std::make_shared<Command>(*wire);
}

// Drawn change by change, the picture is after every command the one the
// shapes give drawn whole: two participants' strokes crossing each other
// and a filled rectangle, an eraser through them, a rectangle and an
// ellipse dragged larger and smaller, a text and a bubble typed and ended.
TEST(OverlayWindowTest, EveryChangeLeavesThePictureAsTheWholeDrawingGivesIt)
{
    OverlayWindowFixture fixture;
    ShownPicture shown(fixture.overlay.GetWindow()->GetPicture());
    const auto view = fixture.overlay.GetOverlayView();
    CommandRendererOSX renderer(&fixture.mediator);
    std::vector<klgui::WhiteboardCommandPtr> commands = {
        FromSender(CDrawRectCommand(CPoint{60, 20}, CPoint{60, 20}, 5, 7, 2, 0), 3),
        FromSender(CDrawRectCommand(CPoint{60, 20}, CPoint{120, 70}, 5, 7, 2, 1), 3),
        FromSender(CDrawLineCommand(0, CPoint{10, 10}, CPoint{10, 10}, 4, 2), 1),
        FromSender(CDrawLineCommand(0, CPoint{190, 90}, CPoint{190, 90}, 7, 1), 2),
    };
    for (int i = 1; i <= 8; ++i)
    {
        commands.push_back(
            FromSender(CDrawLineCommand(1, CPoint{10 + 20 * (i - 1), 10 + 10 * (i - 1)},
                                        CPoint{10 + 20 * i, 10 + 10 * i}, 4, 2),
                       1));
        commands.push_back(
            FromSender(CDrawLineCommand(1, CPoint{190 - 20 * (i - 1), 90},
                                        CPoint{190 - 20 * i, 10 + (i % 2) * 80}, 7, 1),
                       2));
    }
    commands.push_back(FromSender(CDrawLineCommand(2, CPoint{170, 90}, CPoint{175, 95}, 4, 2), 1));
    commands.push_back(FromSender(CEraserCommand(0, CPoint{100, 0}, CPoint{100, 0}, 1), 4));
    commands.push_back(FromSender(CEraserCommand(1, CPoint{100, 0}, CPoint{100, 99}, 1), 4));
    commands.push_back(FromSender(CEraserCommand(2, CPoint{100, 99}, CPoint{101, 99}, 1), 4));
    commands.push_back(
        FromSender(CDrawEllipseCommand(CPoint{30, 30}, CPoint{30, 30}, 6, 0, 3, 0), 5));
    commands.push_back(
        FromSender(CDrawEllipseCommand(CPoint{30, 30}, CPoint{150, 95}, 6, 0, 3, 1), 5));
    commands.push_back(
        FromSender(CDrawEllipseCommand(CPoint{30, 30}, CPoint{50, 40}, 6, 0, 3, 1), 5));
    commands.push_back(
        FromSender(CDrawEllipseCommand(CPoint{30, 30}, CPoint{50, 40}, 6, 0, 3, 2), 5));
    commands.push_back(FromSender(CDrawTextCommand(CPoint{20, 60}, L"", 0, 1, 4, 0, true), 6));
    commands.push_back(FromSender(CDrawTextCommand(CPoint{20, 60}, L"Hello", 0, 1, 4, 1, true), 6));
    commands.push_back(FromSender(CDrawTextCommand(CPoint{20, 60}, L"He", 0, 1, 4, 1, true), 6));
    commands.push_back(FromSender(CDrawTextCommand(CPoint{20, 60}, L"He", 0, 1, 4, 2, true), 6));
    commands.push_back(FromSender(
        CDrawTextBubbleCommand(CPoint{140, 50}, CPoint{140, 50}, L"", 0, 1, 4, 0, true), 7));
    commands.push_back(FromSender(
        CDrawTextBubbleCommand(CPoint{140, 50}, CPoint{140, 50}, L"Hi there", 0, 1, 4, 1, true),
        7));
    commands.push_back(FromSender(
        CDrawTextBubbleCommand(CPoint{140, 50}, CPoint{180, 5}, L"Hi there", 0, 1, 4, 2, true), 7));
    for (std::size_t i = 0; i < commands.size(); ++i)
    {
        renderer.Render(commands[i]);
        ASSERT_TRUE(shown.IsWhole(*view)) << "after command " << i;
    }
    EXPECT_FALSE(shown.AnyWholeUpdate(200, 100)) << "no change drew the whole picture again";
    view->Clear();
    EXPECT_TRUE(shown.IsWhole(*view));
}

// A point added to a long stroke draws only around its segment: the
// picture's views are told of that neighbourhood alone, and no change of
// the stroke draws the whole picture again. A new size and a clear do.
TEST(OverlayWindowTest, APointDrawsOnlyItsNeighbourhoodAndOnlyResizeAndClearDrawAll)
{
    OverlayWindowFixture fixture;
    ShownPicture shown(fixture.overlay.GetWindow()->GetPicture());
    const auto view = fixture.overlay.GetOverlayView();
    CommandRendererOSX renderer(&fixture.mediator);
    renderer.Render(FromSender(CDrawLineCommand(0, CPoint{0, 50}, CPoint{0, 50}, 4, 1), 1));
    for (int x = 0; x < 150; x += 3)
    {
        renderer.Render(
            FromSender(CDrawLineCommand(1, CPoint{x, 50}, CPoint{x + 3, 50 + (x % 2)}, 4, 1), 1));
    }
    shown.updates.clear();
    // Width 5: the segment from (150, 51) to (160, 20) and 2.5 points
    // around it, rows counted from the top.
    renderer.Render(FromSender(CDrawLineCommand(1, CPoint{150, 51}, CPoint{160, 20}, 4, 1), 1));
    ASSERT_FALSE(shown.updates.empty());
    for (const auto& rect : shown.updates)
    {
        EXPECT_GE(rect.x, 146);
        EXPECT_LE(rect.x + rect.width, 164);
        EXPECT_GE(rect.y, 100 - 55);
        EXPECT_LE(rect.y + rect.height, 100 - 16);
    }
    EXPECT_TRUE(shown.IsWhole(*view));
    renderer.Render(FromSender(CDrawLineCommand(2, CPoint{160, 20}, CPoint{161, 20}, 4, 1), 1));
    EXPECT_FALSE(shown.AnyWholeUpdate(200, 100));

    fixture.overlay.SetFrame({0, 0, 300, 120});
    EXPECT_TRUE(shown.AnyWholeUpdate(300, 120)) << "a new size draws everything";
    EXPECT_TRUE(shown.IsWhole(*view));
    shown.updates.clear();
    view->Clear();
    EXPECT_TRUE(shown.AnyWholeUpdate(300, 120)) << "a clear draws everything";
    EXPECT_TRUE(shown.IsWhole(*view));
}

TEST(OverlayWindowTest, TheOverlayIsASeeThroughWindowOverTheScreen)
{
    OverlayWindowFixture fixture;
    const auto window = fixture.overlay.GetWindow();
    EXPECT_EQ(window->GetTitle(), "Whiteboard overlay");
    EXPECT_EQ(window->GetAppearance().Describe(),
              "borderless, see-through, white 0, no shadow, on all spaces, mouse passes through");
    EXPECT_EQ(window->GetLevel(), KLWidgetWhiteboardOverlayWindow::kFloatingWindowLevel);
    EXPECT_EQ(window->GetFrame(), (klplatform::WindowFrame{0, 0, 200, 100}));
    EXPECT_EQ(window->GetLabel("Shapes"), "0");
    // The same shapes as the printed lines, with their alpha, as picture.
    ASSERT_TRUE(window->GetPicture());
    bool read = false;
    window->GetPicture()->ReadPixels(
        [&read](const klplatform::WindowPicture::Pixels& pixels)
        { read = pixels.hasAlpha && pixels.width == 200 && pixels.height == 100; });
    EXPECT_TRUE(read);
}

// While the cursor tool lets the mouse through, the overlay takes none; a
// drawing tool's drag reaches the mediator; moves without the button are
// no drag.
TEST(OverlayWindowTest, TheMouseReachesTheMediatorOnlyWhileTheOverlayTakesIt)
{
    OverlayWindowFixture fixture;
    const std::string name = fixture.Number();
    EXPECT_NE(fixture.Line("mouse " + name + " down 10 20"), "acted");
    fixture.overlay.SetIgnoresMouseEvents(false);
    EXPECT_EQ(fixture.overlay.GetWindow()->GetLabel("Mouse"), "draws");
    for (const char* step : {"move 1 1", "down 10 20", "move 15 25", "up 20 30", "up 20 30"})
    {
        fixture.Line("mouse " + name + " " + step);
    }
    EXPECT_EQ(fixture.mediator.input,
              (std::vector<std::string>{"down 10,20", "drag 15,25", "up 20,30"}));
}

// With a text tool the first click takes the keyboard, the second gives it
// back and ends the typing; keys reach the mediator only in between.
TEST(OverlayWindowTest, ATextToolsClickTakesTheKeyboardAndTheNextGivesItBack)
{
    OverlayWindowFixture fixture;
    const std::string name = fixture.Number();
    fixture.overlay.SetIgnoresMouseEvents(false);
    EXPECT_NE(fixture.Line("type " + name + " x"), "acted");

    fixture.mediator.toolType = 1;
    fixture.Line("mouse " + name + " down 5 5");
    fixture.Line("mouse " + name + " up 5 5");
    EXPECT_FALSE(fixture.overlay.ShouldRespondToKeyEvents());

    fixture.mediator.toolType = 6;
    fixture.mediator.input.clear();
    fixture.Line("mouse " + name + " down 5 5");
    fixture.Line("mouse " + name + " up 5 5");
    EXPECT_TRUE(fixture.overlay.ShouldRespondToKeyEvents());
    EXPECT_EQ(fixture.Line("type " + name + " hé"), "acted");
    fixture.Line("mouse " + name + " down 6 6");
    EXPECT_FALSE(fixture.overlay.ShouldRespondToKeyEvents());
    EXPECT_EQ(fixture.mediator.input,
              (std::vector<std::string>{"down 5,5", "up 5,5", "key h", "key é", "deactivate",
                                        "down 6,6"}));
}

TEST(OverlayWindowTest, EveryShapePrintsALineAndClearingRemovesThem)
{
    OverlayWindowFixture fixture;
    CommandRendererOSX renderer(&fixture.mediator);
    renderer.Render(std::make_shared<CDrawLineCommand>(0, CPoint{1, 1}, CPoint{1, 1}, 4, 0));
    renderer.Render(std::make_shared<CDrawRectCommand>(CPoint{5, 5}, CPoint{5, 5}, -1, 0, 0, 0));
    const auto window = fixture.overlay.GetWindow();
    EXPECT_EQ(window->GetLabel("Shapes"), "2");
    EXPECT_EQ(window->GetLabel("Shape 1"),
              "0.0-0: stroke width 2 line #FF0000/0.8 fill none points 1,1 (open)");
    EXPECT_TRUE(window->GetLabel("Shape 2"));
    fixture.overlay.GetOverlayView()->Clear();
    EXPECT_EQ(window->GetLabel("Shapes"), "0");
    EXPECT_FALSE(window->GetLabel("Shape 1"));
}

// The snapshot is a PNG of the shapes, read by python's zlib: the red
// stroke across the middle (5 points wide) and the outline of a rectangle
// in blue show where they were drawn; everything else is empty.
// Keeps the overlay's printed blocks.
class OverlayBlocks : public klplatform::WindowView
{
public:
    void WindowChanged(const std::shared_ptr<klplatform::HeadlessWindow>&,
                       const klplatform::PrintedWindow& printed) override
    {
        if (printed.title == klgui::KLWidgetWhiteboardOverlayWindow::kWindowTitle)
        {
            blocks.push_back(printed.lines);
        }
    }
    void WindowClosed(std::int64_t, const std::string&) override {}
    void StatusItemChanged(const std::shared_ptr<klplatform::StatusItem>&) override {}
    void StatusItemRemoved(std::int64_t) override {}

    std::vector<std::vector<std::pair<std::string, std::string>>> blocks;
};

// Every block the overlay prints holds each shape line its count counts: a
// reader of the last block never meets a count without its lines.
TEST(OverlayWindowTest, EveryPrintedBlockHoldsTheLinesItCounts)
{
    OverlayWindowFixture fixture;
    const auto blocks = std::make_shared<OverlayBlocks>();
    klplatform::AddWindowView(blocks);
    CommandRendererOSX renderer(&fixture.mediator);
    renderer.Render(FromSender(CDrawLineCommand(0, CPoint{1, 1}, CPoint{1, 1}, 4, 0), 1));
    renderer.Render(FromSender(CDrawLineCommand(1, CPoint{1, 1}, CPoint{9, 9}, 4, 0), 1));
    renderer.Render(FromSender(CDrawRectCommand(CPoint{5, 5}, CPoint{5, 5}, -1, 0, 0, 0), 2));
    fixture.overlay.GetOverlayView()->Clear();
    klplatform::RemoveWindowView(blocks);
    ASSERT_FALSE(blocks->blocks.empty());
    for (const auto& block : blocks->blocks)
    {
        int count = -1;
        std::vector<std::string> names;
        for (const auto& [name, value] : block)
        {
            if (name == "Shapes")
            {
                count = std::stoi(value);
            }
            names.push_back(name);
        }
        for (int i = 1; i <= count; ++i)
        {
            EXPECT_NE(std::find(names.begin(), names.end(), "Shape " + std::to_string(i)),
                      names.end())
                << "a block counts " << count << " shapes without line " << i;
        }
    }
}

TEST(OverlayWindowTest, TheSnapshotShowsTheStrokesWhereTheyWereDrawn)
{
    OverlayWindowFixture fixture;
    CommandRendererOSX renderer(&fixture.mediator);
    renderer.Render(std::make_shared<CDrawLineCommand>(0, CPoint{20, 50}, CPoint{20, 50}, 4, 1));
    renderer.Render(std::make_shared<CDrawLineCommand>(1, CPoint{20, 50}, CPoint{180, 50}, 4, 1));
    renderer.Render(std::make_shared<CDrawLineCommand>(2, CPoint{180, 50}, CPoint{180, 50}, 4, 1));
    renderer.Render(
        std::make_shared<CDrawRectCommand>(CPoint{150, 70}, CPoint{150, 70}, -1, 7, 0, 0));
    renderer.Render(
        std::make_shared<CDrawRectCommand>(CPoint{150, 70}, CPoint{190, 90}, -1, 7, 0, 1));

    kltest::TempDir dir;
    const std::string path = dir.File("overlay.png");
    EXPECT_EQ(fixture.Line("snapshot " + fixture.Number() + " " + path), "acted");
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    // Rows from the top: the stroke along the overlay's y 50 covers rows
    // 47 to 52 of 100; the rectangle's top edge (y 90) rows 9 and 10.
    const auto read = kltest::RunPython(
        "import struct, sys, zlib\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "pos, idat, header = 8, b'', None\n"
        "while pos < len(data):\n"
        "    length, kind = struct.unpack('>I4s', data[pos:pos + 8])\n"
        "    body = data[pos + 8:pos + 8 + length]\n"
        "    if kind == b'IHDR': header = struct.unpack('>IIBBBBB', body)\n"
        "    if kind == b'IDAT': idat += body\n"
        "    pos += 12 + length\n"
        "width, height, depth, colour = header[:4]\n"
        "raw = zlib.decompress(idat)\n"
        "stride = 1 + 3 * width\n"
        "rows, previous = [], bytearray(3 * width)\n"
        "for y in range(height):\n"
        "    kind, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])\n"
        "    for i in range(len(line)):\n"
        "        left = line[i - 3] if i >= 3 else 0\n"
        "        up = previous[i]\n"
        "        corner = previous[i - 3] if i >= 3 else 0\n"
        "        if kind == 1: line[i] = (line[i] + left) & 255\n"
        "        elif kind == 2: line[i] = (line[i] + up) & 255\n"
        "        elif kind == 3: line[i] = (line[i] + (left + up) // 2) & 255\n"
        "        elif kind == 4:\n"
        "            p = left + up - corner\n"
        "            pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)\n"
        "            best = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)\n"
        "            line[i] = (line[i] + best) & 255\n"
        "    rows.append(line)\n"
        "    previous = line\n"
        "def pixel(x, y): return tuple(rows[y][3 * x:3 * x + 3])\n"
        "drawn = set((x, y) for y in range(height) for x in range(width) if pixel(x, y) != (0, 0, "
        "0))\n"
        "stroke = set((x, y) for (x, y) in drawn if pixel(x, y)[0] > 0 and pixel(x, y)[2] == 0)\n"
        "outline = drawn - stroke\n"
        "assert all(18 <= x <= 182 and 47 <= y <= 52 for (x, y) in stroke), sorted(stroke)[:5]\n"
        "assert all(149 <= x <= 191 and 8 <= y <= 31 for (x, y) in outline), sorted(outline)[:5]\n"
        "assert (170, 20) not in drawn\n"
        "print(width, height, depth, colour, '%02x%02x%02x' % pixel(100, 49),\n"
        "      '%02x%02x%02x' % pixel(170, 9), len(stroke) > 160 * 4, (100, 60) in drawn)\n",
        {path});
    ASSERT_TRUE(read);
    // Red and blue at 0.8 over nothing keep their colour.
    EXPECT_EQ(*read, "200 100 8 2 ff0000 0070c0 True False\n");
}

}  // namespace whiteboard_overlay_window_test
