#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "gui/widgets/whiteboard/commands/WhiteboardControlCommand.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TestBytes.h"

namespace whiteboard_draw_commands_test
{

using klgui::CDrawEllipseCommand;
using klgui::CDrawLineCommand;
using klgui::CDrawMarkerCommand;
using klgui::CDrawRectCommand;
using klgui::CDrawTextBubbleCommand;
using klgui::CDrawTextCommand;
using klgui::CEraserCommand;
using klgui::IWhiteboardCommand;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

const ParticipantIdentifier kWhiteboardTarget(0x0102030405060708);
const ParticipantIdentifier kWhiteboardSender(0x1112131415161718);

std::string WhiteboardParamHex(const BCommand& command, std::uint8_t number)
{
    return kltest::ToHex(command.GetParam(number));
}

std::string WhiteboardPointText(CPoint point)
{
    return std::to_string(point.x) + "," + std::to_string(point.y);
}

// Every value of a command but its originator, as one line.
std::string DescribeWhiteboardCommand(const IWhiteboardCommand& command)
{
    std::ostringstream text;
    text << "type=" << command.GetType() << " valid=" << command.IsValid();
    if (const auto* line = dynamic_cast<const CDrawLineCommand*>(&command))
    {
        text << " phase=" << line->GetPhase()
             << " start=" << WhiteboardPointText(line->GetStartPoint())
             << " end=" << WhiteboardPointText(line->GetEndPoint())
             << " colour=" << line->GetColour() << " thickness=" << line->GetThickness();
    }
    else if (const auto* marker = dynamic_cast<const CDrawMarkerCommand*>(&command))
    {
        text << " phase=" << marker->GetPhase()
             << " start=" << WhiteboardPointText(marker->GetStartPoint())
             << " end=" << WhiteboardPointText(marker->GetEndPoint())
             << " colour=" << marker->GetColour() << " thickness=" << marker->GetThickness();
    }
    else if (const auto* rect = dynamic_cast<const CDrawRectCommand*>(&command))
    {
        text << " phase=" << rect->GetPhase()
             << " start=" << WhiteboardPointText(rect->GetStartPoint())
             << " end=" << WhiteboardPointText(rect->GetEndPoint())
             << " primary=" << rect->GetPrimaryColour()
             << " secondary=" << rect->GetSecondaryColour()
             << " thickness=" << rect->GetThickness();
    }
    else if (const auto* ellipse = dynamic_cast<const CDrawEllipseCommand*>(&command))
    {
        text << " phase=" << ellipse->GetPhase()
             << " start=" << WhiteboardPointText(ellipse->GetStartPoint())
             << " end=" << WhiteboardPointText(ellipse->GetEndPoint())
             << " primary=" << ellipse->GetPrimaryColour()
             << " secondary=" << ellipse->GetSecondaryColour()
             << " thickness=" << ellipse->GetThickness();
    }
    else if (const auto* eraser = dynamic_cast<const CEraserCommand*>(&command))
    {
        text << " phase=" << eraser->GetPhase()
             << " start=" << WhiteboardPointText(eraser->GetStartPoint())
             << " end=" << WhiteboardPointText(eraser->GetEndPoint())
             << " thickness=" << eraser->GetThickness();
    }
    else if (const auto* label = dynamic_cast<const CDrawTextCommand*>(&command))
    {
        text << " phase=" << label->GetPhase()
             << " position=" << WhiteboardPointText(label->GetPosition())
             << " colour=" << label->GetColour() << " font=" << label->GetFont()
             << " size=" << label->GetFontSize()
             << " text=" << klhelper::WStringToUtf8(label->GetText())
             << " alternation=" << label->GetAlternation();
    }
    else if (const auto* bubble = dynamic_cast<const CDrawTextBubbleCommand*>(&command))
    {
        text << " phase=" << bubble->GetPhase()
             << " start=" << WhiteboardPointText(bubble->GetStartPoint())
             << " end=" << WhiteboardPointText(bubble->GetEndPoint())
             << " colour=" << bubble->GetColour() << " font=" << bubble->GetFont()
             << " size=" << bubble->GetFontSize()
             << " text=" << klhelper::WStringToUtf8(bubble->GetText())
             << " alternation=" << bubble->GetAlternation();
    }
    return text.str();
}

// One command of every class, with the values python3 writes below under
// the same name.
struct WhiteboardWireCase
{
    const char* name;
    std::shared_ptr<IWhiteboardCommand> command;
};

std::vector<WhiteboardWireCase> WhiteboardWireCases()
{
    return {
        {"line", std::make_shared<CDrawLineCommand>(1, CPoint(10, 20), CPoint(30, 40), 5, 1)},
        {"marker", std::make_shared<CDrawMarkerCommand>(
                       0, CPoint(-5, 7), CPoint(2147483647, -2147483647 - 1), 19, 4)},
        {"rectangle",
         std::make_shared<CDrawRectCommand>(CPoint(1, 2), CPoint(300, 400), -1, 12, 2, 2)},
        {"ellipse",
         std::make_shared<CDrawEllipseCommand>(CPoint(0, 0), CPoint(-10, -20), 3, -1, 0, 1)},
        {"eraser", std::make_shared<CEraserCommand>(2, CPoint(5, 5), CPoint(6, 6), 3)},
        {"text", std::make_shared<CDrawTextCommand>(CPoint(100, 50), L"Gr\u00fc\u00dfe \U0001F600",
                                                    2, 3, 8, 1, true)},
        {"bubble", std::make_shared<CDrawTextBubbleCommand>(CPoint(10, 10), CPoint(60, 90), L"", 3,
                                                            0, 0, 0, false)},
    };
}

// The wire forms of the cases as python3's struct packs them: per case its
// name, the form sent to the target and the form delivered from the sender
// (with parameter 248), in hexadecimal.
const char* const kWhiteboardPythonWriter = R"PY(
import struct, sys
target, sender = int(sys.argv[1]), int(sys.argv[2])
u32 = lambda v: struct.pack('<I', v)
i32 = lambda v: struct.pack('<i', v)
points = lambda values: b''.join(struct.pack('<Ii', 4, v) for v in values)
text = lambda s: s.encode('utf-16-le') + b'\0\0'
def wire(params, delivered):
    params = dict(params)
    params.update({254: b'\x04', 245: u32(1), 247: struct.pack('<q', target), 1: u32(1)})
    if delivered:
        params[248] = struct.pack('<q', sender)
    out = struct.pack('<BB', 60, len(params))
    for number in sorted(params):
        out += struct.pack('<BI', number, len(params[number])) + params[number]
    return out.hex()
cases = {
    'line': {2: i32(1), 3: points([10, 30]), 4: points([20, 40]), 5: i32(1), 8: i32(1), 9: i32(5)},
    'marker': {2: i32(2), 3: points([-5, 2147483647]), 4: points([7, -2147483648]), 5: i32(0),
               8: i32(4), 9: i32(19)},
    'rectangle': {2: i32(4), 3: points([1, 300]), 4: points([2, 400]), 5: i32(2), 8: i32(2),
                  9: i32(-1), 10: i32(12)},
    'ellipse': {2: i32(5), 3: points([0, -10]), 4: points([0, -20]), 5: i32(1), 8: i32(0),
                9: i32(3), 10: i32(-1)},
    'eraser': {2: i32(3), 3: points([5, 6]), 4: points([5, 6]), 5: i32(2), 8: i32(3)},
    'text': {2: i32(6), 3: points([100]), 4: points([50]), 5: i32(1), 6: i32(2), 7: i32(3),
             9: i32(8), 11: b'\x01', 12: text('Gr\u00fc\u00dfe \U0001F600')},
    'bubble': {2: i32(7), 3: points([10, 60]), 4: points([10, 90]), 5: i32(0), 6: i32(3),
               7: i32(0), 9: i32(0), 11: b'\x00', 12: text('')},
}
for name, params in cases.items():
    print(name, wire(params, False), wire(params, True))
)PY";

struct WhiteboardPythonForms
{
    std::string sent;
    std::string delivered;
};

std::map<std::string, WhiteboardPythonForms> WhiteboardFormsFromPython()
{
    std::map<std::string, WhiteboardPythonForms> forms;
    const auto output = kltest::RunPython(
        kWhiteboardPythonWriter,
        {std::to_string(kWhiteboardTarget.ToInt64()), std::to_string(kWhiteboardSender.ToInt64())});
    if (!output)
    {
        return forms;
    }
    std::istringstream lines(*output);
    std::string name;
    WhiteboardPythonForms form;
    while (lines >> name >> form.sent >> form.delivered)
    {
        forms[name] = form;
    }
    return forms;
}

TEST(WhiteboardDrawCommands, EveryClassIsWrittenAsPythonPacksItAndReadBackEqual)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    const auto forms = WhiteboardFormsFromPython();
    ASSERT_EQ(forms.size(), 7u);
    for (const auto& wireCase : WhiteboardWireCases())
    {
        SCOPED_TRACE(wireCase.name);
        const auto form = forms.find(wireCase.name);
        ASSERT_NE(form, forms.end());
        const auto sent = wireCase.command->Serialize(kWhiteboardTarget);
        EXPECT_EQ(kltest::ToHex(sent->Serialize()), form->second.sent);

        // Read back from our own bytes and from python's delivered ones.
        const auto ownBack = klgui::ParseWhiteboardDrawCommand(*sent);
        ASSERT_NE(ownBack, nullptr);
        EXPECT_EQ(DescribeWhiteboardCommand(*ownBack),
                  DescribeWhiteboardCommand(*wireCase.command));
        EXPECT_EQ(ownBack->GetOriginator(), klhelper::InvalidParticipantIdentifier);

        const BCommand delivered =
            BCommand::FromBuffer(kltest::TupleFromHex(form->second.delivered));
        ASSERT_EQ(delivered.GetCommandType(), 60);
        const auto parsed = klgui::ParseWhiteboardDrawCommand(delivered);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(DescribeWhiteboardCommand(*parsed), DescribeWhiteboardCommand(*wireCase.command));
        EXPECT_EQ(parsed->GetOriginator(), kWhiteboardSender);
        EXPECT_TRUE(parsed->IsValid());
    }
}

TEST(WhiteboardDrawCommands, LineCarriesItsPointsAsLengthPrefixedLists)
{
    const auto command =
        CDrawLineCommand(1, CPoint(10, 20), CPoint(30, 40), 5, 1).Serialize(kWhiteboardTarget);
    EXPECT_EQ(command->GetCommandType(), 60);
    EXPECT_EQ(command->GetParamUChar(254), std::make_pair(1u, std::uint8_t{4}));
    EXPECT_EQ(command->GetParamUInt(245), std::make_pair(4u, 1u));
    EXPECT_EQ(command->GetParamINT64(247).second, kWhiteboardTarget.ToInt64());
    EXPECT_EQ(command->GetParamUInt(1), std::make_pair(4u, 1u));
    EXPECT_EQ(command->GetParamInt(2), std::make_pair(4u, 1));
    EXPECT_EQ(WhiteboardParamHex(*command, 3), "040000000a000000040000001e000000");
    EXPECT_EQ(WhiteboardParamHex(*command, 4), "04000000140000000400000028000000");
    EXPECT_EQ(command->GetParamInt(5), std::make_pair(4u, 1));
    EXPECT_EQ(command->GetParamInt(8), std::make_pair(4u, 1));
    EXPECT_EQ(command->GetParamInt(9), std::make_pair(4u, 5));
    for (std::uint8_t absent : {6, 7, 10, 11, 12, 13, 14, 248})
    {
        EXPECT_FALSE(command->HasParam(absent)) << int(absent);
    }
}

// A received command made from a sent one by a change of its parameters.
struct WhiteboardReceivedCase
{
    const char* name;
    std::shared_ptr<IWhiteboardCommand> sent;
    std::function<void(BCommand&)> change;
    const char* expected;  // DescribeWhiteboardCommand of the parsed command
};

void SetWhiteboardBytes(BCommand& command, std::uint8_t number, const std::string& hex)
{
    const auto bytes = kltest::FromHex(hex);
    command.RemoveParam(number);
    if (bytes.empty())
    {
        command.SetEmptyParam(number);
        return;
    }
    command.AddParam(number, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

std::vector<WhiteboardReceivedCase> WhiteboardReceivedCases()
{
    const auto line = std::make_shared<CDrawLineCommand>(2, CPoint(10, 20), CPoint(30, 40), 6, 3);
    const auto rect = std::make_shared<CDrawRectCommand>(CPoint(1, 2), CPoint(3, 4), -1, 2, 1, 0);
    const auto text = std::make_shared<CDrawTextCommand>(CPoint(7, 8), L"hi", 1, 2, 3, 0, false);
    const auto bubble = std::make_shared<CDrawTextBubbleCommand>(CPoint(7, 8), CPoint(9, 10), L"hi",
                                                                 1, 2, 3, 2, true);
    const auto keep = [](BCommand&) {};
    return {
        {"primary -1 travels as ff ff ff ff", rect,
         [](BCommand& c) { EXPECT_EQ(WhiteboardParamHex(c, 9), "ffffffff"); },
         "type=2 valid=1 phase=0 start=1,2 end=3,4 primary=-1 secondary=2 thickness=1"},
        {"a text's lists hold one element", text,
         [](BCommand& c)
         {
             EXPECT_EQ(WhiteboardParamHex(c, 3), "0400000007000000");
             EXPECT_EQ(WhiteboardParamHex(c, 4), "0400000008000000");
         },
         "type=5 valid=1 phase=0 position=7,8 colour=3 font=1 size=2 text=hi alternation=0"},
        {"a text with two x values keeps its position", text,
         [](BCommand& c) { SetWhiteboardBytes(c, 3, "04000000070000000400000009000000"); },
         "type=5 valid=1 phase=0 position=0,0 colour=3 font=1 size=2 text=hi alternation=0"},
        {"a line with one point keeps both", line,
         [](BCommand& c)
         {
             SetWhiteboardBytes(c, 3, "040000000a000000");
             SetWhiteboardBytes(c, 4, "0400000014000000");
         },
         "type=0 valid=1 phase=2 start=0,0 end=0,0 colour=6 thickness=3"},
        {"without version: invalid, all defaults", line, [](BCommand& c) { c.RemoveParam(1); },
         "type=0 valid=0 phase=1 start=0,0 end=0,0 colour=5 thickness=0"},
        {"version 2: invalid, all defaults", line, [](BCommand& c) { c.AddParamUInt(1, 2); },
         "type=0 valid=0 phase=1 start=0,0 end=0,0 colour=5 thickness=0"},
        {"a version of one byte: invalid", line,
         [](BCommand& c) { SetWhiteboardBytes(c, 1, "01"); },
         "type=0 valid=0 phase=1 start=0,0 end=0,0 colour=5 thickness=0"},
        {"short values keep their defaults", line,
         [](BCommand& c)
         {
             SetWhiteboardBytes(c, 5, "0200");
             SetWhiteboardBytes(c, 9, "0600000000");
         },
         "type=0 valid=1 phase=1 start=10,20 end=30,40 colour=5 thickness=3"},
        {"a text without phase is phase 1", text, [](BCommand& c) { c.RemoveParam(5); },
         "type=5 valid=1 phase=1 position=7,8 colour=3 font=1 size=2 text=hi alternation=0"},
        {"a bubble without phase is phase 1", bubble, [](BCommand& c) { c.RemoveParam(5); },
         "type=6 valid=1 phase=1 start=7,8 end=9,10 colour=3 font=1 size=2 text=hi "
         "alternation=1"},
        {"alternation byte 02 is true", text, [](BCommand& c) { SetWhiteboardBytes(c, 11, "02"); },
         "type=5 valid=1 phase=0 position=7,8 colour=3 font=1 size=2 text=hi alternation=1"},
        {"an alternation of two bytes is ignored", bubble,
         [](BCommand& c) { SetWhiteboardBytes(c, 11, "0000"); },
         "type=6 valid=1 phase=2 start=7,8 end=9,10 colour=3 font=1 size=2 text=hi "
         "alternation=0"},
        {"a text without terminator is empty", text,
         [](BCommand& c) { SetWhiteboardBytes(c, 12, "68006900"); },
         "type=5 valid=1 phase=0 position=7,8 colour=3 font=1 size=2 text= alternation=0"},
        {"only the kind: the class's defaults (line)", line,
         [](BCommand& c)
         {
             for (std::uint8_t n : {3, 4, 5, 8, 9})
             {
                 c.RemoveParam(n);
             }
         },
         "type=0 valid=1 phase=1 start=0,0 end=0,0 colour=5 thickness=0"},
        {"only the kind: the class's defaults (eraser)",
         std::make_shared<CEraserCommand>(0, CPoint(1, 1), CPoint(2, 2), 1),
         [](BCommand& c)
         {
             for (std::uint8_t n : {3, 4, 5, 8})
             {
                 c.RemoveParam(n);
             }
         },
         "type=4 valid=1 phase=1 start=0,0 end=0,0 thickness=4"},
        {"only the kind: the class's defaults (text)", text,
         [](BCommand& c)
         {
             for (std::uint8_t n : {3, 4, 5, 6, 7, 9, 11, 12})
             {
                 c.RemoveParam(n);
             }
         },
         "type=5 valid=1 phase=1 position=0,0 colour=7 font=0 size=1 text= alternation=0"},
        {"an unchanged bubble", bubble, keep,
         "type=6 valid=1 phase=2 start=7,8 end=9,10 colour=3 font=1 size=2 text=hi "
         "alternation=1"},
    };
}

TEST(WhiteboardDrawCommands, ReceivedCommandsKeepDefaultsForWhatIsMissingOrMalformed)
{
    for (const auto& received : WhiteboardReceivedCases())
    {
        SCOPED_TRACE(received.name);
        auto command = received.sent->Serialize(kWhiteboardTarget);
        received.change(*command);
        const auto parsed = klgui::ParseWhiteboardDrawCommand(*command);
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(DescribeWhiteboardCommand(*parsed), received.expected);
    }
}

TEST(WhiteboardDrawCommands, MalformedPointListIsLoggedAndTheValuesStillRead)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto command =
        CDrawMarkerCommand(2, CPoint(10, 20), CPoint(30, 40), 9, 2).Serialize(kWhiteboardTarget);
    // An element length of 2 where 4 belongs.
    SetWhiteboardBytes(*command, 3, "020000000a00040000001e000000");
    const CDrawMarkerCommand parsed(*command);
    EXPECT_EQ(DescribeWhiteboardCommand(parsed),
              "type=1 valid=1 phase=2 start=0,0 end=0,0 colour=9 thickness=2");
    EXPECT_TRUE(log.WaitForLine(
        "CDrawMarkerCommand::CDrawMarkerCommand exception while parsing pos vector"));
    EXPECT_TRUE(log.Contains("DeserializeInteger(): buffer size does not fit"));

    // A length running past the end, and bytes too few for a length.
    for (const char* list : {"050000000a000000", "0400000014000000ff"})
    {
        SCOPED_TRACE(list);
        SetWhiteboardBytes(*command, 4, list);
        SetWhiteboardBytes(*command, 3, "040000000a000000040000001e000000");
        EXPECT_EQ(DescribeWhiteboardCommand(CDrawMarkerCommand(*command)),
                  "type=1 valid=1 phase=2 start=0,0 end=0,0 colour=9 thickness=2");
    }
    EXPECT_TRUE(log.Contains("length is larger than bytes left in buffer"));
    EXPECT_TRUE(log.Contains("length could not be read"));
}

TEST(WhiteboardDrawCommands, EmptyTextTravelsAsItsTerminatorAlone)
{
    const auto command =
        CDrawTextCommand(CPoint(1, 1), L"", 0, 0, 0, 0, true).Serialize(kWhiteboardTarget);
    EXPECT_EQ(WhiteboardParamHex(*command, 12), "0000");
    EXPECT_EQ(WhiteboardParamHex(*command, 11), "01");
    const CDrawTextCommand parsed{std::shared_ptr<const BCommand>(command)};
    EXPECT_TRUE(parsed.GetText().empty());
    EXPECT_TRUE(parsed.IsValid());
}

TEST(WhiteboardDrawCommands, DispatchBuildsTheClassOfTheKindAndNothingElse)
{
    const std::vector<std::pair<std::int32_t, int>> kinds = {
        {1, IWhiteboardCommand::kTypeLine},      {2, IWhiteboardCommand::kTypeMarker},
        {3, IWhiteboardCommand::kTypeEraser},    {4, IWhiteboardCommand::kTypeRectangle},
        {5, IWhiteboardCommand::kTypeEllipse},   {6, IWhiteboardCommand::kTypeText},
        {7, IWhiteboardCommand::kTypeTextBubble}};
    for (const auto& [kind, type] : kinds)
    {
        auto command = klgui::whiteboard_command::NewCommand(kWhiteboardTarget);
        command->AddParamUInt(2, static_cast<std::uint32_t>(kind));
        const auto parsed = klgui::ParseWhiteboardDrawCommand(*command);
        ASSERT_NE(parsed, nullptr) << kind;
        EXPECT_EQ(parsed->GetType(), type) << kind;
        EXPECT_TRUE(parsed->IsValid()) << kind;
    }
    for (std::int32_t kind : {0, 8, -1})
    {
        auto command = klgui::whiteboard_command::NewCommand(kWhiteboardTarget);
        command->AddParamUInt(2, static_cast<std::uint32_t>(kind));
        EXPECT_EQ(klgui::ParseWhiteboardDrawCommand(*command), nullptr) << kind;
    }
    // A control command, a kind of one byte, another command type.
    EXPECT_EQ(klgui::ParseWhiteboardDrawCommand(
                  *klgui::BuildWhiteboardDeselectToolCommand(kWhiteboardTarget)),
              nullptr);
    auto shortKind = klgui::whiteboard_command::NewCommand(kWhiteboardTarget);
    klhelper::AddParamUInt8(*shortKind, 2, 1);
    EXPECT_EQ(klgui::ParseWhiteboardDrawCommand(*shortKind), nullptr);
    auto otherType = CDrawLineCommand(0, {}, {}, 0, 0).Serialize(kWhiteboardTarget);
    otherType->SetCommandType(61);
    EXPECT_EQ(klgui::ParseWhiteboardDrawCommand(*otherType), nullptr);
    // A class built from a command of another kind keeps its defaults and
    // stays valid.
    const auto ellipse =
        CDrawEllipseCommand(CPoint(1, 2), CPoint(3, 4), 1, 2, 3, 0).Serialize(kWhiteboardTarget);
    EXPECT_EQ(DescribeWhiteboardCommand(CDrawRectCommand(*ellipse)),
              "type=2 valid=1 phase=1 start=0,0 end=0,0 primary=7 secondary=0 thickness=0");
    // A null command is invalid.
    EXPECT_FALSE(CDrawLineCommand(std::shared_ptr<const BCommand>()).IsValid());
}

TEST(WhiteboardControlCommands, StateTakesPrecedenceOverDeselection)
{
    using Action = klgui::WhiteboardControl::Action;
    const auto state = klgui::BuildWhiteboardStateCommand(kWhiteboardTarget, 2);
    EXPECT_EQ(state->GetCommandType(), 60);
    EXPECT_EQ(WhiteboardParamHex(*state, 13), "02000000");
    EXPECT_EQ(state->GetParamUInt(1), std::make_pair(4u, 1u));
    EXPECT_FALSE(state->HasParam(2));
    const auto deselect = klgui::BuildWhiteboardDeselectToolCommand(kWhiteboardTarget);
    EXPECT_EQ(WhiteboardParamHex(*deselect, 14), "01");
    EXPECT_EQ(deselect->GetParamINT64(247).second, kWhiteboardTarget.ToInt64());

    struct ControlCase
    {
        const char* state;     // parameter 13, "-" absent
        const char* deselect;  // parameter 14, "-" absent
        Action action;
        std::int32_t takenState;
    };
    const ControlCase cases[] = {
        {"01000000", "-", Action::kTakeState, 1},
        {"02000000", "01", Action::kTakeState, 2},
        {"-", "01", Action::kDeselectTool, 0},
        {"-", "ff", Action::kDeselectTool, 0},
        {"-", "00", Action::kNone, 0},
        {"-", "0100", Action::kNone, 0},
        {"0100", "01", Action::kDeselectTool, 0},
        {"-", "-", Action::kNone, 0},
        {"07000000", "-", Action::kTakeState, 7},
    };
    for (const auto& controlCase : cases)
    {
        SCOPED_TRACE(std::string(controlCase.state) + " " + controlCase.deselect);
        auto command = klgui::whiteboard_command::NewCommand(kWhiteboardTarget);
        if (std::string(controlCase.state) != "-")
        {
            SetWhiteboardBytes(*command, 13, controlCase.state);
        }
        if (std::string(controlCase.deselect) != "-")
        {
            SetWhiteboardBytes(*command, 14, controlCase.deselect);
        }
        const auto control = klgui::ReadWhiteboardControlCommand(*command);
        EXPECT_EQ(control.action, controlCase.action);
        EXPECT_EQ(control.state, controlCase.takenState);
    }
}

}  // namespace whiteboard_draw_commands_test
