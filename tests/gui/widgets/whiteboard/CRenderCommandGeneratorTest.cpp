#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/TextConversion.h"
#include "gui/widgets/whiteboard/WhiteboardServices.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/gui/RecordingWhiteboard.h"
#include "tests/support/gui/SideSession.h"

namespace render_command_generator_test
{

using klgui::CRenderCommandGenerator;
using klgui::IWhiteboardCommand;
using klgui::ToolProperties;
using klgui::WhiteboardCommandPtr;
namespace Whiteboard = klgui::Whiteboard;
using Lines = std::vector<std::string>;

std::string PointText(CPoint point)
{
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

// One line per command: kind, phase, points and style, as the generator
// made it.
std::string Describe(const IWhiteboardCommand& command)
{
    if (const auto* line = dynamic_cast<const klgui::CDrawLineCommand*>(&command))
    {
        return "line " + std::to_string(line->GetPhase()) + " " + PointText(line->GetStartPoint()) +
               " " + PointText(line->GetEndPoint()) + " c" + std::to_string(line->GetColour()) +
               " t" + std::to_string(line->GetThickness());
    }
    if (const auto* marker = dynamic_cast<const klgui::CDrawMarkerCommand*>(&command))
    {
        return "marker " + std::to_string(marker->GetPhase()) + " " +
               PointText(marker->GetStartPoint()) + " " + PointText(marker->GetEndPoint());
    }
    if (const auto* eraser = dynamic_cast<const klgui::CEraserCommand*>(&command))
    {
        return "eraser " + std::to_string(eraser->GetPhase()) + " " +
               PointText(eraser->GetStartPoint()) + " " + PointText(eraser->GetEndPoint()) + " t" +
               std::to_string(eraser->GetThickness());
    }
    if (const auto* rect = dynamic_cast<const klgui::CDrawRectCommand*>(&command))
    {
        return "rect " + std::to_string(rect->GetPhase()) + " " + PointText(rect->GetStartPoint()) +
               " " + PointText(rect->GetEndPoint()) + " fill" +
               std::to_string(rect->GetPrimaryColour()) + " border" +
               std::to_string(rect->GetSecondaryColour());
    }
    if (const auto* ellipse = dynamic_cast<const klgui::CDrawEllipseCommand*>(&command))
    {
        return "ellipse " + std::to_string(ellipse->GetPhase()) + " " +
               PointText(ellipse->GetStartPoint()) + " " + PointText(ellipse->GetEndPoint());
    }
    if (const auto* text = dynamic_cast<const klgui::CDrawTextCommand*>(&command))
    {
        return "text " + std::to_string(text->GetPhase()) + " " + PointText(text->GetPosition()) +
               " '" + klhelper::WStringToUtf8(text->GetText()) + "' " +
               std::to_string(text->GetAlternation() ? 1 : 0);
    }
    if (const auto* bubble = dynamic_cast<const klgui::CDrawTextBubbleCommand*>(&command))
    {
        return "bubble " + std::to_string(bubble->GetPhase()) + " " +
               PointText(bubble->GetStartPoint()) + " " + PointText(bubble->GetEndPoint()) + " '" +
               klhelper::WStringToUtf8(bubble->GetText()) + "' " +
               std::to_string(bubble->GetAlternation() ? 1 : 0);
    }
    return "unknown";
}

// A local-form generator over a recording renderer with the widget's
// default tool properties.
class GeneratorInputTest : public ::testing::Test
{
protected:
    ~GeneratorInputTest() override { klplatform::SetHeldModifierFlags(0); }

    void Select(int tool) { generator.SetTool(tool, widget.GetToolProperties(tool)); }
    Lines Drawn()
    {
        Lines lines;
        for (const WhiteboardCommandPtr& command : renderer->commands)
        {
            lines.push_back(Describe(*command));
        }
        renderer->commands.clear();
        return lines;
    }

    kltest::RecordingWhiteboard widget;
    const std::shared_ptr<kltest::RecordingCommandRenderer> renderer =
        std::make_shared<kltest::RecordingCommandRenderer>();
    CRenderCommandGenerator generator{std::weak_ptr<klgui::ICommandRenderer>(renderer)};
};

TEST_F(GeneratorInputTest, FreehandToolsSendOneSegmentPerMoveAndOnRelease)
{
    // A click without movement: one segment of length 0.
    Select(Whiteboard::kPencil);
    generator.MouseDown(5, 6);
    generator.MouseUp(5, 6);
    EXPECT_EQ(Drawn(), (Lines{"line 2 5,6 5,6 c5 t1"}));

    // A repeated position sends nothing.
    Select(Whiteboard::kMarker);
    generator.MouseDown(0, 0);
    generator.MouseDragged(10, 0);
    generator.MouseDragged(10, 0);
    generator.MouseUp(12, 3);
    EXPECT_EQ(Drawn(), (Lines{"marker 1 0,0 10,0", "marker 2 10,0 12,3"}));

    // The eraser carries its thickness; a drag or release without a press
    // sends nothing.
    Select(Whiteboard::kEraser);
    generator.MouseDragged(1, 1);
    generator.MouseUp(1, 1);
    generator.MouseDown(1, 1);
    generator.MouseDragged(4, 4);
    generator.MouseUp(4, 4);
    EXPECT_EQ(Drawn(), (Lines{"eraser 1 1,1 4,4 t4", "eraser 2 4,4 4,4 t4"}));

    // The cursor draws nothing.
    Select(Whiteboard::kCursor);
    generator.MouseDown(1, 1);
    generator.MouseDragged(4, 4);
    generator.MouseUp(4, 4);
    EXPECT_TRUE(Drawn().empty());
}

// Every drag of a shape sends, the release keeps the last drag's corners;
// Control alone makes a square, Shift alone centres on the press point and
// any other combination changes nothing. The first colour fills, the second
// draws the border.
TEST_F(GeneratorInputTest, ShapesFollowTheDragAndTheHeldModifiers)
{
    Select(Whiteboard::kRectangle);
    generator.MouseDown(10, 10);
    generator.MouseDragged(40, 20);
    generator.MouseDragged(40, 20);
    generator.MouseUp(90, 90);
    EXPECT_EQ(Drawn(),
              (Lines{"rect 0 10,10 10,10 fill7 border0", "rect 1 10,10 40,20 fill7 border0",
                     "rect 1 10,10 40,20 fill7 border0", "rect 2 10,10 40,20 fill7 border0"}));

    struct Case
    {
        std::uint32_t modifiers;
        int toX;
        int toY;
        std::string expected;
    };
    const Case cases[] = {
        {klplatform::kControlKeyFlag, 40, 20, "ellipse 1 10,10 20,20"},
        {klplatform::kControlKeyFlag, 15, 40, "ellipse 1 10,10 15,15"},
        {klplatform::kControlKeyFlag, -20, 5, "ellipse 1 10,10 5,5"},
        {klplatform::kShiftKeyFlag, 40, 20, "ellipse 1 -20,0 40,20"},
        {klplatform::kControlKeyFlag | klplatform::kCommandKeyFlag, 40, 20,
         "ellipse 1 10,10 40,20"},
        {klplatform::kShiftKeyFlag | klplatform::kOptionKeyFlag, 40, 20, "ellipse 1 10,10 40,20"},
    };
    Select(Whiteboard::kEllipse);
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.expected);
        klplatform::SetHeldModifierFlags(entry.modifiers);
        generator.MouseDown(10, 10);
        generator.MouseDragged(entry.toX, entry.toY);
        klplatform::SetHeldModifierFlags(0);
        generator.MouseUp(entry.toX, entry.toY);
        const Lines drawn = Drawn();
        ASSERT_EQ(drawn.size(), 3u);
        EXPECT_EQ(drawn[1], entry.expected);
    }
}

// A text opens on one release and closes on the next; each key sends the
// whole text, the alternation flag 1 on the opening command, then 0, 1, 0.
TEST_F(GeneratorInputTest, TheTextSequenceCarriesTheWholeTextAndTheAlternation)
{
    Select(Whiteboard::kText);
    generator.KeyDown(L"x");
    generator.MouseDown(3, 4);
    generator.MouseDragged(50, 50);
    EXPECT_TRUE(Drawn().empty());

    generator.MouseUp(3, 4);
    EXPECT_EQ(renderer->textInputs, 1);
    generator.KeyDown(L"a");
    generator.KeyDown(L"b");
    generator.KeyDown(L"\b");
    generator.KeyDown(L"");
    generator.MouseUp(9, 9);
    EXPECT_EQ(Drawn(), (Lines{"text 0 3,4 '' 1", "text 1 3,4 'a' 0", "text 1 3,4 'ab' 1",
                              "text 1 3,4 'a' 0", "text 2 3,4 'a' 0"}));
    // Closed: keys send nothing until the next release opens a text.
    generator.KeyDown(L"c");
    EXPECT_TRUE(Drawn().empty());

    // The bubble's second point is the position until the release closes it;
    // a backspace into an empty text sends the empty text.
    Select(Whiteboard::kTextBubble);
    generator.MouseUp(20, 30);
    generator.KeyDown(L"\b");
    generator.MouseUp(60, 70);
    EXPECT_EQ(Drawn(), (Lines{"bubble 0 20,30 20,30 '' 1", "bubble 1 20,30 20,30 '' 0",
                              "bubble 2 20,30 60,70 '' 0"}));

    // Keys with a tool that does not write send nothing.
    Select(Whiteboard::kPencil);
    generator.KeyDown(L"z");
    EXPECT_TRUE(Drawn().empty());
}

// Session form: each command goes to the session's partner over its channel
// with the channel flags 136 and send mode 1; without a live session, a
// partner or a channel it is dropped, and the renderer is not tried.
TEST(GeneratorSessionTest, CommandsGoToThePartnerUntilTheSessionEnds)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    auto param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = 77;
    param->connectionMode = klshared::kRemoteControlConnection;
    auto session = kltest::SideSession::MakeWithChannel(param, klgui::kSessionKindOutgoing);
    const klhelper::ParticipantIdentifier partner{1000001, 11};
    klhelper::ParticipantIdentifier addressed = partner;
    klgui::WhiteboardServices services;
    services.partnerParticipant = [&addressed](const std::shared_ptr<klgui::CServerClientBaseGUI>&)
    { return addressed; };
    klgui::SetWhiteboardServices(services);
    endpoint->TakeSent();

    kltest::RecordingWhiteboard widget;
    CRenderCommandGenerator generator{std::weak_ptr<klgui::CServerClientBaseGUI>(session)};
    generator.SetTool(Whiteboard::kPencil, widget.GetToolProperties(Whiteboard::kPencil));
    generator.MouseDown(1, 2);
    generator.MouseUp(3, 4);
    auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command.GetCommandType(), 60);
    EXPECT_EQ(sent[0].command.GetParamUInt(251).second, CRenderCommandGenerator::kSendFlags);
    EXPECT_EQ(sent[0].mask, CRenderCommandGenerator::kSendMode);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(sent[0].command.GetParam(247)), partner);
    const klgui::CDrawLineCommand parsed(sent[0].command);
    EXPECT_EQ(Describe(parsed), "line 2 1,2 3,4 c5 t1");

    addressed = klhelper::InvalidParticipantIdentifier;
    generator.MouseDown(1, 2);
    generator.MouseUp(3, 4);
    EXPECT_TRUE(endpoint->TakeSent().empty());

    addressed = partner;
    session.reset();
    generator.MouseDown(1, 2);
    generator.MouseUp(3, 4);
    EXPECT_TRUE(endpoint->TakeSent().empty());
    klgui::SetWhiteboardServices({});
}

}  // namespace render_command_generator_test
