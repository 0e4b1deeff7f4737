#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/system/CPoint.h"
#include "core/system/CRect.h"
#include "gui/widgets/MacWidget.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardViewController.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardMediating.h"
#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

class CKLWidgetWhiteboardMac;
class KLWidgetWhiteboardOverlayWindow;
class KLWidgetWhiteboardOverlayWindowController;
class KLWidgetWhiteboardToolConfigItem;
struct ScreenshotPicture;

// The one way from the whiteboard's windows to its widget: the overlay's
// mouse and keys become whiteboard coordinates for the widget's generator;
// the renderer converts back and names the originators; the box switches
// the whiteboard, selects tools, hands out the tools' settings and asks
// for the rights; the widget shows, hides, clears and saves the overlay
// through it. It keeps no whiteboard state of its own: tool, settings,
// monitor rectangle and offset live in the widget, the drawings in the
// overlay's view. Every operation locks the widget for its duration and
// does nothing (answers its default) when the widget is gone; only the
// coordinate conversions go on, with a zero rectangle and offset.
//
// Whiteboard coordinates: the shown desktop's pixels, origin top left,
// y downwards. Overlay coordinates: points of the overlay window, origin
// bottom left, y upwards; the overlay covers the shown monitor.
//
// Threads: the main thread.
class KLWidgetWhiteboardMediator : public MacWidgetMediator<KLWidgetWhiteboardViewController>,
                                   public KLWidgetWhiteboardMediating
{
public:
    static constexpr const char* kScreenshotFileName = "screenshot";
    static constexpr const char* kScreenshotExtension = ".png";

    explicit KLWidgetWhiteboardMediator(std::weak_ptr<IKLWidgetViewMac> widgetView);
    ~KLWidgetWhiteboardMediator() override;

    // Empty when the widget is gone (or another).
    std::weak_ptr<CKLWidgetWhiteboardMac> WhiteboardWidgetPtr() const;
    std::shared_ptr<KLWidgetWhiteboardViewController> WhiteboardViewController() const;
    // Null while there is no overlay.
    KLWidgetWhiteboardOverlayWindow* OverlayWindow() const;

    // Switches the whiteboard on (true) or off and tells a remote-control
    // partner.
    bool ToggleWhiteboardState();
    // Shows (on the monitor of "Current_Monitor") or hides the overlay.
    void SetWhiteboardOverlayVisible(bool visible);

    bool HasRightToCreateOverlay() const;
    bool HasRightToDraw() const;
    bool IsWhiteboardActivated() const;
    bool HasRightForStreamType(std::uint32_t subject, std::uint32_t rightBits) const;
    // The session's participant list knows the own participant and its mode
    // flags, masked with 0x13, are 3.
    bool IsVideoChat() const;
    // A generator without a local renderer: the overlay is off here and the
    // generator draws over a partner's screen.
    bool IsSpectator() const;
    bool IsWhiteboardRemoteControl() const;
    // The widget's view mode; -1 without widget.
    int ViewMode() const;
    // The overlay over the shown monitor (screen points, origin bottom left
    // of monitor 0); none without widget, monitor 0 or a shown monitor.
    std::optional<klplatform::WindowFrame> OverlayWindowFrame() const;
    // The shown monitor changed: new rectangle and offset in the widget and
    // the overlay moved there; without both monitors everything stays.
    void MonitorChanged();

    // KLWidgetWhiteboardMediating.
    int ToolType() const override;
    void MouseDown(WhiteboardPoint point) override;
    void MouseDragged(WhiteboardPoint point) override;
    void MouseUp(WhiteboardPoint point) override;
    // Delete becomes one backspace; keys that type nothing (a dead key) are
    // ignored.
    void KeyDown(const klplatform::KeyInput& key) override;
    void DeactivateTextInput() override;
    std::shared_ptr<KLWidgetWhiteboardOverlayView> OverlayView() const override;
    WhiteboardPoint ConvertPointToMac(CPoint point) const override;
    std::string ParticipantIdentifierToString(
        const klhelper::ParticipantIdentifier& participant) const override;

    CPoint ConvertPointFromMac(WhiteboardPoint point) const;

    // The settings of a tool over the widget's record; none without widget.
    std::unique_ptr<KLWidgetWhiteboardToolConfigItem> ToolConfigItemForType(int tool) const;
    // Selects the item's tool again so that its changed settings take effect.
    void SetConfigItem(const KLWidgetWhiteboardToolConfigItem& item);
    // Tools 0 to 7, 8 clears the overlay, 9 saves a screenshot.
    void SetToolType(int tool);
    void ClearOverlay();
    // Asks for a picture of the screen (Control alone held: its flag set).
    void SaveOverlay();
    // The picture of an accepted answer: the cursor tool is selected, then
    // the save panel asks where the PNG goes. False when nothing was written.
    bool SaveScreenshot(const ScreenshotPicture& picture);
    // The box's drawing switch follows the generator.
    void UpdateState();

private:
    std::shared_ptr<CKLWidgetWhiteboardMac> LockWidget() const;
    void ShowOverlay();

    std::unique_ptr<KLWidgetWhiteboardOverlayWindowController> m_overlayWindowController;
};

}  // namespace klgui
