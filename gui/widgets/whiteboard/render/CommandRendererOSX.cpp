#include "gui/widgets/whiteboard/render/CommandRendererOSX.h"

#include <array>
#include <type_traits>

#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardMediating.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"

namespace klgui
{

namespace
{

constexpr std::array<unsigned, 20> kPenColours = {0x000000, 0x3F3F3F, 0xA5A5A5, 0xFFFFFF, 0xFF0000,
                                                  0xFFFF00, 0x92D050, 0x0070C0, 0xC00000, 0x7F6000,
                                                  0x00B050, 0x002060, 0xD11F47, 0xED7D31, 0x00B0F0,
                                                  0x2F5496, 0x7030A0, 0x833C0B, 0x008080, 0x4A2E8B};
constexpr std::array<unsigned, 20> kMarkerColours = {
    0x000000, 0x464646, 0xB4B4B4, 0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00,
    0xFF0000, 0x000080, 0x008080, 0x008000, 0x800000, 0xFF00FF, 0x0066FF,
    0x00B0F0, 0xFF0042, 0x800080, 0x003380, 0x808000, 0x800033};
constexpr std::array<double, 5> kLineWidths = {2, 5, 15, 25, 35};
constexpr std::array<const char*, 4> kFontNames = {"Lucida Grande", "Times", "Helvetica",
                                                   "Courier"};
constexpr std::array<double, 5> kFontSizes = {12, 16, 20, 40, 60};

template <typename Table>
bool InTable(const Table& table, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

}  // namespace

CommandRendererOSX::CommandRendererOSX(KLWidgetWhiteboardMediating* mediator) : m_mediator(mediator)
{
}

unsigned CommandRendererOSX::PenColor(int index)
{
    return InTable(kPenColours, index) ? kPenColours[static_cast<std::size_t>(index)] : 0;
}

unsigned CommandRendererOSX::MarkerColor(int index)
{
    return InTable(kMarkerColours, index) ? kMarkerColours[static_cast<std::size_t>(index)] : 0;
}

double CommandRendererOSX::LineWidth(int index)
{
    return InTable(kLineWidths, index) ? kLineWidths[static_cast<std::size_t>(index)] : -1;
}

std::string CommandRendererOSX::FontName(int index)
{
    return InTable(kFontNames, index) ? kFontNames[static_cast<std::size_t>(index)] : "";
}

double CommandRendererOSX::FontSize(int index)
{
    return InTable(kFontSizes, index) ? kFontSizes[static_cast<std::size_t>(index)] : 0;
}

std::optional<WhiteboardColor> CommandRendererOSX::OptionalPenColor(int index)
{
    if (index == whiteboard_command::kNoColour)
    {
        return std::nullopt;
    }
    return WhiteboardColor::FromHexRGB(PenColor(index));
}

void CommandRendererOSX::Render(const WhiteboardCommandPtr& command)
{
    if (!command || !command->IsValid())
    {
        return;
    }
    switch (command->GetType())
    {
        case IWhiteboardCommand::kTypeLine:
        {
            const auto& line = static_cast<const CDrawLineCommand&>(*command);
            RenderStroke(line, line.GetPhase(), line.GetStartPoint(), line.GetEndPoint(),
                         line.GetThickness(), line.GetColour(), false, false);
            break;
        }
        case IWhiteboardCommand::kTypeMarker:
        {
            const auto& marker = static_cast<const CDrawMarkerCommand&>(*command);
            RenderStroke(marker, marker.GetPhase(), marker.GetStartPoint(), marker.GetEndPoint(),
                         marker.GetThickness(), marker.GetColour(), true, false);
            break;
        }
        case IWhiteboardCommand::kTypeEraser:
        {
            const auto& eraser = static_cast<const CEraserCommand&>(*command);
            RenderStroke(eraser, eraser.GetPhase(), eraser.GetStartPoint(), eraser.GetEndPoint(),
                         eraser.GetThickness(), whiteboard_command::kNoColour, false, true);
            break;
        }
        case IWhiteboardCommand::kTypeRectangle:
            RenderBox(static_cast<const CDrawRectCommand&>(*command), false);
            break;
        case IWhiteboardCommand::kTypeEllipse:
            RenderBox(static_cast<const CDrawEllipseCommand&>(*command), true);
            break;
        case IWhiteboardCommand::kTypeText:
            RenderText(static_cast<const CDrawTextCommand&>(*command), false);
            break;
        case IWhiteboardCommand::kTypeTextBubble:
            RenderText(static_cast<const CDrawTextBubbleCommand&>(*command), true);
            break;
        default:
            break;
    }
}

void CommandRendererOSX::RenderStroke(const IWhiteboardCommand& command, int phase, CPoint start,
                                      CPoint end, int thickness, int colour, bool marker,
                                      bool eraser)
{
    if (!m_mediator)
    {
        return;
    }
    const std::shared_ptr<KLWidgetWhiteboardOverlayView> view = m_mediator->OverlayView();
    if (!view)
    {
        return;
    }
    const std::string participant =
        m_mediator->ParticipantIdentifierToString(command.GetOriginator());
    switch (phase)
    {
        case whiteboard_command::kPhaseEnd:
            view->EndPath(m_mediator->ConvertPointToMac(end), participant);
            return;
        case whiteboard_command::kPhaseContinue:
            if (view->AppendToPath(m_mediator->ConvertPointToMac(end), participant))
            {
                return;
            }
            // No open path for this participant (its start was lost): this
            // segment starts one at its start point.
            [[fallthrough]];
        case whiteboard_command::kPhaseStart:
        {
            const WhiteboardColor color =
                eraser
                    ? WhiteboardColor::Clear()
                    : WhiteboardColor::FromHexRGB(marker ? MarkerColor(colour) : PenColor(colour));
            view->StartPath(m_mediator->ConvertPointToMac(start), LineWidth(thickness), color,
                            participant, eraser);
            return;
        }
        default:
            return;
    }
}

template <typename Shape>
void CommandRendererOSX::RenderBox(const Shape& command, bool ellipse)
{
    if (!m_mediator)
    {
        return;
    }
    const std::shared_ptr<KLWidgetWhiteboardOverlayView> view = m_mediator->OverlayView();
    if (!view)
    {
        return;
    }
    const std::string participant =
        m_mediator->ParticipantIdentifierToString(command.GetOriginator());
    const WhiteboardPoint start = m_mediator->ConvertPointToMac(command.GetStartPoint());
    const WhiteboardPoint end = m_mediator->ConvertPointToMac(command.GetEndPoint());
    switch (command.GetPhase())
    {
        case whiteboard_command::kPhaseStart:
        {
            // The primary colour fills, the secondary one draws the outline.
            const auto fill = OptionalPenColor(command.GetPrimaryColour());
            const auto line = OptionalPenColor(command.GetSecondaryColour());
            const double width = LineWidth(command.GetThickness());
            if (ellipse)
            {
                view->StartEllipse(start, width, line, fill, participant);
            }
            else
            {
                view->StartRectangle(start, width, line, fill, participant);
            }
            return;
        }
        case whiteboard_command::kPhaseContinue:
            if (ellipse)
            {
                view->ChangeEllipse(end, start, participant);
            }
            else
            {
                view->ChangeRectangle(end, start, participant);
            }
            return;
        case whiteboard_command::kPhaseEnd:
            if (ellipse)
            {
                view->EndEllipse(participant);
            }
            else
            {
                view->EndRectangle(participant);
            }
            return;
        default:
            return;
    }
}

template <typename Text>
void CommandRendererOSX::RenderText(const Text& command, bool bubble)
{
    if (!m_mediator)
    {
        return;
    }
    const std::shared_ptr<KLWidgetWhiteboardOverlayView> view = m_mediator->OverlayView();
    if (!view)
    {
        return;
    }
    const std::string participant =
        m_mediator->ParticipantIdentifierToString(command.GetOriginator());
    CPoint startPoint;
    CPoint endPoint;
    if constexpr (std::is_same_v<Text, CDrawTextBubbleCommand>)
    {
        startPoint = command.GetStartPoint();
        endPoint = command.GetEndPoint();
    }
    else
    {
        startPoint = command.GetPosition();
        endPoint = startPoint;
    }
    const WhiteboardPoint start = m_mediator->ConvertPointToMac(startPoint);
    const WhiteboardColor color = WhiteboardColor::FromHexRGB(PenColor(command.GetColour()));
    const WhiteboardFont font{FontName(command.GetFont()), FontSize(command.GetFontSize())};
    const auto startShape = [&]
    {
        if (bubble)
        {
            view->StartTextBubble(start, font, color, participant);
        }
        else
        {
            view->StartText(start, font, color, participant);
        }
    };
    switch (command.GetPhase())
    {
        case whiteboard_command::kPhaseStart:
            startShape();
            return;
        case whiteboard_command::kPhaseContinue:
        {
            const bool appended = bubble ? view->AppendTextToBubble(command.GetText(), participant)
                                         : view->AppendText(command.GetText(), participant);
            if (!appended)
            {
                // No open text for this participant: a new one starts; its
                // text shows with the next update.
                startShape();
            }
            return;
        }
        case whiteboard_command::kPhaseEnd:
            if (bubble)
            {
                view->EndTextBubble(m_mediator->ConvertPointToMac(endPoint), participant);
            }
            else
            {
                view->EndText(participant);
            }
            return;
        default:
            return;
    }
}

}  // namespace klgui
