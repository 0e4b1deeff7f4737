#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommandValues.h"

namespace klgui
{

namespace
{

namespace whiteboard_wire = whiteboard_command;

// The start of a draw command of `kind` to `target`.
std::shared_ptr<klhelper::BCommand> NewWhiteboardDrawCommand(
    const klhelper::ParticipantIdentifier& target, std::int32_t kind)
{
    auto command = whiteboard_wire::NewCommand(target);
    command->AddParamUInt(whiteboard_wire::kParamKind, static_cast<std::uint32_t>(kind));
    return command;
}

void AddWhiteboardValue(klhelper::BCommand& command, std::uint8_t number, int value)
{
    command.AddParamUInt(number, static_cast<std::uint32_t>(value));
}

// The x list and the y list of the points, in their order.
template <std::size_t Count>
void AddWhiteboardPoints(klhelper::BCommand& command, const std::array<CPoint, Count>& points)
{
    std::array<std::int32_t, Count> xs{};
    std::array<std::int32_t, Count> ys{};
    for (std::size_t i = 0; i < Count; ++i)
    {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    command.SetParamVector(whiteboard_wire::kParamXList, xs, klhelper::SerializeInteger);
    command.SetParamVector(whiteboard_wire::kParamYList, ys, klhelper::SerializeInteger);
}

// Whether a received command is to be read as a command of `kind`.
bool IsWhiteboardCommandOfKind(const klhelper::BCommand* command, bool valid, std::int32_t kind)
{
    return command != nullptr && valid && GetWhiteboardCommandKind(*command) == kind;
}

// The points of a received command when both lists hold exactly `Count`
// elements; otherwise `points` stays as it is. A malformed list is logged
// with `className` and read as what the lists hold by then.
template <std::size_t Count>
void ReadWhiteboardPoints(const klhelper::BCommand& command, const wchar_t* className,
                          std::array<CPoint, Count>& points)
{
    std::vector<std::int32_t> xs;
    std::vector<std::int32_t> ys;
    try
    {
        xs = command.GetParamVector(whiteboard_wire::kParamXList, klhelper::DeserializeInteger)
                 .second;
        ys = command.GetParamVector(whiteboard_wire::kParamYList, klhelper::DeserializeInteger)
                 .second;
    }
    catch (const klhelper::CException& exception)
    {
        if (klhelper::GetLogLevel() <= klhelper::LogLevelError)
        {
            klhelper::LogException(std::wstring(className) + L"::" + className +
                                       L" exception while parsing pos vector",
                                   exception);
        }
    }
    if (xs.size() != Count || ys.size() != Count)
    {
        return;
    }
    for (std::size_t i = 0; i < Count; ++i)
    {
        points[i] = CPoint(xs[i], ys[i]);
    }
}

// A four-byte value; any other width leaves `value` as it is.
void ReadWhiteboardValue(const klhelper::BCommand& command, std::uint8_t number, int& value)
{
    const auto read = command.GetParamInt(number);
    if (read.first == 4)
    {
        value = read.second;
    }
}

void ReadWhiteboardFlag(const klhelper::BCommand& command, std::uint8_t number, bool& flag)
{
    const auto read = command.GetParamBool(number);
    if (read.first == 1)
    {
        flag = read.second;
    }
}

void ReadWhiteboardText(const klhelper::BCommand& command, std::wstring& text)
{
    if (!command.HasParam(whiteboard_wire::kParamText))
    {
        return;
    }
    std::wstring read = command.GetParamString(whiteboard_wire::kParamText).second;
    if (!read.empty())
    {
        text = std::move(read);
    }
}

}  // namespace

std::int32_t GetWhiteboardCommandKind(const klhelper::BCommand& command)
{
    const auto kind = command.GetParamInt(whiteboard_wire::kParamKind);
    return kind.first == 4 ? kind.second : 0;
}

std::shared_ptr<IWhiteboardCommand> ParseWhiteboardDrawCommand(const klhelper::BCommand& command)
{
    if (command.GetCommandType() != whiteboard_wire::kCommandType)
    {
        return nullptr;
    }
    switch (GetWhiteboardCommandKind(command))
    {
        case whiteboard_wire::kKindLine:
            return std::make_shared<CDrawLineCommand>(command);
        case whiteboard_wire::kKindMarker:
            return std::make_shared<CDrawMarkerCommand>(command);
        case whiteboard_wire::kKindEraser:
            return std::make_shared<CEraserCommand>(command);
        case whiteboard_wire::kKindRectangle:
            return std::make_shared<CDrawRectCommand>(command);
        case whiteboard_wire::kKindEllipse:
            return std::make_shared<CDrawEllipseCommand>(command);
        case whiteboard_wire::kKindText:
            return std::make_shared<CDrawTextCommand>(command);
        case whiteboard_wire::kKindTextBubble:
            return std::make_shared<CDrawTextBubbleCommand>(command);
        default:
            return nullptr;
    }
}

// --- Pen and marker segments

WhiteboardSegmentCommand::WhiteboardSegmentCommand(int phase, CPoint start, CPoint end, int colour,
                                                   int thickness)
    : m_start(start), m_end(end), m_phase(phase), m_colour(colour), m_thickness(thickness)
{
}

WhiteboardSegmentCommand::WhiteboardSegmentCommand(const klhelper::BCommand* command,
                                                   std::int32_t kind, const wchar_t* className)
    : IWhiteboardCommand(command)
{
    if (!IsWhiteboardCommandOfKind(command, IsValid(), kind))
    {
        return;
    }
    std::array<CPoint, 2> points{m_start, m_end};
    ReadWhiteboardPoints(*command, className, points);
    m_start = points[0];
    m_end = points[1];
    ReadWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamThickness, m_thickness);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamColour, m_colour);
}

std::shared_ptr<klhelper::BCommand> WhiteboardSegmentCommand::SerializeAs(
    const klhelper::ParticipantIdentifier& target, std::int32_t kind) const
{
    auto command = NewWhiteboardDrawCommand(target, kind);
    AddWhiteboardPoints(*command, std::array<CPoint, 2>{m_start, m_end});
    AddWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    AddWhiteboardValue(*command, whiteboard_wire::kParamThickness, m_thickness);
    AddWhiteboardValue(*command, whiteboard_wire::kParamColour, m_colour);
    return command;
}

CDrawLineCommand::CDrawLineCommand(int phase, CPoint start, CPoint end, int colour, int thickness)
    : WhiteboardSegmentCommand(phase, start, end, colour, thickness)
{
}

CDrawLineCommand::CDrawLineCommand(const klhelper::BCommand& command)
    : WhiteboardSegmentCommand(&command, whiteboard_wire::kKindLine, L"CDrawLineCommand")
{
}

CDrawLineCommand::CDrawLineCommand(const std::shared_ptr<const klhelper::BCommand>& command)
    : WhiteboardSegmentCommand(command.get(), whiteboard_wire::kKindLine, L"CDrawLineCommand")
{
}

std::shared_ptr<klhelper::BCommand> CDrawLineCommand::Serialize(
    const klhelper::ParticipantIdentifier& target) const
{
    return SerializeAs(target, whiteboard_wire::kKindLine);
}

CDrawMarkerCommand::CDrawMarkerCommand(int phase, CPoint start, CPoint end, int colour,
                                       int thickness)
    : WhiteboardSegmentCommand(phase, start, end, colour, thickness)
{
}

CDrawMarkerCommand::CDrawMarkerCommand(const klhelper::BCommand& command)
    : WhiteboardSegmentCommand(&command, whiteboard_wire::kKindMarker, L"CDrawMarkerCommand")
{
}

CDrawMarkerCommand::CDrawMarkerCommand(const std::shared_ptr<const klhelper::BCommand>& command)
    : WhiteboardSegmentCommand(command.get(), whiteboard_wire::kKindMarker, L"CDrawMarkerCommand")
{
}

std::shared_ptr<klhelper::BCommand> CDrawMarkerCommand::Serialize(
    const klhelper::ParticipantIdentifier& target) const
{
    return SerializeAs(target, whiteboard_wire::kKindMarker);
}

// --- Rectangles and ellipses

WhiteboardBoxCommand::WhiteboardBoxCommand(CPoint start, CPoint end, int primaryColour,
                                           int secondaryColour, int thickness, int phase)
    : m_start(start),
      m_end(end),
      m_primaryColour(primaryColour),
      m_secondaryColour(secondaryColour),
      m_thickness(thickness),
      m_phase(phase)
{
}

WhiteboardBoxCommand::WhiteboardBoxCommand(const klhelper::BCommand* command, std::int32_t kind,
                                           const wchar_t* className)
    : IWhiteboardCommand(command)
{
    if (!IsWhiteboardCommandOfKind(command, IsValid(), kind))
    {
        return;
    }
    std::array<CPoint, 2> points{m_start, m_end};
    ReadWhiteboardPoints(*command, className, points);
    m_start = points[0];
    m_end = points[1];
    ReadWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamThickness, m_thickness);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamColour, m_primaryColour);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamSecondaryColour, m_secondaryColour);
}

std::shared_ptr<klhelper::BCommand> WhiteboardBoxCommand::SerializeAs(
    const klhelper::ParticipantIdentifier& target, std::int32_t kind) const
{
    auto command = NewWhiteboardDrawCommand(target, kind);
    AddWhiteboardPoints(*command, std::array<CPoint, 2>{m_start, m_end});
    AddWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    AddWhiteboardValue(*command, whiteboard_wire::kParamThickness, m_thickness);
    AddWhiteboardValue(*command, whiteboard_wire::kParamColour, m_primaryColour);
    AddWhiteboardValue(*command, whiteboard_wire::kParamSecondaryColour, m_secondaryColour);
    return command;
}

CDrawRectCommand::CDrawRectCommand(CPoint start, CPoint end, int primaryColour, int secondaryColour,
                                   int thickness, int phase)
    : WhiteboardBoxCommand(start, end, primaryColour, secondaryColour, thickness, phase)
{
}

CDrawRectCommand::CDrawRectCommand(const klhelper::BCommand& command)
    : WhiteboardBoxCommand(&command, whiteboard_wire::kKindRectangle, L"CDrawRectCommand")
{
}

CDrawRectCommand::CDrawRectCommand(const std::shared_ptr<const klhelper::BCommand>& command)
    : WhiteboardBoxCommand(command.get(), whiteboard_wire::kKindRectangle, L"CDrawRectCommand")
{
}

std::shared_ptr<klhelper::BCommand> CDrawRectCommand::Serialize(
    const klhelper::ParticipantIdentifier& target) const
{
    return SerializeAs(target, whiteboard_wire::kKindRectangle);
}

CDrawEllipseCommand::CDrawEllipseCommand(CPoint start, CPoint end, int primaryColour,
                                         int secondaryColour, int thickness, int phase)
    : WhiteboardBoxCommand(start, end, primaryColour, secondaryColour, thickness, phase)
{
}

CDrawEllipseCommand::CDrawEllipseCommand(const klhelper::BCommand& command)
    : WhiteboardBoxCommand(&command, whiteboard_wire::kKindEllipse, L"CDrawEllipseCommand")
{
}

CDrawEllipseCommand::CDrawEllipseCommand(const std::shared_ptr<const klhelper::BCommand>& command)
    : WhiteboardBoxCommand(command.get(), whiteboard_wire::kKindEllipse, L"CDrawEllipseCommand")
{
}

std::shared_ptr<klhelper::BCommand> CDrawEllipseCommand::Serialize(
    const klhelper::ParticipantIdentifier& target) const
{
    return SerializeAs(target, whiteboard_wire::kKindEllipse);
}

// --- Eraser

CEraserCommand::CEraserCommand(int phase, CPoint start, CPoint end, int thickness)
    : m_phase(phase), m_start(start), m_end(end), m_thickness(thickness)
{
}

CEraserCommand::CEraserCommand(const klhelper::BCommand& command) : IWhiteboardCommand(&command)
{
    Read(&command);
}

CEraserCommand::CEraserCommand(const std::shared_ptr<const klhelper::BCommand>& command)
    : IWhiteboardCommand(command.get())
{
    Read(command.get());
}

void CEraserCommand::Read(const klhelper::BCommand* command)
{
    if (!IsWhiteboardCommandOfKind(command, IsValid(), whiteboard_wire::kKindEraser))
    {
        return;
    }
    std::array<CPoint, 2> points{m_start, m_end};
    ReadWhiteboardPoints(*command, L"CEraserCommand", points);
    m_start = points[0];
    m_end = points[1];
    ReadWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamThickness, m_thickness);
}

std::shared_ptr<klhelper::BCommand> CEraserCommand::Serialize(
    const klhelper::ParticipantIdentifier& target) const
{
    auto command = NewWhiteboardDrawCommand(target, whiteboard_wire::kKindEraser);
    AddWhiteboardPoints(*command, std::array<CPoint, 2>{m_start, m_end});
    AddWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    AddWhiteboardValue(*command, whiteboard_wire::kParamThickness, m_thickness);
    return command;
}

// --- Text

CDrawTextCommand::CDrawTextCommand(CPoint position, std::wstring text, int font, int fontSize,
                                   int colour, int phase, bool alternation)
    : m_position(position),
      m_colour(colour),
      m_phase(phase),
      m_font(font),
      m_fontSize(fontSize),
      m_text(std::move(text)),
      m_alternation(alternation)
{
}

CDrawTextCommand::CDrawTextCommand(const klhelper::BCommand& command) : IWhiteboardCommand(&command)
{
    Read(&command);
}

CDrawTextCommand::CDrawTextCommand(const std::shared_ptr<const klhelper::BCommand>& command)
    : IWhiteboardCommand(command.get())
{
    Read(command.get());
}

void CDrawTextCommand::Read(const klhelper::BCommand* command)
{
    if (!IsWhiteboardCommandOfKind(command, IsValid(), whiteboard_wire::kKindText))
    {
        return;
    }
    std::array<CPoint, 1> points{m_position};
    ReadWhiteboardPoints(*command, L"CDrawTextCommand", points);
    m_position = points[0];
    ReadWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamFont, m_font);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamFontSize, m_fontSize);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamColour, m_colour);
    ReadWhiteboardFlag(*command, whiteboard_wire::kParamAlternation, m_alternation);
    ReadWhiteboardText(*command, m_text);
}

std::shared_ptr<klhelper::BCommand> CDrawTextCommand::Serialize(
    const klhelper::ParticipantIdentifier& target) const
{
    auto command = NewWhiteboardDrawCommand(target, whiteboard_wire::kKindText);
    AddWhiteboardPoints(*command, std::array<CPoint, 1>{m_position});
    AddWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    AddWhiteboardValue(*command, whiteboard_wire::kParamFont, m_font);
    AddWhiteboardValue(*command, whiteboard_wire::kParamFontSize, m_fontSize);
    AddWhiteboardValue(*command, whiteboard_wire::kParamColour, m_colour);
    klhelper::AddParamUInt8(*command, whiteboard_wire::kParamAlternation, m_alternation ? 1 : 0);
    command->AddParam(whiteboard_wire::kParamText, m_text);
    return command;
}

// --- Text bubble

CDrawTextBubbleCommand::CDrawTextBubbleCommand(CPoint start, CPoint end, std::wstring text,
                                               int font, int fontSize, int colour, int phase,
                                               bool alternation)
    : m_start(start),
      m_end(end),
      m_colour(colour),
      m_phase(phase),
      m_font(font),
      m_fontSize(fontSize),
      m_text(std::move(text)),
      m_alternation(alternation)
{
}

CDrawTextBubbleCommand::CDrawTextBubbleCommand(const klhelper::BCommand& command)
    : IWhiteboardCommand(&command)
{
    Read(&command);
}

CDrawTextBubbleCommand::CDrawTextBubbleCommand(
    const std::shared_ptr<const klhelper::BCommand>& command)
    : IWhiteboardCommand(command.get())
{
    Read(command.get());
}

void CDrawTextBubbleCommand::Read(const klhelper::BCommand* command)
{
    if (!IsWhiteboardCommandOfKind(command, IsValid(), whiteboard_wire::kKindTextBubble))
    {
        return;
    }
    std::array<CPoint, 2> points{m_start, m_end};
    ReadWhiteboardPoints(*command, L"CDrawTextBubbleCommand", points);
    m_start = points[0];
    m_end = points[1];
    ReadWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamFont, m_font);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamFontSize, m_fontSize);
    ReadWhiteboardValue(*command, whiteboard_wire::kParamColour, m_colour);
    ReadWhiteboardFlag(*command, whiteboard_wire::kParamAlternation, m_alternation);
    ReadWhiteboardText(*command, m_text);
}

std::shared_ptr<klhelper::BCommand> CDrawTextBubbleCommand::Serialize(
    const klhelper::ParticipantIdentifier& target) const
{
    auto command = NewWhiteboardDrawCommand(target, whiteboard_wire::kKindTextBubble);
    AddWhiteboardPoints(*command, std::array<CPoint, 2>{m_start, m_end});
    AddWhiteboardValue(*command, whiteboard_wire::kParamPhase, m_phase);
    AddWhiteboardValue(*command, whiteboard_wire::kParamFont, m_font);
    AddWhiteboardValue(*command, whiteboard_wire::kParamFontSize, m_fontSize);
    AddWhiteboardValue(*command, whiteboard_wire::kParamColour, m_colour);
    klhelper::AddParamUInt8(*command, whiteboard_wire::kParamAlternation, m_alternation ? 1 : 0);
    command->AddParam(whiteboard_wire::kParamText, m_text);
    return command;
}

}  // namespace klgui
