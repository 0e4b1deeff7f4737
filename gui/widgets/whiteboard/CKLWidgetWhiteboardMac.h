#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "gui/widgets/MacWidget.h"
#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardMediator.h"

namespace klgui
{

class ICommandRenderer;

// The whiteboard widget (type 128) of this program: the core's tools,
// rights and commands joined with the panel's box and the overlay. The
// side that may show the overlay (the shown screen's side) keeps a local
// renderer and a generator in local form, so that its own strokes and the
// partners' commands are drawn into its overlay; every other side keeps a
// generator in session form, which sends its strokes to the session.
//
// View modes: 1 whiteboard active, 2 inactive (after construction), 0 no
// overlay right outside remote control.
//
// Threads: received commands, screenshot answers and session-kind changes
// are posted to the main thread (holding the widget); the rights event is
// handled on its thread and only the tool reset moves to the main thread;
// everything else runs on the main thread.
class CKLWidgetWhiteboardMac : public MacWidget<IKLWidgetWhiteboard, KLWidgetWhiteboardMediator>
{
public:
    static constexpr int kResizeMode = 0;
    static constexpr std::uint32_t kVideoChatModeMask = 0x13;
    static constexpr std::uint32_t kVideoChatMode = 3;

    CKLWidgetWhiteboardMac(std::weak_ptr<IControl> control, bool collapsed);
    ~CKLWidgetWhiteboardMac() override;

    // IKLWidgetView.
    void Hide(bool remember) override;
    void Unhide(bool onlyIfShownBefore) override;
    // 0 instead when the own participant may not show an overlay and the
    // session is no remote control.
    void SetViewMode(int mode) override;
    void OnViewModeChanged() override;
    std::vector<WidgetMenuEntry> GetMenuItems() const override { return {}; }
    void OnWidgetMenuItem(std::uint32_t identifier) override;
    void InitContent() override;

    // IKLWidget.
    void SetSessionKind(int kind) override;
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // The whiteboard core.
    void ReceivedDrawCommand(const klhelper::BCommand& command) override;
    // The overlay right: true makes the local renderer and a local
    // generator; false a generator in session form and no overlay.
    void SetOverlayEnabled(bool enabled) override;

    // Tools 0 to 7; 8 clears the overlay, 9 saves a screenshot. Refused with
    // a message in a video chat and where the participant may not draw.
    void SetToolType(int tool);
    // The renderer of this side's overlay; empty without the overlay right.
    std::shared_ptr<ICommandRenderer> GetLocalRenderer() const;

    std::shared_ptr<KLWidgetWhiteboardMediator> WhiteboardMediator() const;

protected:
    void SaveScreenshot(const ScreenshotPicture& picture) override;

private:
    // At once on the main thread (or without one), else queued.
    void DrawReceivedCommand(const klhelper::BCommand& command);
    void ExpandForFirstDrawing();
    void ShowRefusal(const wchar_t* textId);

    // Main thread.
    std::shared_ptr<ICommandRenderer> m_renderer;
};

}  // namespace klgui
