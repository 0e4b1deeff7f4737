#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{
class HeadlessWindow;
class PictureSlotView;
class PointerAreaView;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

// The views of the remote-control window beside its toolbar: the partner's
// screen, which fills the window between the toolbar and the status bar,
// and the status bar along the bottom, one short text per state of the
// session ("Screen", "Monitor", "Cursor", ...). Each status text prints as
// "<name>: <text>", the line a label of that name printed, and the status
// bar prints before the toolbar, so the window's printed block reads as it
// did when these were labels.
//
// Threads: the main thread (the views print from any thread).
class RemoteControlWindowLayout
{
public:
    static constexpr double kStatusBarHeight = 22;
    // The strip along the top of a full-screen window that the pointer
    // reaches to bring the hidden toolbar back.
    static constexpr double kTopEdgeHeight = 2;

    // `topEdgeEntered` runs when the pointer enters the top edge while it is
    // shown (ShowTopEdge).
    RemoteControlWindowLayout(const std::shared_ptr<klplatform::HeadlessWindow>& window,
                              std::function<void()> topEdgeEntered);
    RemoteControlWindowLayout(const RemoteControlWindowLayout&) = delete;
    RemoteControlWindowLayout& operator=(const RemoteControlWindowLayout&) = delete;

    // The status text of that name, made after the others on first use,
    // shown after its `caption` (the program's text for the name); `shown`,
    // when not empty, is the shorter form a desktop view's bar shows (the
    // whole text as its tool tip).
    void SetStatus(const std::string& name, const std::string& caption, const std::string& text,
                   const std::string& shown = std::string());
    // A status whose value is a state a desktop view's bar shows as that
    // picture of the catalogue ("Cursor" "hidden"); its caption and words
    // are the picture's tool tip.
    void SetStatePicture(const std::string& name, const std::string& caption,
                         const std::string& text, const std::string& picture);
    std::optional<std::string> GetStatus(const std::string& name) const;

    // Frames for a content of that size whose top `toolbarHeight` points
    // belong to the toolbar. With a screen size (full screen), the partner's
    // screen keeps that size, centred between toolbar and status bar, where
    // the area is larger.
    void Layout(double width, double height, double toolbarHeight, double screenWidth = 0,
                double screenHeight = 0);

    // The top edge lies over the picture only while the toolbar is hidden
    // by full screen.
    void ShowTopEdge(bool shown);

    const std::shared_ptr<klplatform::PictureSlotView>& GetScreenSlot() const { return m_screen; }
    const std::shared_ptr<klplatform::StackView>& GetStatusBar() const { return m_statusBar; }

private:
    void SetStatus(const std::string& name, const std::string& caption, const std::string& text,
                   const std::string& shown, const std::string& picture);

    std::shared_ptr<klplatform::StackView> m_statusBar;
    std::shared_ptr<klplatform::PictureSlotView> m_screen;
    std::shared_ptr<klplatform::PointerAreaView> m_topEdge;
    mutable std::mutex m_statusesMutex;
    std::vector<std::pair<std::string, std::shared_ptr<klplatform::TextView>>> m_statuses;
};

}  // namespace klgui
