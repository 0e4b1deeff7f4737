/*
 * Keeps a tree of views without drawing it, describes and prints that tree, and routes pointer
 * moves, clicks and presses by text to the views in it. One lock guards the structure and state of
 * all trees. Setters change state under it, release it and then report through StateChanged, which
 * finds the window by way of the topmost view. The content view sits at the top: it collects the
 * affected views first and calls their handlers afterwards. Superviews own their subviews, while
 * links upward, to the window and to the next key view are weak.
 */
#include "platform/application/windows/HeadlessView.h"

#include <algorithm>
#include <atomic>

#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace
{

// Recursive because locked methods call others that lock again, such as DescribeTree on each
// subview. Being shared by all trees, it also covers a view moving from one parent to another with
// a single lock.
std::recursive_mutex& TreeMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

std::mutex& PointerMutex()
{
    static std::mutex mutex;
    return mutex;
}

ViewPoint g_pointerLocation;

// The shown views under `point` (in the coordinates of `view`'s superview),
// outermost first, each with the point in its own coordinates.
void CollectUnder(const std::shared_ptr<HeadlessView>& view, const ViewPoint& point,
                  std::vector<std::pair<std::shared_ptr<HeadlessView>, ViewPoint>>& chain)
{
    // Subviews of a hidden or missed view are not tried, so a part of a subview that sticks out of
    // its superview cannot be hit there.
    if (view->IsHidden() || !FrameContains(view->GetFrame(), point))
    {
        return;
    }
    const WindowFrame frame = view->GetFrame();
    // The point (50, 40) in a view at (20, 10) becomes (30, 30), the coordinates in which the
    // subviews' frames are given.
    const ViewPoint local{point.x - frame.x, point.y - frame.y};
    chain.emplace_back(view, local);
    const auto subviews = view->GetSubviews();
    // The topmost subview (the last one) that holds the point.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
    {
        // A longer chain means this subview was hit. The search then stops, so siblings it covers
        // get nothing.
        const std::size_t before = chain.size();
        CollectUnder(*it, local, chain);
        if (chain.size() != before)
        {
            return;
        }
    }
}

}  // namespace

// The right and bottom edges are outside: a frame with x 0 and width 100 holds 99.5 but not 100.
// Two views side by side thus never both hold a point on their shared edge, and an empty frame
// holds none.
bool FrameContains(const WindowFrame& frame, const ViewPoint& point)
{
    return point.x >= frame.x && point.x < frame.x + frame.width && point.y >= frame.y &&
           point.y < frame.y + frame.height;
}

ViewPoint PointerLocation()
{
    std::lock_guard<std::mutex> lock(PointerMutex());
    return g_pointerLocation;
}

void SetPointerLocation(const ViewPoint& location)
{
    std::lock_guard<std::mutex> lock(PointerMutex());
    g_pointerLocation = location;
}

HeadlessView::Lock HeadlessView::ViewTreeLock()
{
    return Lock(TreeMutex());
}

namespace
{
// Atomic, so views created on different threads still get different numbers. Counting starts at 1.
std::uint64_t NextViewID()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
}
}  // namespace

HeadlessView::HeadlessView(std::string kind, std::string name)
    : m_id(NextViewID()), m_kind(std::move(kind)), m_name(std::move(name))
{
}

// Reads the fields without locking; DescribeTree holds the tree lock around the call.
void HeadlessView::Describe(ViewDescription& description) const
{
    description.id = m_id;
    description.kind = ViewKind::Container;
    description.name = m_name;
    // A view without a real size leaves the description's frame as it was.
    if (m_frame.width > 0 && m_frame.height > 0)
    {
        description.frame = m_frame;
    }
    description.autoresizingMask = m_autoresizingMask;
    description.hidden = m_hidden;
    // The same rule as IsEnabled: a reason for being unavailable overrides the enabled flag.
    description.enabled = m_enabled && m_unavailableReason.empty();
    description.disabledWithReason = !m_unavailableReason.empty() || !m_disabledReason.empty();
    // The person learns from the tool tip why the element is disabled.
    description.toolTip = !m_unavailableReason.empty()              ? m_unavailableReason
                          : !m_enabled && !m_disabledReason.empty() ? m_disabledReason
                                                                    : m_toolTip;
    // A next key view that has been destroyed is left out.
    if (const auto next = m_nextKeyView.lock())
    {
        description.nextKeyView = next->m_id;
    }
}

ViewDescription HeadlessView::DescribeTree() const
{
    const auto lock = ViewTreeLock();
    ViewDescription description;
    Describe(description);
    // A kind that describes its own children (a toolbar's items) has done so.
    if (description.children.empty())
    {
        for (const auto& subview : m_subviews)
        {
            description.children.push_back(subview->DescribeTree());
        }
    }
    return description;
}

bool HeadlessView::Act(const ViewAction&)
{
    return false;
}

// Searches this view and then its subviews depth first; null when the number is not in this
// subtree. The view must be owned by a shared_ptr, as shared_from_this requires.
std::shared_ptr<HeadlessView> HeadlessView::FindByID(std::uint64_t id)
{
    const auto lock = ViewTreeLock();
    if (m_id == id)
    {
        return shared_from_this();
    }
    for (const auto& subview : m_subviews)
    {
        if (auto found = subview->FindByID(id))
        {
            return found;
        }
    }
    return nullptr;
}

HeadlessView::~HeadlessView() = default;

std::string HeadlessView::GetKind() const
{
    const auto lock = ViewTreeLock();
    return m_kind;
}

std::string HeadlessView::GetName() const
{
    const auto lock = ViewTreeLock();
    return m_name;
}

// The pattern of the reporting setters: an unchanged value returns early and reports nothing, and
// the inner block gives up its lock before StateChanged calls into the window.
void HeadlessView::SetName(std::string name)
{
    {
        const auto lock = ViewTreeLock();
        if (m_name == name)
        {
            return;
        }
        m_name = std::move(name);
    }
    StateChanged();
}

WindowFrame HeadlessView::GetFrame() const
{
    const auto lock = ViewTreeLock();
    return m_frame;
}

void HeadlessView::SetFrame(const WindowFrame& frame)
{
    {
        const auto lock = ViewTreeLock();
        if (m_frame == frame)
        {
            return;
        }
        m_frame = frame;
    }
    StateChanged();
}

void HeadlessView::SetFrameSize(double width, double height)
{
    WindowFrame frame = GetFrame();
    frame.width = width;
    frame.height = height;
    // Goes through the view's own SetFrame, so a control can fit itself to the new size, unlike in
    // SetFrameOrigin.
    SetFrame(frame);
}

void HeadlessView::SetFrameOrigin(double x, double y)
{
    WindowFrame frame = GetFrame();
    frame.x = x;
    frame.y = y;
    // A move is no resize: controls that fit themselves to a new frame
    // (SetFrame) keep their size.
    HeadlessView::SetFrame(frame);
}

WindowFrame HeadlessView::GetFrameInWindow() const
{
    const auto lock = ViewTreeLock();
    WindowFrame frame = m_frame;
    // Adds the origin of each superview up to the top: a view at (5, 5) in a parent at (10, 20)
    // under a content view at (0, 0) gives (15, 25). The size stays as it is.
    for (auto parent = m_superview.lock(); parent; parent = parent->m_superview.lock())
    {
        frame.x += parent->m_frame.x;
        frame.y += parent->m_frame.y;
    }
    return frame;
}

WindowFrame HeadlessView::GetFrameOnScreen() const
{
    WindowFrame frame = GetFrameInWindow();
    // A view in no window keeps the coordinates of its topmost superview.
    if (const auto window = GetWindow())
    {
        const WindowFrame windowFrame = window->GetFrame();
        frame.x += windowFrame.x;
        frame.y += windowFrame.y;
    }
    return frame;
}

bool HeadlessView::IsHidden() const
{
    const auto lock = ViewTreeLock();
    return m_hidden;
}

void HeadlessView::SetHidden(bool hidden)
{
    {
        const auto lock = ViewTreeLock();
        if (m_hidden == hidden)
        {
            return;
        }
        m_hidden = hidden;
    }
    StateChanged();
}

bool HeadlessView::IsEnabled() const
{
    const auto lock = ViewTreeLock();
    return m_enabled && m_unavailableReason.empty();
}

void HeadlessView::SetUnavailable(std::string reason)
{
    {
        const auto lock = ViewTreeLock();
        if (m_unavailableReason == reason)
        {
            return;
        }
        m_unavailableReason = std::move(reason);
    }
    StateChanged();
}

void HeadlessView::SetDisabledReason(std::string reason)
{
    {
        const auto lock = ViewTreeLock();
        if (m_disabledReason == reason)
        {
            return;
        }
        m_disabledReason = std::move(reason);
    }
    StateChanged();
}

std::string HeadlessView::GetDisabledReason() const
{
    const auto lock = ViewTreeLock();
    return m_disabledReason;
}

std::string HeadlessView::DisabledNote() const
{
    const auto lock = ViewTreeLock();
    // An unavailable view gets no note here because AppendPrintedLines adds its reason to the
    // line. Otherwise a disabled view with the reason "busy" gives " (disabled: busy)", starting
    // with a space so it can follow other text.
    if (m_enabled || !m_unavailableReason.empty())
    {
        return "";
    }
    return m_disabledReason.empty() ? " (disabled)" : " (disabled: " + m_disabledReason + ")";
}

std::string HeadlessView::GetUnavailableReason() const
{
    const auto lock = ViewTreeLock();
    return m_unavailableReason;
}

// An unavailable view still takes presses, even with its enabled flag off, although IsEnabled is
// false for it. A view that is only disabled takes none.
bool HeadlessView::TakesPresses() const
{
    const auto lock = ViewTreeLock();
    return m_enabled || !m_unavailableReason.empty();
}

void HeadlessView::SetEnabled(bool enabled)
{
    {
        const auto lock = ViewTreeLock();
        if (m_enabled == enabled)
        {
            return;
        }
        m_enabled = enabled;
    }
    StateChanged();
}

std::string HeadlessView::GetToolTip() const
{
    const auto lock = ViewTreeLock();
    return m_toolTip;
}

void HeadlessView::SetToolTip(std::string toolTip)
{
    {
        const auto lock = ViewTreeLock();
        if (m_toolTip == toolTip)
        {
            return;
        }
        m_toolTip = std::move(toolTip);
    }
    StateChanged();
}

int HeadlessView::GetAutoresizingMask() const
{
    const auto lock = ViewTreeLock();
    return m_autoresizingMask;
}

// Sets the mask without StateChanged, so the window is not told.
void HeadlessView::SetAutoresizingMask(int mask)
{
    const auto lock = ViewTreeLock();
    m_autoresizingMask = mask;
}

// Puts the view at the given index, first taking it out of its former superview, so that it is
// never listed twice. Null or the view itself is ignored. Only this view's window is told of the
// change, also when the view came from another one.
void HeadlessView::InsertSubview(const std::shared_ptr<HeadlessView>& view, std::size_t at)
{
    if (!view || view.get() == this)
    {
        return;
    }
    {
        const auto lock = ViewTreeLock();
        if (const auto former = view->m_superview.lock())
        {
            auto& siblings = former->m_subviews;
            const auto found = std::find(siblings.begin(), siblings.end(), view);
            if (found != siblings.end())
            {
                // Erasing an earlier sibling shifts the later ones down by one. Moving A in A, B,
                // C to index 3 must therefore insert at 2, which gives B, C, A.
                if (former.get() == this && static_cast<std::size_t>(found - siblings.begin()) < at)
                {
                    --at;
                }
                siblings.erase(found);
            }
        }
        // A weak link, since the superview owns the subview; strong links both ways would keep
        // both alive forever.
        view->m_superview = weak_from_this();
        // An index past the end means on top of all; without the limit the iterator would be
        // invalid.
        m_subviews.insert(
            m_subviews.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_subviews.size())),
            view);
    }
    StateChanged();
}

void HeadlessView::AddSubview(const std::shared_ptr<HeadlessView>& view)
{
    // Last in the list is topmost. A view that is already a subview moves to the top.
    InsertSubview(view, GetSubviews().size());
}

void HeadlessView::AddSubviewBelowAll(const std::shared_ptr<HeadlessView>& view)
{
    InsertSubview(view, 0);
}

void HeadlessView::AddSubviewAbove(const std::shared_ptr<HeadlessView>& view,
                                   const std::shared_ptr<HeadlessView>& sibling)
{
    const auto subviews = GetSubviews();
    const auto found = std::find(subviews.begin(), subviews.end(), sibling);
    // Directly after the sibling, or on top of all when the sibling is not a subview here.
    InsertSubview(view, found == subviews.end()
                            ? subviews.size()
                            : static_cast<std::size_t>(found - subviews.begin()) + 1);
}

void HeadlessView::RemoveFromSuperview()
{
    // Held so that the former superview can report after the lock is released. This view cannot do
    // it: with its superview link cleared, it no longer reaches the window through the tree.
    std::shared_ptr<HeadlessView> former;
    {
        const auto lock = ViewTreeLock();
        former = m_superview.lock();
        if (!former)
        {
            return;
        }
        auto& siblings = former->m_subviews;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), shared_from_this()),
                       siblings.end());
        m_superview.reset();
    }
    former->StateChanged();
}

// Returns a copy, so a caller can walk the list without the lock while handlers add or remove
// subviews.
std::vector<std::shared_ptr<HeadlessView>> HeadlessView::GetSubviews() const
{
    const auto lock = ViewTreeLock();
    return m_subviews;
}

std::shared_ptr<HeadlessView> HeadlessView::GetSuperview() const
{
    const auto lock = ViewTreeLock();
    return m_superview.lock();
}

std::shared_ptr<HeadlessWindow> HeadlessView::GetWindow() const
{
    const auto lock = ViewTreeLock();
    // Climbs to the topmost view, whose window link is the only one used. Null when the tree hangs
    // in no window or the window is gone.
    const HeadlessView* view = this;
    for (auto parent = m_superview.lock(); parent; parent = parent->m_superview.lock())
    {
        view = parent.get();
    }
    return view->m_window.lock();
}

std::shared_ptr<HeadlessView> HeadlessView::GetNextKeyView() const
{
    const auto lock = ViewTreeLock();
    return m_nextKeyView.lock();
}

void HeadlessView::SetNextKeyView(const std::shared_ptr<HeadlessView>& view)
{
    const auto lock = ViewTreeLock();
    // Kept weakly, so a key order that runs in a circle keeps no view alive.
    m_nextKeyView = view;
}

// A view counts as shown only if neither it nor any superview is hidden. Whether the tree is in a
// window plays no part.
bool HeadlessView::IsShownInTree() const
{
    const auto lock = ViewTreeLock();
    if (m_hidden)
    {
        return false;
    }
    for (auto parent = m_superview.lock(); parent; parent = parent->m_superview.lock())
    {
        if (parent->m_hidden)
        {
            return false;
        }
    }
    return true;
}

// Nothing by default: such a view adds no line, but AppendPrintedLines still goes on to its
// subviews.
std::optional<std::pair<std::string, std::string>> HeadlessView::PrintedLine() const
{
    return std::nullopt;
}

// Appends a view's line before those of its subviews, so lines come in tree order. A hidden view
// leaves out its whole subtree.
void HeadlessView::AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const
{
    const auto lock = ViewTreeLock();
    if (m_hidden)
    {
        return;
    }
    if (auto line = PrintedLine())
    {
        if (!m_unavailableReason.empty())
        {
            // The value "On" with the reason "busy" becomes "On (unavailable: busy)"; an empty
            // value gets the note without the leading space.
            line->second += (line->second.empty() ? "(unavailable: " : " (unavailable: ") +
                            m_unavailableReason + ")";
        }
        lines.push_back(std::move(*line));
    }
    for (const auto& subview : m_subviews)
    {
        subview->AppendPrintedLines(lines);
    }
}

// Does nothing for a view in no window, so a tree can be built before it is attached without any
// reports.
void HeadlessView::StateChanged() const
{
    if (const auto window = GetWindow())
    {
        window->ViewsChanged();
    }
}

HeadlessContentView::HeadlessContentView(const std::shared_ptr<HeadlessWindow>& window)
    : HeadlessView("Content")
{
    const WindowFrame frame = window->GetFrame();
    // Placed at (0, 0), so window coordinates and content coordinates are the same. The window
    // link is set only afterwards, so this SetFrame finds no window and reports nothing during
    // construction.
    SetFrame({0, 0, frame.width, frame.height});
    m_window = window;
}

// Finds the views under the point, compares them with those of the last move, and sends exits,
// entries and moves. Going from A with B inside to A with C inside, B is exited, C is entered, and
// A and C get the move.
void HeadlessContentView::MovePointer(const ViewPoint& point)
{
    std::vector<std::pair<std::shared_ptr<HeadlessView>, ViewPoint>> chain;
    {
        // Held over the whole search, so the chain matches one state of the tree. The chain's
        // shared pointers keep its views alive while the handlers run.
        const auto lock = ViewTreeLock();
        m_pointer = point;
        // Starts at the subviews, so the content view itself is not part of the chain and gets
        // none of these events.
        const auto subviews = GetSubviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        {
            const std::size_t before = chain.size();
            CollectUnder(*it, point, chain);
            if (chain.size() != before)
            {
                break;
            }
        }
    }
    if (const auto window = GetWindow())
    {
        const WindowFrame frame = window->GetFrame();
        // The shared pointer location is in screen coordinates, so the window's origin is added.
        // Without a window it stays unchanged.
        SetPointerLocation({frame.x + point.x, frame.y + point.y});
    }
    std::vector<std::shared_ptr<HeadlessView>> now;
    for (const auto& entry : chain)
    {
        now.push_back(entry.first);
    }
    std::vector<std::shared_ptr<HeadlessView>> before;
    for (const auto& weak : m_underPointer)
    {
        // Views destroyed since the last move are dropped and get no exit.
        if (auto view = weak.lock())
        {
            before.push_back(std::move(view));
        }
    }
    // Stored before any handler runs, so a handler that moves the pointer again is compared with
    // this chain and not the old one.
    m_underPointer.assign(now.begin(), now.end());
    // Outside the lock: a handler may change the tree or the window.
    for (auto it = before.rbegin(); it != before.rend(); ++it)
    {
        // Walked backwards: exits go from the innermost view outward, entries below from the
        // outermost inward.
        if (std::find(now.begin(), now.end(), *it) == now.end())
        {
            (*it)->MouseExited();
        }
    }
    for (const auto& [view, local] : chain)
    {
        if (std::find(before.begin(), before.end(), view) == before.end())
        {
            view->MouseEntered();
        }
    }
    for (const auto& [view, local] : chain)
    {
        view->MouseMoved(local);
    }
}

std::optional<ViewPoint> HeadlessContentView::GetPointer() const
{
    const auto lock = ViewTreeLock();
    return m_pointer;
}

// Offers the click to the innermost view under the point and then outward until one accepts it.
// False means that no view was there or that none took it.
bool HeadlessContentView::ClickAt(const ViewPoint& point)
{
    std::vector<std::pair<std::shared_ptr<HeadlessView>, ViewPoint>> chain;
    {
        const auto lock = ViewTreeLock();
        const auto subviews = GetSubviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        {
            const std::size_t before = chain.size();
            CollectUnder(*it, point, chain);
            if (chain.size() != before)
            {
                break;
            }
        }
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    {
        if (it->first->MouseClicked(it->second))
        {
            return true;
        }
    }
    return false;
}

namespace
{

// Lists a view before its subviews and siblings from the bottom up. Callers that stop at the first
// match depend on this order.
void CollectShown(const std::shared_ptr<HeadlessView>& view,
                  std::vector<std::shared_ptr<HeadlessView>>& views)
{
    if (view->IsHidden())
    {
        return;
    }
    views.push_back(view);
    for (const auto& subview : view->GetSubviews())
    {
        CollectShown(subview, views);
    }
}

}  // namespace

// Presses the first shown view that accepts the text and returns whether one did. The views are
// collected beforehand, so a press may change the tree without disturbing the loop.
bool HeadlessContentView::PressText(const std::string& text)
{
    std::vector<std::shared_ptr<HeadlessView>> views;
    for (const auto& subview : GetSubviews())
    {
        CollectShown(subview, views);
    }
    // A press that reaches a control is the user acting in this window.
    const auto texts = PressableTexts();
    if (std::find(texts.begin(), texts.end(), text) != texts.end())
    {
        if (const auto window = GetWindow())
        {
            // Done before the press, so a transient window that the press itself opens is not
            // closed by it. A text that no shown view offers closes nothing.
            CloseTransientWindowsOutside(*window, std::nullopt);
        }
    }
    // All views are tried by label before any by tool tip, so a label late in the tree wins over a
    // matching tool tip early in it.
    for (const PressBy by : {PressBy::Label, PressBy::ToolTip})
    {
        for (const auto& view : views)
        {
            if (view->PressShown(text, by))
            {
                return true;
            }
        }
    }
    return false;
}

// Gives the shown views that are enabled, in tree order; the links set by SetNextKeyView are not
// followed. Unavailable views are left out because IsEnabled is false for them.
std::vector<std::shared_ptr<HeadlessView>> HeadlessContentView::KeyViews() const
{
    std::vector<std::shared_ptr<HeadlessView>> shown;
    for (const auto& subview : GetSubviews())
    {
        CollectShown(subview, shown);
    }
    std::vector<std::shared_ptr<HeadlessView>> views;
    for (auto& view : shown)
    {
        if (view->IsEnabled())
        {
            views.push_back(std::move(view));
        }
    }
    return views;
}

// Joins the texts of all shown views in tree order. A text that two views offer appears twice.
std::vector<std::string> HeadlessContentView::PressableTexts() const
{
    std::vector<std::shared_ptr<HeadlessView>> views;
    for (const auto& subview : GetSubviews())
    {
        CollectShown(subview, views);
    }
    std::vector<std::string> texts;
    for (const auto& view : views)
    {
        const auto more = view->PressableTexts();
        texts.insert(texts.end(), more.begin(), more.end());
    }
    return texts;
}

// The reason of the first shown view that both has one and offers the text; empty when there is
// none. An available view with the same text is passed over, even if it comes earlier.
std::string HeadlessContentView::UnavailableReasonOf(const std::string& text) const
{
    std::vector<std::shared_ptr<HeadlessView>> views;
    for (const auto& subview : GetSubviews())
    {
        CollectShown(subview, views);
    }
    for (const auto& view : views)
    {
        const std::string reason = view->GetUnavailableReason();
        if (reason.empty())
        {
            continue;
        }
        const auto texts = view->PressableTexts();
        if (std::find(texts.begin(), texts.end(), text) != texts.end())
        {
            return reason;
        }
    }
    return std::string();
}

}  // namespace klplatform
