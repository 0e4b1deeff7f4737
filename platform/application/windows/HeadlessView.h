#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"

namespace klplatform
{

struct ViewAction;
struct ViewDescription;

// A picture by resource name with its size in points; an empty name is no
// picture.
struct ImageRef
{
    std::string name;
    double width = 0;
    double height = 0;

    explicit operator bool() const { return !name.empty(); }
    bool operator==(const ImageRef& other) const
    {
        return name == other.name && width == other.width && height == other.height;
    }
    bool operator!=(const ImageRef& other) const { return !(*this == other); }
};

// A point in screen or window coordinates, origin bottom left.
struct ViewPoint
{
    double x = 0;
    double y = 0;
};

// Whether `point` lies in `frame`: the left and bottom edges belong to it,
// the right and top edges do not.
bool FrameContains(const WindowFrame& frame, const ViewPoint& point);

// The place of the pointer on the screen: the last `move` of any window
// (each window's pointer position is its frame's origin plus the point).
ViewPoint PointerLocation();
void SetPointerLocation(const ViewPoint& location);

// The autoresizing flags of a view: which of its margins and sizes follow
// its superview's size.
enum AutoresizingFlag : int
{
    kViewMinXMargin = 1,
    kViewWidthSizable = 2,
    kViewMaxXMargin = 4,
    kViewMinYMargin = 8,
    kViewHeightSizable = 16,
    kViewMaxYMargin = 32,
};

// What a press by text matches: the shown label, or the tool tip of a
// control that shows no label.
enum class PressBy
{
    Label,
    ToolTip,
};

// One element of a window's view tree: a frame relative to its superview
// (origin bottom left), hidden and enabled flags, a tool tip, and the state
// of its kind (subclasses). A view that shows something prints one
// labelled line ("Button Connect: blue, hover, 90x32") when its window
// prints; hidden views and everything below them print nothing and take no
// pointer.
//
// Threads: the program changes views on the main thread. The views of all
// windows share one lock (ViewTreeLock) so that a window printing on another
// thread reads a consistent tree; a view tells its window to print again
// only after it released that lock. Always owned by shared pointers; a view
// holds its superview weakly.
class HeadlessView : public std::enable_shared_from_this<HeadlessView>
{
public:
    using Lock = std::unique_lock<std::recursive_mutex>;
    static Lock ViewTreeLock();

    explicit HeadlessView(std::string kind = "View", std::string name = "");
    virtual ~HeadlessView();
    HeadlessView(const HeadlessView&) = delete;
    HeadlessView& operator=(const HeadlessView&) = delete;

    // The view's identity for the whole run: no two views share one.
    std::uint64_t GetID() const { return m_id; }

    // What the view is ("Button", "Segments", ...) and its name; both start
    // the printed line.
    std::string GetKind() const;
    std::string GetName() const;
    void SetName(std::string name);

    WindowFrame GetFrame() const;
    virtual void SetFrame(const WindowFrame& frame);
    // Through SetFrame, which a subclass may refine.
    void SetFrameSize(double width, double height);
    // Moves the view without resizing it (never through a subclass's
    // SetFrame).
    void SetFrameOrigin(double x, double y);
    // The frame in the coordinates of the window's content.
    WindowFrame GetFrameInWindow() const;
    // The frame on the screen; the window-content frame when the view is in
    // no window.
    WindowFrame GetFrameOnScreen() const;

    bool IsHidden() const;
    virtual void SetHidden(bool hidden);
    // Enabled by its flag and not unavailable.
    bool IsEnabled() const;
    virtual void SetEnabled(bool enabled);
    // An element the window shows although it cannot act yet (its feature
    // is missing here): it is disabled while `reason` is not empty, prints
    // " (unavailable: <reason>)" after its value, a desktop view shows the
    // reason as its tool tip, and a press of what it shows answers with the
    // reason (UnavailableReasonOf). An empty reason makes it available
    // again; its enabled flag is kept apart.
    void SetUnavailable(std::string reason);
    std::string GetUnavailableReason() const;
    // Why the element is disabled while its flag says so (what must happen
    // first): printed as " (disabled: <reason>)", and a desktop view shows
    // it as the tool tip. Empty: " (disabled)" alone.
    void SetDisabledReason(std::string reason);
    std::string GetDisabledReason() const;
    // " (disabled)" with the reason, for a view disabled by its flag alone;
    // empty otherwise. Under the view tree's lock.
    std::string DisabledNote() const;
    std::string GetToolTip() const;
    void SetToolTip(std::string toolTip);
    // AutoresizingFlag values.
    int GetAutoresizingMask() const;
    void SetAutoresizingMask(int mask);

    // The tree. A view added to another leaves its former superview first;
    // later subviews lie above earlier ones.
    void AddSubview(const std::shared_ptr<HeadlessView>& view);
    // Below all other subviews (null `sibling`) or directly above `sibling`.
    void AddSubviewBelowAll(const std::shared_ptr<HeadlessView>& view);
    void AddSubviewAbove(const std::shared_ptr<HeadlessView>& view,
                         const std::shared_ptr<HeadlessView>& sibling);
    void RemoveFromSuperview();
    std::vector<std::shared_ptr<HeadlessView>> GetSubviews() const;
    std::shared_ptr<HeadlessView> GetSuperview() const;

    // The window whose content this view is part of; empty when none.
    std::shared_ptr<HeadlessWindow> GetWindow() const;

    // The view the keyboard focus moves to from this one: set by whoever
    // builds the view, or by the window's RecalculateKeyViewLoop; empty when
    // none (or when it is gone).
    std::shared_ptr<HeadlessView> GetNextKeyView() const;
    void SetNextKeyView(const std::shared_ptr<HeadlessView>& view);
    // Whether the view and every view above it are shown.
    bool IsShownInTree() const;

    // The printed line of this view alone (label, value); none for a view
    // that shows nothing of its own.
    virtual std::optional<std::pair<std::string, std::string>> PrintedLine() const;
    // The printed lines of the view and its shown subviews, depth first.
    virtual void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const;

    // The pointer (main thread, without the tree lock): entered and exited
    // as it crosses the frame; moved, in the view's own coordinates, while it
    // is inside; a click at a point of the view's own coordinates, true when
    // the view took it.
    virtual void MouseEntered() {}
    virtual void MouseExited() {}
    virtual void MouseMoved(const ViewPoint&) {}
    virtual bool MouseClicked(const ViewPoint&) { return false; }
    // A press by what the view shows (a label, else a tool tip); true when
    // the view took it. The texts a press reaches, for the answer to a
    // press that reached nothing.
    virtual bool PressShown(const std::string&, PressBy) { return false; }
    virtual std::vector<std::string> PressableTexts() const { return {}; }

    // What a desktop view draws of this view alone (its kind, texts,
    // pictures, colours and states), under the tree lock; the base fills
    // the identity, frame, flags and tool tip as a container.
    virtual void Describe(ViewDescription& description) const;
    // The description of the view and its subviews, hidden ones included
    // (flagged). Under the tree lock.
    ViewDescription DescribeTree() const;
    // What a person did to the view in a desktop view (main thread, without
    // the tree lock); true when the view took it. The base takes nothing.
    virtual bool Act(const ViewAction& action);
    // The view of that identity in this view's tree; empty when none.
    std::shared_ptr<HeadlessView> FindByID(std::uint64_t id);

protected:
    // The window prints again (when shown). Call without the tree lock.
    void StateChanged() const;
    // Whether a press reaches the view: it acts (enabled) or answers why
    // it cannot (unavailable). For PressableTexts.
    bool TakesPresses() const;

private:
    friend class HeadlessContentView;
    void InsertSubview(const std::shared_ptr<HeadlessView>& view, std::size_t at);

    const std::uint64_t m_id;
    std::string m_kind;
    std::string m_name;
    WindowFrame m_frame;
    bool m_hidden = false;
    bool m_enabled = true;
    std::string m_toolTip;
    std::string m_unavailableReason;
    std::string m_disabledReason;
    int m_autoresizingMask = 0;
    std::weak_ptr<HeadlessView> m_nextKeyView;
    std::weak_ptr<HeadlessView> m_superview;
    std::vector<std::shared_ptr<HeadlessView>> m_subviews;
    // Set on the content view only.
    std::weak_ptr<HeadlessWindow> m_window;
};

// The content view of a window: the root of its tree. It follows the
// pointer (`move`), delivers clicks to the topmost view under a point and
// presses to the view that shows a text. Main thread.
class HeadlessContentView : public HeadlessView
{
public:
    explicit HeadlessContentView(const std::shared_ptr<HeadlessWindow>& window);

    // The pointer moved to `point` of the window's content: views it left
    // hear exited (innermost first), views it reached hear entered
    // (outermost first), and every view under it hears moved.
    void MovePointer(const ViewPoint& point);
    std::optional<ViewPoint> GetPointer() const;
    // The topmost shown view under `point` that takes the click, asking
    // from the innermost view outwards; false when none took it.
    bool ClickAt(const ViewPoint& point);
    // The first shown view, depth first, that shows `text` as its label and
    // takes the press; failing that, the first that has it as tool tip.
    bool PressText(const std::string& text);
    std::vector<std::string> PressableTexts() const override;
    // Why the first shown view that shows `text` and would take its press
    // cannot act (HeadlessView::SetUnavailable); empty when no such view is
    // unavailable.
    std::string UnavailableReasonOf(const std::string& text) const;
    // The views the keyboard focus walks through: the shown, enabled views
    // below the content view, in the order the tree prints them.
    std::vector<std::shared_ptr<HeadlessView>> KeyViews() const;

private:
    std::vector<std::weak_ptr<HeadlessView>> m_underPointer;
    std::optional<ViewPoint> m_pointer;
};

}  // namespace klplatform
