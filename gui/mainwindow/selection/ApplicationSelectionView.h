#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "platform/application/notifications/DistributedNotificationCenter.h"
#include "platform/application/windows/HeadlessView.h"

namespace klgui
{

// The content of one screen's overlay while the user picks an application:
// pointing at another application's window frames all of that application's
// windows (cut out of the dimmed overlay, with its name across them), and a
// click picks it: its process number goes to the user default
// "ApplicationSelectionPID" and picking ends on every screen. Afterwards the
// overlay ignores the mouse and frames the windows whose rectangles another
// process posts in the distributed notification
// "com.kolmarinth.applicationSelectionUpdate" (a JSON object whose entry of
// that name is an array of rectangle texts, "{{x, y}, {width, height}}", in
// the window server's coordinates).
//
// It prints what it draws: "Application selection: selecting, dimmed,
// frames {{…}}; {{…}}, "<text>"", or "…: picked, frames …".
//
// Main thread: the distributed notifications arrive on the main loop, the
// local "selectingChanged" on the thread that posts it (the main thread).
class ApplicationSelectionView : public klplatform::HeadlessView
{
public:
    static constexpr const char* kUpdateNotification = "com.kolmarinth.applicationSelectionUpdate";
    static constexpr const char* kSelectingChanged = "selectingChanged";
    static constexpr const wchar_t* kPickedPIDKey = L"ApplicationSelectionPID";
    static constexpr const char* kOwnerWindowServer = "Window Server";
    static constexpr double kFrameLineWidth = 6;
    static constexpr double kTextSize = 48;

    // What the overlay draws, in the view's coordinates (origin bottom left).
    struct Drawing
    {
        bool dimmed = false;
        // Cleared and framed, in drawing order (the list's last first).
        std::vector<klplatform::WindowFrame> frames;
        // The text and the rectangle it is centred in; none when none.
        std::optional<std::pair<std::wstring, klplatform::WindowFrame>> text;
    };

    // A view observing the update notification on `center` (none: it logs
    // that the picked application's windows will not be followed).
    static std::shared_ptr<ApplicationSelectionView> Create(
        const klplatform::WindowFrame& frame,
        std::shared_ptr<klplatform::DistributedNotificationCenter> center);

    explicit ApplicationSelectionView(const klplatform::WindowFrame& frame);
    ~ApplicationSelectionView() override;

    // The rectangle texts of an update's payload; none when the payload is
    // not a JSON object with that entry as an array. Entries that are no
    // rectangle text are left out. Reads outside input.
    static std::optional<std::vector<std::string>> AppRectsFromPayload(const std::string& payload);

    bool IsSelecting() const;
    // A change tells every overlay (through "selectingChanged") and makes
    // this one take the mouse (or not) and show its white veil (or not).
    void SetSelecting(bool selecting);

    void Reset();
    void SelectApp();
    // The process of the frontmost window below the overlay at a point of
    // the window server's coordinates; 0 for none, this program's own
    // windows and the window server's.
    std::int32_t AppPIDOnPosition(const klplatform::ViewPoint& point);
    bool CollectWindowsWithPID(std::int32_t pid);
    // Keeps every rectangle that no other, differently written one holds
    // entirely.
    void ReplaceAppRects(const std::vector<std::string>& rects);
    void UpdateAppRects(const std::string& payload);
    void UpdateSelecting(const Notification& notification);

    std::vector<std::string> GetAppRects() const;
    std::string GetAppName() const;
    std::int32_t GetAppPID() const;
    bool IgnoresMouseEvents() const;
    // The overlay's white veil: 0.1 while picking, else 0.
    double GetBackgroundOpacity() const;
    bool IsPointingHandShown() const;

    Drawing DrawRect() const;

    void MouseEntered() override;
    void MouseExited() override;
    void MouseMoved(const klplatform::ViewPoint& point) override;
    bool MouseClicked(const klplatform::ViewPoint& point) override;
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;

private:
    void Observe(std::shared_ptr<klplatform::DistributedNotificationCenter> center);
    void Redraw() { StateChanged(); }
    // The number of the overlay's window (0 outside one).
    std::int64_t OwnWindowNumber() const;

    std::vector<std::string> m_appRects;
    std::string m_appName;
    std::int32_t m_appPID = 0;
    bool m_selecting = true;
    bool m_ignoresMouseEvents = false;
    double m_backgroundOpacity = 0.1;
    bool m_pointingHand = false;

    std::shared_ptr<klplatform::DistributedNotificationCenter> m_center;
    klplatform::DistributedNotificationCenter::ObserverId m_updateObserver = 0;
    NotificationCenter::ObserverId m_selectingObserver = 0;
};

}  // namespace klgui
