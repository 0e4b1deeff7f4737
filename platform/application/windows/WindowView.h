#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/menus/WindowMenu.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

class ProgressView;
class StatusItem;

// What a window shows, read from the model in one piece: everything a view
// needs to draw it. A secret field's value is only whether it holds text
// ("****"); its text never leaves the model.
struct WindowState
{
    std::int64_t number = 0;
    std::string title;
    bool visible = false;
    int level = 0;
    WindowAppearance appearance;
    WindowFrame frame;
    // Whether the window covers the whole screen (HeadlessWindow::SetFullScreen).
    bool fullScreen = false;
    std::int64_t sheetParent = 0;
    // A transient window (a popover): the desktop view places it where its
    // frame says, inside the screen.
    bool transient = false;
    // A window that remembers its place (HeadlessWindow::SetRemembersPlace):
    // shown first at its frame; a person's moves and resizes go back to it.
    bool remembersPlace = false;
    // The window's frame is a place to show it at (HeadlessWindow::ShowAtFrame).
    bool shownAtFrame = false;
    // The content view as a tree: first, when the window has any, a Stack
    // named "Record" of its labels and fields (Row views, id 0: they take
    // edits through EditTextField by name); then the views of the content
    // view; a Picture view (id 0) where the live picture goes when the
    // window has one and no view places it; last, when the window has any,
    // a ButtonRow of its buttons (Button views, id 0: pressed through Press
    // by title).
    ViewDescription content;
    // The menu bar.
    std::vector<WindowMenu> menus;
    // The view that has the keyboard focus (0: none or a record field).
    std::uint64_t focus = 0;
    // Whether the window takes typed text, clicks, and shows a picture.
    bool takesText = false;
    bool takesClicks = false;
    // Whether its rows ("<table> <n>" labels) take a selection.
    bool takesSelection = false;
    // Whether it takes raw mouse and key input (WindowInput.h).
    bool takesRawInput = false;
    bool hasPicture = false;
    // The size the picture is shown at, scaled with its aspect kept; 0 × 0
    // shows it at one to one.
    double pictureViewWidth = 0;
    double pictureViewHeight = 0;
    // The panel the window is docked in (0: none), and the shown windows
    // docked in this one in the order the panel prints them, each with its
    // own docked windows (HeadlessWindow::SetDockPanel).
    std::int64_t dockPanel = 0;
    std::vector<WindowState> docked;
    // A docked window that its panel has placed (listed in the panel's
    // order, SetDockedWindows). One shown in the panel since its last
    // arrangement still has the frame of its own, which says nothing of its
    // place in the panel: a view that lays the panel out by frames leaves it
    // out until the panel places it.
    bool placedInPanel = true;
};

// A window as the printer shows it: the title line and the labelled lines.
struct PrintedWindow
{
    std::string title;
    std::vector<std::pair<std::string, std::string>> lines;
};

// One progress view of a window whose part done changed alone (a level
// meter's next level). It carries no level: a view reads the meter's
// current one when it draws, so of two setters racing the newer level is
// the one drawn, as the model holds it.
struct ViewProgress
{
    std::uint64_t view = 0;
    std::weak_ptr<const ProgressView> meter;
};

// The answer to FindNativeWindowId: the window's id on the display, or
// nullopt.
using NativeWindowIdAnswer = std::function<void(std::optional<std::uint64_t> nativeId)>;

// A view of the window model: it is told when a window was shown or a shown
// value changed, and when a shown window went away. The model calls views on
// the thread that changed it, outside the window's lock, in the order of the
// changes of one window; a view that draws on another thread hands the
// change over there and reads the window back through its getters (which
// any thread may call). A view never changes the model from inside these
// calls; what the user does in it goes through the window's own entry points
// (Press, EditTextField, Click, TypeText, PerformClose), the same that the
// standard-input verbs use.
class WindowView
{
public:
    virtual ~WindowView() = default;
    // Shown, or changed while shown: `printed` is its title and lines as the
    // printer shows them. `window` is alive for the call (empty for a window
    // that no shared pointer owns).
    virtual void WindowChanged(const std::shared_ptr<HeadlessWindow>& window,
                               const PrintedWindow& printed) = 0;
    // A shown window was hidden or destroyed.
    virtual void WindowClosed(std::int64_t number, const std::string& title) = 0;
    // A status item (StatusItem.h) was made or changed; `item` is alive for
    // the call. Same threads and rules as for windows.
    virtual void StatusItemChanged(const std::shared_ptr<StatusItem>& item) = 0;
    // The status item of that number went away.
    virtual void StatusItemRemoved(std::int64_t number) = 0;
    // A view that gives its windows windows of the display system answers
    // with the id the display system knows the window of that number by
    // (nullopt while it has drawn none), on its own thread after the
    // changes it was told before, and returns true; the others return false.
    virtual bool FindNativeWindowId(std::int64_t number, const NativeWindowIdAnswer& answer);
    // Only the pixels of the view of identity `view` changed (a video
    // layer drew a frame), nothing printed: `bitmap` is what it shows now.
    // A view that draws the view's widget alone spares itself the rest of
    // the window at the video's rate; by default the whole window, as for
    // WindowChanged.
    virtual void ViewBitmapChanged(const std::shared_ptr<HeadlessWindow>& window,
                                   std::uint64_t view,
                                   const std::shared_ptr<const ViewBitmap>& bitmap,
                                   const PrintedWindow& printed);
    // Only the part done of one progress view changed (a level meter moved
    // ten times a second); `printed` is the window as the printer shows it
    // now, and the level to draw the meter's own (ProgressView::GetProgress)
    // when the view draws. A view that moves that bar alone spares itself the rest of the
    // window; by default the whole window, as for WindowChanged.
    virtual void ViewProgressChanged(const std::shared_ptr<HeadlessWindow>& window,
                                     const ViewProgress& changed, const PrintedWindow& printed);
};

// The views of the process's windows. The printer (WindowPrinter.h) is the
// first, present from the start; a desktop view is added beside it. Any
// thread.
void AddWindowView(const std::shared_ptr<WindowView>& view);
void RemoveWindowView(const std::shared_ptr<WindowView>& view);
// Whether shown windows print on the terminal (on by default; a desktop
// view turns it off unless the user asks to keep it).
void SetWindowPrinting(bool enabled);
bool IsWindowPrinting();

// Tells every view (the model's windows call these).
void NotifyWindowChanged(const std::shared_ptr<HeadlessWindow>& window,
                         const PrintedWindow& printed);
// A shown window changed only in what a desktop view draws (a tool tip, a
// picture, a frame): every view but the printer is told.
void NotifyWindowRedrawn(const std::shared_ptr<HeadlessWindow>& window,
                         const PrintedWindow& printed);
// A view's pixels changed and nothing else (WindowView::ViewBitmapChanged):
// every view but the printer is told.
void NotifyViewBitmapChanged(const std::shared_ptr<HeadlessWindow>& window, std::uint64_t view,
                             const std::shared_ptr<const ViewBitmap>& bitmap,
                             const PrintedWindow& printed);
// A progress view's part done changed and nothing else
// (WindowView::ViewProgressChanged): the printer prints `printed` when
// `prints` (its line changed), every other view is told.
void NotifyViewProgressChanged(const std::shared_ptr<HeadlessWindow>& window,
                               const ViewProgress& changed, const PrintedWindow& printed,
                               bool prints);
void NotifyWindowClosed(std::int64_t number, const std::string& title);
// A shown window went into its panel (HeadlessWindow::SetDockPanel): every
// view but the printer forgets the window of its own it drew.
void NotifyWindowUndrawn(std::int64_t number, const std::string& title);
void NotifyStatusItemChanged(const std::shared_ptr<StatusItem>& item);
// Asks the first view that gives windows ids on the display for the
// window's (WindowView::FindNativeWindowId); without one (the printer
// alone) answers nullopt at once. Any thread.
void FindNativeWindowId(std::int64_t number, const NativeWindowIdAnswer& answer);
void NotifyStatusItemRemoved(std::int64_t number);

}  // namespace klplatform
