#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "core/system/CRect.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/whiteboard/ToolProperties.h"
#include "gui/widgets/whiteboard/commands/WhiteboardControlCommand.h"
#include "session/IEventHandler.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class CRenderCommandGenerator;
struct ScreenshotPicture;

// The whiteboard widget (type 128), platform-neutral: the tools' drawing
// properties and the selected tool, the shown monitor's rectangle and
// offset, the render-command generator, the session's kind and the
// whiteboard's rights, the two control commands that keep the partner's
// whiteboard in step, and the overlay's screenshot request and answer.
//
// Threads: HandleEvent runs on the thread that raises the event; it sets
// the generator's enabled flag directly and posts the overlay switch to the
// main thread. Everything else is called on the main thread. The generator
// pointer sits under the widget's own mutex.
class IKLWidgetWhiteboard : public IKLWidget, public klshared::IEventHandler
{
public:
    static constexpr int kWidgetType = kWidgetTypeWhiteboard;
    // The tools that draw are numbered 1 to 7.
    static constexpr int kFirstDrawingTool = Whiteboard::kPencil;
    static constexpr int kLastDrawingTool = Whiteboard::kTextBubble;
    // The rights' subjects, each with right bits kRightBits.
    static constexpr std::uint32_t kOverlayRight = 9;
    static constexpr std::uint32_t kDrawRight = 10;
    static constexpr std::uint32_t kActivatedRight = 13;
    static constexpr std::uint32_t kRightBits = 0x2;
    // The session kind that may do everything without a participant list.
    static constexpr int kSessionKindOwnScreen = 1;
    // View modes: 0 the participant may not show an overlay outside remote
    // control, 1 active, 2 hidden.
    static constexpr int kViewModeNoOverlay = 0;
    static constexpr int kViewModeActive = 1;
    static constexpr int kViewModeHidden = 2;
    // The screenshot request (class 1, type 18) to the desktop process.
    static constexpr std::uint16_t kScreenshotCommandType = 18;
    static constexpr std::uint32_t kDesktopProcessMask = 4;

    IKLWidgetWhiteboard();
    ~IKLWidgetWhiteboard() override;

    WidgetType GetType() const override { return kWidgetTypeWhiteboard; }
    // Registers for the participant and rights events (1000, 1006); a
    // platform widget that overrides InitWidget calls it.
    void InitWidget() override { RegisterWhiteboardEvents(); }
    void UnregisterEvents(bool unregister) override;
    void RegisterWhiteboardEvents();

    // --- Implemented by the platform's widget.
    // A type-60 command of a partner: a draw command or a control command.
    virtual void ReceivedDrawCommand(const klhelper::BCommand& command) = 0;
    // Switches this side's overlay and renderer on or off.
    virtual void SetOverlayEnabled(bool enabled) = 0;

    // Event 1000: the arriving participant gets or loses the activated
    // right as the whiteboard is active here. Event 1006 for the own
    // participant: the draw right enables the generator, the overlay right
    // switches the overlay (posted to the main thread).
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // The stored record of the tool, valid while the widget lives; null for
    // a tool without one.
    ToolProperties* GetToolProperties(int tool);
    const ToolProperties* GetToolProperties(int tool) const;
    // The tool selected now; -1 before the first selection.
    int GetToolNumber() const { return m_currentTool; }
    void SetToolNumber(int tool) { m_currentTool = tool; }
    bool IsToolSelected() const
    {
        const int tool = GetToolNumber();
        return tool >= kFirstDrawingTool && tool <= kLastDrawingTool;
    }

    CRect GetMonitorRect() const;
    void SetMonitorRect(const CRect& rect);
    CPoint GetMonitorOffset() const;
    void SetMonitorOffset(const CPoint& offset);

    bool IsWhiteboardRemoteControl() const { return m_remoteControl; }
    bool IsWhiteboardActive() const { return m_whiteboardActive; }
    void SetWhiteboardActive(bool active) { m_whiteboardActive = active; }
    // The last value SetOverlayEnabled applied; none before the first.
    std::optional<bool> GetOverlayState() const;
    void StoreOverlayState(bool enabled);

    std::shared_ptr<CRenderCommandGenerator> GetRenderCommandGenerator() const;
    // Replaces the generator (the local form made by the platform's widget).
    void SetRenderCommandGenerator(std::shared_ptr<CRenderCommandGenerator> generator);
    // A generator in session form for the widget's first session, handed to
    // that session; an incoming session or none keeps the previous one and
    // logs "IKLWidgetWhiteboard: RenderCommandGenerator not set".
    void CreateRenderCommandGenerator();

    // The own participant holds the right bits of the subject; without a
    // participant list (or before the own participant is in it) the session
    // kind decides.
    bool HasRight(std::uint32_t subject, std::uint32_t bits = kRightBits) const;
    bool HasRightToCreateOverlay() const { return HasRight(kOverlayRight); }
    bool HasRightToDraw() const { return HasRight(kDrawRight); }
    bool IsWhiteboardActivated() const { return HasRight(kActivatedRight); }
    // Whether a partner's type-60 command may take effect here: its sender
    // (parameter 248) holds the draw right in the session's participant
    // list; without a list that holds the own participant (a session of
    // two) the partner may. The commands of a sender without the right are
    // dropped, logged once per sender. Any thread.
    bool AcceptsPartnerCommand(const klhelper::BCommand& command);
    // The view mode stored for a requested one: 0 instead when the own
    // participant may not show an overlay and the session is no remote
    // control.
    int AdmittedViewMode(int requested) const;

    // To every other participant of a remote-control session: the view
    // mode (parameter 13), resp. the tool reset (parameter 14) after tool 0
    // was selected.
    void SendWhiteboardState(int state);
    void NotifyToolChanged(int tool);
    // What a partner's control command (a type-60 command without a kind)
    // asks of this side: the view mode before the tool reset; nothing
    // outside remote control.
    WhiteboardControl ReadPartnerControl(const klhelper::BCommand& command) const;

    // Asks the desktop process for a picture of the screen; `controlOnly`
    // is whether exactly the Control key is held. One answer is taken per
    // request. False when there is no link to the desktop process.
    bool RequestScreenshot(bool controlOnly);
    bool IsScreenshotOutstanding() const { return m_screenshotOutstanding; }
    // An answer to a screenshot request: taken only while this widget's own
    // request is outstanding, read and handed to SaveScreenshot; any other
    // is logged and ignored.
    void ReceivedScreenshotCommand(const std::shared_ptr<klhelper::BCommand>& command);

protected:
    // Sets the remote-control flag from the session's connection mode.
    void OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session) override;
    // The picture of an accepted answer; the platform's widget asks where to
    // save it. Any thread (post to the main thread).
    virtual void SaveScreenshot(const ScreenshotPicture& picture) = 0;

private:
    // To every participant of the first session but the own one.
    void SendToOtherParticipants(const std::function<std::shared_ptr<klhelper::BCommand>(
                                     const klhelper::ParticipantIdentifier&)>& build);

    mutable std::mutex m_mutex;
    std::shared_ptr<CRenderCommandGenerator> m_generator;  // under m_mutex
    std::optional<bool> m_overlayState;                    // under m_mutex
    std::set<std::int64_t> m_refusedSenders;               // under m_mutex
    CRect m_monitorRect{};                                 // under m_mutex
    CPoint m_monitorOffset{};                              // under m_mutex
    std::atomic<bool> m_remoteControl{false};
    std::atomic<bool> m_whiteboardActive{false};
    std::atomic<int> m_currentTool{-1};
    std::atomic<bool> m_screenshotOutstanding{false};
    std::map<int, ToolProperties> m_toolProperties;
};

}  // namespace klgui
