#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/widgets/whiteboard/ToolProperties.h"
#include "gui/widgets/whiteboard/commands/IWhiteboardCommand.h"

namespace klgui
{

class CServerClientBaseGUI;
class ICommandRenderer;

// Turns the pointer and key input of the whiteboard's current tool into draw
// commands and delivers each at once: in session form to the session's
// participants over its channel, in local form to this side's renderer.
// The callers ask IsEnabled before they pass input.
//
// Threads: the input arrives on the main thread; SetEnabled may come from
// the thread that raises a rights event.
class CRenderCommandGenerator
{
public:
    // The channel flags and the send mode of every command sent.
    static constexpr std::uint32_t kSendFlags = 136;
    static constexpr std::uint32_t kSendMode = 1;

    // Session form.
    explicit CRenderCommandGenerator(std::weak_ptr<CServerClientBaseGUI> session);
    // Local form.
    explicit CRenderCommandGenerator(std::weak_ptr<ICommandRenderer> renderer);
    ~CRenderCommandGenerator();
    CRenderCommandGenerator(const CRenderCommandGenerator&) = delete;
    CRenderCommandGenerator& operator=(const CRenderCommandGenerator&) = delete;

    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }
    // Takes the tool and a copy of its properties and lets the next release
    // of a text tool open a new text; nothing without properties.
    void SetTool(int tool, const ToolProperties* properties);
    // The tool drawn with; 0 none.
    int GetToolType() const { return m_tool; }

    // A press starts, continues and ends at the point (whiteboard
    // coordinates: the partner's virtual-desktop pixels in session form).
    void MouseDown(std::int32_t x, std::int32_t y);
    void MouseDragged(std::int32_t x, std::int32_t y);
    void MouseUp(std::int32_t x, std::int32_t y);
    // Typed characters for the open text; "\b" removes the last one.
    void KeyDown(const std::wstring& characters);

    // Delivers one command; dropped without a live target.
    void SendCommand(const WhiteboardCommandPtr& command);

private:
    struct Point
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
        bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    };
    enum Phase : std::uint8_t
    {
        kPhaseBegin = 0,
        kPhaseUpdate = 1,
        kPhaseEnd = 2,
    };

    void HandleMouse(Phase phase, Point point);
    void HandleFreehand(Phase phase, Point point);
    void HandleShape(Phase phase, Point point);
    void HandleText(Phase phase, Point point);
    void ConstrainShape();
    WhiteboardCommandPtr MakeStroke(Phase phase) const;
    WhiteboardCommandPtr MakeShape(Phase phase) const;
    WhiteboardCommandPtr MakeText(Phase phase, Point second, bool toggle) const;

    Point m_anchor;
    Point m_from;
    Point m_to;
    int m_tool = Whiteboard::kCursor;
    ToolProperties m_properties;
    bool m_pressed = false;
    std::wstring m_text;
    bool m_textClosed = true;
    bool m_textToggle = false;
    std::atomic<bool> m_enabled{false};
    const std::weak_ptr<CServerClientBaseGUI> m_session;
    const std::weak_ptr<ICommandRenderer> m_renderer;
};

}  // namespace klgui
