#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/application/windows/views/DisplayViews.h"

namespace klplatform
{
class HeadlessWindow;
}

namespace klgui
{

class GuiTimer;
class GuiTimerSource;

// The window of a pointer marker: a small window ("Marker") with the
// partner's name, its pending hide timer and the count of moves queued to
// the main thread (0 or 1).
//
// Threads: MoveToTopLeft from any thread (it queues the move to the main
// thread); the rest on the main thread, except SetHidden-style window
// changes that the window's own lock makes safe anywhere. Queued work holds
// the controller; its timer holds it weakly.
class MarkerController : public std::enable_shared_from_this<MarkerController>
{
public:
    // Where the window's top left lies from the pointed position (points;
    // the window sits left of and above the pointer).
    static constexpr double kLeftOffset = 25;
    static constexpr double kUpOffset = 22;

    // The window starts hidden.
    static std::shared_ptr<MarkerController> Create(std::shared_ptr<GuiTimerSource> timers);
    ~MarkerController();

    // Queues a move to the top-left point (x, y), Cocoa coordinates, unless a
    // move is queued already (that one wins).
    void MoveToTopLeft(double x, double y);
    // Places the window and shows it; frees the queue for the next move.
    void DoMoveToTopLeft(double x, double y);
    void HideAfterTime(int milliseconds);
    void SetMarkerText(const std::wstring& text);
    std::wstring GetMarkerText() const;
    void HideMarker();

    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    int GetQueuedMoves() const { return m_windowLock; }

private:
    explicit MarkerController(std::shared_ptr<GuiTimerSource> timers);
    void MakeTimer(int milliseconds);
    void ClearTimer();
    void ResizeMarkerWindow();

    const std::shared_ptr<GuiTimerSource> m_timers;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    std::shared_ptr<klplatform::TextView> m_textView;
    std::atomic<int> m_windowLock{0};
    mutable std::mutex m_mutex;
    std::wstring m_markerText;
    std::unique_ptr<GuiTimer> m_timer;
};

}  // namespace klgui
