#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"

#include <cstdlib>
#include <utility>

#include "core/wire/BCommand.h"
#include "gui/widgets/whiteboard/ICommandRenderer.h"
#include "gui/widgets/whiteboard/WhiteboardServices.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "session/channel/CPseudoSocket.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace
{

// The flags of the modifier keys; the lower bits name other device state.
constexpr std::uint32_t kModifierKeysMask = 0xFFFF0000;

}  // namespace

CRenderCommandGenerator::CRenderCommandGenerator(std::weak_ptr<CServerClientBaseGUI> session)
    : m_session(std::move(session))
{
}

CRenderCommandGenerator::CRenderCommandGenerator(std::weak_ptr<ICommandRenderer> renderer)
    : m_renderer(std::move(renderer))
{
}

CRenderCommandGenerator::~CRenderCommandGenerator() = default;

void CRenderCommandGenerator::SetTool(int tool, const ToolProperties* properties)
{
    if (!properties)
    {
        return;
    }
    m_tool = tool;
    m_properties = *properties;
    m_textClosed = true;
}

void CRenderCommandGenerator::MouseDown(std::int32_t x, std::int32_t y)
{
    HandleMouse(kPhaseBegin, {x, y});
}

void CRenderCommandGenerator::MouseDragged(std::int32_t x, std::int32_t y)
{
    if (!m_pressed || m_tool == Whiteboard::kText || m_tool == Whiteboard::kTextBubble)
    {
        return;
    }
    HandleMouse(kPhaseUpdate, {x, y});
}

void CRenderCommandGenerator::MouseUp(std::int32_t x, std::int32_t y)
{
    HandleMouse(kPhaseEnd, {x, y});
}

void CRenderCommandGenerator::HandleMouse(Phase phase, Point point)
{
    switch (m_tool)
    {
        case Whiteboard::kPencil:
        case Whiteboard::kMarker:
        case Whiteboard::kEraser:
            HandleFreehand(phase, point);
            break;
        case Whiteboard::kRectangle:
        case Whiteboard::kEllipse:
            HandleShape(phase, point);
            break;
        case Whiteboard::kText:
        case Whiteboard::kTextBubble:
            HandleText(phase, point);
            break;
        default:
            break;
    }
}

void CRenderCommandGenerator::HandleFreehand(Phase phase, Point point)
{
    switch (phase)
    {
        case kPhaseBegin:
            m_from = point;
            m_to = point;
            m_pressed = true;
            return;
        case kPhaseUpdate:
            if (point == m_to)
            {
                return;
            }
            break;
        case kPhaseEnd:
            if (!m_pressed)
            {
                return;
            }
            m_pressed = false;
            break;
    }
    m_from = m_to;
    m_to = point;
    SendCommand(MakeStroke(phase));
}

void CRenderCommandGenerator::HandleShape(Phase phase, Point point)
{
    switch (phase)
    {
        case kPhaseBegin:
            m_anchor = point;
            m_from = point;
            m_to = point;
            m_pressed = true;
            break;
        case kPhaseUpdate:
            m_from = m_anchor;
            m_to = point;
            ConstrainShape();
            break;
        case kPhaseEnd:
            // The shape stays as the last drag left it.
            if (!m_pressed)
            {
                return;
            }
            m_pressed = false;
            break;
    }
    SendCommand(MakeShape(phase));
}

void CRenderCommandGenerator::ConstrainShape()
{
    const std::uint32_t modifiers = klplatform::HeldModifierFlags() & kModifierKeysMask;
    if (modifiers == klplatform::kControlKeyFlag)
    {
        // A square or circle: the longer side cut to the shorter.
        const std::int64_t dx = std::llabs(static_cast<std::int64_t>(m_to.x) - m_from.x);
        const std::int64_t dy = std::llabs(static_cast<std::int64_t>(m_to.y) - m_from.y);
        if (dx > dy)
        {
            m_to.x = static_cast<std::int32_t>(m_to.x < m_from.x ? m_from.x - dy : m_from.x + dy);
        }
        else
        {
            m_to.y = static_cast<std::int32_t>(m_to.y < m_from.y ? m_from.y - dx : m_from.y + dx);
        }
    }
    else if (modifiers == klplatform::kShiftKeyFlag)
    {
        // The press point becomes the centre.
        m_from.x = static_cast<std::int32_t>(2 * static_cast<std::int64_t>(m_from.x) - m_to.x);
        m_from.y = static_cast<std::int32_t>(2 * static_cast<std::int64_t>(m_from.y) - m_to.y);
    }
}

void CRenderCommandGenerator::HandleText(Phase phase, Point point)
{
    if (phase != kPhaseEnd)
    {
        return;
    }
    if (m_textClosed)
    {
        m_from = point;
        m_to = point;
        m_textToggle = true;
        m_text.clear();
        m_pressed = true;
        SendCommand(MakeText(kPhaseBegin, m_from, true));
        if (const auto renderer = m_renderer.lock())
        {
            renderer->OnTextStarted();
        }
        m_textClosed = false;
        m_textToggle = false;
        return;
    }
    if (!m_pressed)
    {
        return;
    }
    m_to = point;
    m_pressed = false;
    m_textToggle = false;
    SendCommand(MakeText(kPhaseEnd, m_to, false));
    m_textClosed = true;
    m_textToggle = true;
}

void CRenderCommandGenerator::KeyDown(const std::wstring& characters)
{
    if ((m_tool != Whiteboard::kText && m_tool != Whiteboard::kTextBubble) || !m_pressed)
    {
        return;
    }
    // A dead key gives no characters: nothing to type.
    if (characters.empty())
    {
        return;
    }
    if (characters == L"\b")
    {
        if (!m_text.empty())
        {
            m_text.pop_back();
        }
    }
    else
    {
        m_text += characters;
    }
    SendCommand(MakeText(kPhaseUpdate, m_from, m_textToggle));
    m_textToggle = !m_textToggle;
}

WhiteboardCommandPtr CRenderCommandGenerator::MakeStroke(Phase phase) const
{
    const CPoint from{m_from.x, m_from.y};
    const CPoint to{m_to.x, m_to.y};
    switch (m_tool)
    {
        case Whiteboard::kPencil:
            return std::make_shared<CDrawLineCommand>(phase, from, to, m_properties.primaryColor,
                                                      m_properties.thickness);
        case Whiteboard::kMarker:
            return std::make_shared<CDrawMarkerCommand>(phase, from, to, m_properties.primaryColor,
                                                        m_properties.thickness);
        default:
            return std::make_shared<CEraserCommand>(phase, from, to, m_properties.thickness);
    }
}

WhiteboardCommandPtr CRenderCommandGenerator::MakeShape(Phase phase) const
{
    const CPoint from{m_from.x, m_from.y};
    const CPoint to{m_to.x, m_to.y};
    // The first colour fills, the second draws the border.
    if (m_tool == Whiteboard::kRectangle)
    {
        return std::make_shared<CDrawRectCommand>(from, to, m_properties.primaryColor,
                                                  m_properties.secondaryColor,
                                                  m_properties.thickness, phase);
    }
    return std::make_shared<CDrawEllipseCommand>(from, to, m_properties.primaryColor,
                                                 m_properties.secondaryColor,
                                                 m_properties.thickness, phase);
}

WhiteboardCommandPtr CRenderCommandGenerator::MakeText(Phase phase, Point second, bool toggle) const
{
    const CPoint position{m_from.x, m_from.y};
    if (m_tool == Whiteboard::kText)
    {
        return std::make_shared<CDrawTextCommand>(position, m_text, m_properties.font,
                                                  m_properties.fontSize, m_properties.primaryColor,
                                                  phase, toggle);
    }
    return std::make_shared<CDrawTextBubbleCommand>(position, CPoint{second.x, second.y}, m_text,
                                                    m_properties.font, m_properties.fontSize,
                                                    m_properties.primaryColor, phase, toggle);
}

void CRenderCommandGenerator::SendCommand(const WhiteboardCommandPtr& command)
{
    if (!command)
    {
        return;
    }
    if (const auto session = m_session.lock())
    {
        const auto socket = session->GetPseudoSocket();
        const WhiteboardServices services = GetWhiteboardServices();
        const klhelper::ParticipantIdentifier partner =
            services.partnerParticipant ? services.partnerParticipant(session)
                                        : klhelper::InvalidParticipantIdentifier;
        if (socket && partner != klhelper::InvalidParticipantIdentifier)
        {
            const auto serialized = command->Serialize(partner);
            socket->Send(*serialized, kSendFlags, kSendMode, nullptr, 0);
        }
        return;
    }
    if (const auto renderer = m_renderer.lock())
    {
        renderer->Render(command);
    }
}

}  // namespace klgui
