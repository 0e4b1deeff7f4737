/*
 * Keeps each window as a text model (title, labels, text fields, buttons and an optional view
 * tree) and prints it again when a shown window changes. A process-wide registry maps numbers to
 * windows, and lookups by number or title go through it. Setters change a field under the window's
 * mutex and, where the change shows in print, hand that held lock to PrintIfShownLocked, which may
 * come back with it released. Stored handlers are copied under the mutex and called after it is
 * released, so they may change the window. GetState gathers the fields, the view tree and the
 * docked windows into one description for drawing. A docked window reports its closing to its
 * panel, and announces it itself only when no panel takes the report.
 */
#include "platform/application/windows/HeadlessWindow.h"

#include <algorithm>
#include <atomic>
#include <sstream>
#include <string>
#include <utility>

#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/WindowPicture.h"
#include "platform/application/windows/WindowSnapshot.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/input/InputIdleTime.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{
namespace
{

// Whether a view of the tree shows the window's live picture.
bool PlacesPicture(const ViewDescription& view)
{
    // Hidden views count as well, unlike in ShowsPixelPicture, so a window whose picture view is
    // hidden gets no second, filling one from GetState.
    if (view.kind == ViewKind::Picture)
    {
        return true;
    }
    for (const auto& child : view.children)
    {
        if (PlacesPicture(child))
        {
            return true;
        }
    }
    return false;
}
// Whether a shown view of the tree is an account picture, or a table with
// one in a row's cell.
bool ShowsPixelPicture(const ViewDescription& view)
{
    // Ends the search for the whole branch: a picture that is itself shown below a hidden view
    // does not count.
    if (view.hidden)
    {
        return false;
    }
    if (view.kind == ViewKind::PixelPicture)
    {
        return true;
    }
    // A row's cell is not among the view's children, so the recursion below would miss its
    // picture. Rows without a cell are passed over before `leading` is read.
    if (view.kind == ViewKind::Table &&
        std::any_of(view.rows.begin(), view.rows.end(),
                    [](const TableRow& row) { return row.cell && row.cell->leading.pixels; }))
    {
        return true;
    }
    for (const auto& child : view.children)
    {
        if (ShowsPixelPicture(child))
        {
            return true;
        }
    }
    return false;
}
}  // namespace
namespace
{

// Incremented before use, so the first window is number 1 and 0 stays free to mean "no panel" in
// m_dockPanel. Being atomic, it gives windows made on different threads different numbers.
std::atomic<std::int64_t> g_lastWindowNumber{0};

// Neither is ever destroyed: a window that an object of static lifetime
// holds goes during the exit handlers, and leaves the registry then.
std::mutex& RegistryMutex()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// Call with RegistryMutex held. The entries are weak, so the registry keeps no window alive, and
// an entry may already be expired while its window's destructor has yet to erase it. Walks run in
// ascending number.
std::map<std::int64_t, std::weak_ptr<HeadlessWindow>>& Registry()
{
    static auto* const registry = new std::map<std::int64_t, std::weak_ptr<HeadlessWindow>>;
    return *registry;
}

// The registered window of that number; empty when none.
std::shared_ptr<HeadlessWindow> RegisteredWindow(std::int64_t number)
{
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto found = Registry().find(number);
    return found == Registry().end() ? nullptr : found->second.lock();
}

}  // namespace

// Registration happens here and not in the constructor, because the registry's weak pointer can
// only be taken once a shared pointer owns the window.
std::shared_ptr<HeadlessWindow> HeadlessWindow::Create(std::string title)
{
    auto window = std::make_shared<HeadlessWindow>(++g_lastWindowNumber, std::move(title));
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry()[window->GetNumber()] = window;
    return window;
}

std::shared_ptr<HeadlessWindow> HeadlessWindow::FindByNumber(std::int64_t number)
{
    return RegisteredWindow(number);
}

// A number match wins over a title match and also finds hidden windows; a title finds visible ones
// only, the lowest number first when several share it. With a live window 7 and another titled
// "7", the text "7" gives window 7. The number must match as written, so "07" is only ever a
// title.
std::shared_ptr<HeadlessWindow> HeadlessWindow::Find(const std::string& numberOrTitle)
{
    // Declared outside the locked block so that these references go after RegistryMutex is
    // released. If one of them were the last, the window's destructor would lock that mutex again
    // and hang.
    std::vector<std::shared_ptr<HeadlessWindow>> windows;
    {
        std::lock_guard<std::mutex> lock(RegistryMutex());
        for (const auto& [number, weak] : Registry())
        {
            if (auto window = weak.lock())
            {
                if (std::to_string(number) == numberOrTitle)
                {
                    return window;
                }
                windows.push_back(std::move(window));
            }
        }
    }
    // The titles are compared after the registry is unlocked, since IsVisible and GetTitle each
    // take the window's own mutex.
    for (const auto& window : windows)
    {
        if (window->IsVisible() && window->GetTitle() == numberOrTitle)
        {
            return window;
        }
    }
    return nullptr;
}

// Hidden windows are included. The strong references keep every listed window alive while the
// caller walks the list, even if a handler drops it meanwhile.
std::vector<std::shared_ptr<HeadlessWindow>> HeadlessWindow::All()
{
    std::vector<std::shared_ptr<HeadlessWindow>> windows;
    std::lock_guard<std::mutex> lock(RegistryMutex());
    for (const auto& entry : Registry())
    {
        if (auto window = entry.second.lock())
        {
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

HeadlessWindow::HeadlessWindow(std::int64_t number, std::string title)
    : m_number(number), m_title(std::move(title))
{
}

// Only a window that is still visible reports its end here; one that was hidden before has already
// done so in Hide. The block sent to the panel carries the next generation, as Hide's does, with
// no lines.
HeadlessWindow::~HeadlessWindow()
{
    // A docked window leaves its panel's print; one that printed on its own
    // (its panel gone) closes.
    if (m_visible &&
        (m_dockPanel == 0 ||
         !TellPanel(m_dockPanel, DockedBlock{m_dockGeneration + 1, false, m_title, {}})))
    {
        NotifyWindowClosed(m_number, m_title);
    }
    RemoveFromWindowsMenu(m_number);
    std::lock_guard<std::mutex> lock(RegistryMutex());
    const auto found = Registry().find(m_number);
    // The window's own entry has expired by now, as its last owner is gone. An entry that is still
    // alive belongs to another window built with the same number and must stay.
    if (found != Registry().end() && found->second.expired())
    {
        Registry().erase(found);
    }
}

std::string HeadlessWindow::GetTitle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

void HeadlessWindow::SetTitle(std::string title)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_title == title)
    {
        return;
    }
    m_title = std::move(title);
    // Copied while the mutex is held: once PrintIfShownLocked has released it, another thread may
    // change m_title.
    const std::string now = m_title;
    PrintIfShownLocked(lock);
    // Unlocking a lock that is no longer owned throws, so ownership is checked first. The menu is
    // then told without the mutex held.
    if (lock.owns_lock())
    {
        lock.unlock();
    }
    WindowsMenuTitleChanged(m_number, now);
}

// A new label goes to the end and a changed one keeps its place, so the order is that of first
// setting. Setting the same value again prints nothing, while a new label prints even when its
// value is empty.
void HeadlessWindow::SetLabel(const std::string& name, const std::string& value)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = std::find_if(m_labels.begin(), m_labels.end(),
                                    [&name](const auto& label) { return label.first == name; });
    if (found == m_labels.end())
    {
        m_labels.emplace_back(name, value);
    }
    else if (found->second == value)
    {
        return;
    }
    else
    {
        found->second = value;
    }
    PrintIfShownLocked(lock);
}

// Adding a name again replaces its handler and keeps the text shown so far. The label steps run
// after the block because GetLabel and SetLabel lock the mutex themselves and it is not recursive.
void HeadlessWindow::AddTextField(const std::string& name,
                                  std::function<void(const std::string&)> onEdit)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_textFields[name] = std::move(onEdit);
    }
    if (!GetLabel(name))
    {
        SetLabel(name, "");
    }
}

void HeadlessWindow::AddSecureTextField(const std::string& name,
                                        std::function<void(const std::string&)> onEdit)
{
    {
        // The name is marked secret before the field exists, so an edit on another thread cannot
        // find the field and show its text in the gap between the two steps.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_secureFields.insert(name);
    }
    AddTextField(name, std::move(onEdit));
}

// Looks for the name among the window's own fields, then the editable fields of the view tree,
// then the pop-ups, where `text` is the title of the item to choose. A field of the window always
// takes the edit, even with an empty handler; one in the tree must be shown. The input is noted
// even when nothing is found.
bool HeadlessWindow::EditTextField(const std::string& name, const std::string& text)
{
    NoteInput(InputKind::KeyDown);
    std::function<void(const std::string&)> onEdit;
    bool secure = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto found = m_textFields.find(name);
        if (found == m_textFields.end())
        {
            // A field of the view tree, by its name.
            const auto content = m_contentView;
            // Released before the tree is used, because a view that changes tells its window to
            // print again, and that locks this mutex.
            lock.unlock();
            if (const auto field = FindEditableField(content, name))
            {
                return field->IsShownInTree() && field->Edit(text);
            }
            // A pop-up's item by its title.
            const auto popUp = FindPopUp(content, name);
            return popUp && popUp->IsShownInTree() && popUp->ChooseTitled(text);
        }
        onEdit = found->second;
        secure = m_secureFields.count(name) != 0;
    }
    // The label shows four asterisks whatever the length, and an empty text stays empty so that a
    // cleared field can be told apart. Changing "abc" to "abcdef" leaves the label at "****" and
    // prints nothing, but the handler still gets "abcdef".
    SetLabel(name, secure && !text.empty() ? std::string("****") : text);
    // Outside the mutex: the handler may change the window.
    if (onEdit)
    {
        onEdit(text);
    }
    return true;
}

// The window's own fields come first, in label order and not in the order of the field map,
// followed by the tree's fields and its pop-ups.
std::vector<std::string> HeadlessWindow::GetTextFieldNames() const
{
    std::vector<std::string> names;
    std::shared_ptr<HeadlessContentView> content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& label : m_labels)
        {
            if (m_textFields.count(label.first) != 0)
            {
                names.push_back(label.first);
            }
        }
        content = m_contentView;
    }
    CollectEditableFieldNames(content, names);
    CollectPopUpNames(content, names);
    return names;
}

void HeadlessWindow::SetSnapshotHandler(std::function<bool(const std::string& path)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty handler must become null and not a wrapper around nothing, or WriteSnapshot would
    // call it instead of drawing the window itself. The wrapper leaves the reason text untouched.
    m_snapshotHandler =
        handler ? ExplainingSnapshotHandler(
                      [handler = std::move(handler)](const std::string& path, std::string&)
                      { return handler(path); })
                : nullptr;
}

void HeadlessWindow::SetSnapshotHandler(ExplainingSnapshotHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_snapshotHandler = std::move(handler);
}

bool HeadlessWindow::WriteSnapshot(const std::string& path)
{
    std::string why;
    return WriteSnapshot(path, why);
}

// A set handler decides alone: its failure is returned and does not fall back to the drawn
// picture. When there is nothing to draw the result is false and `why` stays as the caller passed
// it.
bool HeadlessWindow::WriteSnapshot(const std::string& path, std::string& why)
{
    ExplainingSnapshotHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_snapshotHandler;
    }
    if (handler)
    {
        return handler(path, why);
    }
    // Without a view that draws the window itself (a video layer), the
    // model draws a window that shows account pictures: them on its
    // background. Any other window has no picture to write.
    const WindowState state = GetState();
    if (!ShowsPixelPicture(state.content))
    {
        return false;
    }
    return WritePicturePng(DrawWindowSnapshot(state), path, why);
}

void HeadlessWindow::SetPicture(std::shared_ptr<WindowPicture> picture)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_picture = std::move(picture);
}

void HeadlessWindow::SetPictureViewSize(double width, double height)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_pictureViewWidth == width && m_pictureViewHeight == height)
    {
        return;
    }
    m_pictureViewWidth = width;
    m_pictureViewHeight = height;
    PrintIfShownLocked(lock);
}

std::shared_ptr<WindowPicture> HeadlessWindow::GetPicture() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_picture;
}

// Call with the mutex held. Secret names are tested first because AddSecureTextField puts them in
// both collections; the other order would lose the `secret` flag. The text is the label's value,
// so an edited secret field is already masked here.
ViewDescription HeadlessWindow::LabelRecordLocked() const
{
    ViewDescription record;
    record.kind = ViewKind::Stack;
    record.name = "Record";
    for (const auto& [name, value] : m_labels)
    {
        ViewDescription row;
        row.kind = ViewKind::Row;
        row.name = name;
        row.label = name;
        row.text = value;
        if (m_secureFields.count(name) != 0)
        {
            row.editable = true;
            row.secret = true;
        }
        else if (m_textFields.count(name) != 0)
        {
            row.editable = true;
        }
        record.children.push_back(std::move(row));
    }
    return record;
}

// Call with the mutex held. The unavailable reason doubles as the tool tip, and
// `disabledWithReason` follows from that text alone. The Return key marks the default button and
// Escape the cancel button.
ViewDescription HeadlessWindow::ButtonRowLocked() const
{
    ViewDescription buttonRow;
    buttonRow.kind = ViewKind::ButtonRow;
    buttonRow.name = "Buttons";
    buttonRow.axis = StackAxis::Horizontal;
    for (const auto& button : m_buttons)
    {
        ViewDescription view;
        view.kind = ViewKind::Button;
        view.name = button.title;
        view.text = button.title;
        view.keyEquivalent = button.keyEquivalent;
        view.enabled = ActsLocked(button);
        view.toolTip = UnavailableReasonLocked(button.title);
        view.disabledWithReason = !view.toolTip.empty();
        view.isDefault = button.keyEquivalent == "\r";
        view.isCancel = button.keyEquivalent == "\x1b";
        buttonRow.children.push_back(std::move(view));
    }
    buttonRow.frame = m_buttonsFrame;
    buttonRow.autoresizingMask = m_buttonsResizing;
    return buttonRow;
}

// The fields are copied under the mutex and the tree is read afterwards under its own lock, so a
// change between the two can appear in one part and not the other. The content's children end up
// as label record, the tree's own views, picture, button row, with empty parts left out.
WindowState HeadlessWindow::GetState() const
{
    std::shared_ptr<HeadlessContentView> content;
    std::shared_ptr<HeadlessView> focus;
    WindowState state;
    ViewDescription record;
    ViewDescription buttonRow;
    std::vector<std::int64_t> dockedOrder;
    std::vector<std::int64_t> placedDocked;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        state.number = m_number;
        state.title = m_title;
        state.visible = m_visible;
        state.level = m_level;
        state.appearance = m_appearance;
        state.frame = m_frame;
        state.fullScreen = m_fullScreen;
        state.sheetParent = m_sheetParent;
        state.transient = m_transient;
        state.remembersPlace = static_cast<bool>(m_placeChanged);
        state.shownAtFrame = m_shownAtFrame;
        record = LabelRecordLocked();
        buttonRow = ButtonRowLocked();
        state.menus = MenuBarLocked();
        state.takesText = static_cast<bool>(m_textInputHandler);
        state.takesClicks = static_cast<bool>(m_clickHandler);
        state.takesSelection = static_cast<bool>(m_selectHandler);
        state.takesRawInput = m_pointerInputHandler || m_keyInputHandler;
        state.hasPicture = m_picture != nullptr;
        state.pictureViewWidth = m_pictureViewWidth;
        state.pictureViewHeight = m_pictureViewHeight;
        content = m_contentView;
        focus = m_firstResponder.lock();
        state.dockPanel = m_dockPanel;
        dockedOrder = DockedOrderLocked();
        placedDocked = m_dockedWindows;
    }
    // The tree has a lock of its own, taken outside the window's.
    if (content)
    {
        const HeadlessView::Lock lock = HeadlessView::ViewTreeLock();
        state.content = content->DescribeTree();
        // The first responder may have been taken out of this window since it was set; it is then
        // left out instead of naming a view the description does not contain.
        if (focus && focus->GetWindow().get() == this)
        {
            state.focus = focus->GetID();
        }
    }
    else
    {
        // Content coordinates start at the window's own corner, so a 640x480 window placed at
        // (100, 200) gets the content frame (0, 0, 640, 480).
        state.content.frame = WindowFrame{0, 0, state.frame.width, state.frame.height};
    }
    if (!record.children.empty())
    {
        state.content.children.insert(state.content.children.begin(), std::move(record));
    }
    // A tree that places the picture itself decides where it goes; otherwise one that fills the
    // content is added.
    if (state.hasPicture && !PlacesPicture(state.content))
    {
        ViewDescription picture;
        picture.kind = ViewKind::Picture;
        picture.name = "Picture";
        picture.alignment = ViewAlignment::Fill;
        state.content.children.push_back(std::move(picture));
    }
    if (!buttonRow.children.empty())
    {
        state.content.children.push_back(std::move(buttonRow));
    }
    AddDockedStates(dockedOrder, placedDocked, state.docked);
    return state;
}

// The docked windows, each read under its own lock after this one's.
void HeadlessWindow::AddDockedStates(const std::vector<std::int64_t>& order,
                                     const std::vector<std::int64_t>& placed,
                                     std::vector<WindowState>& docked) const
{
    // Counts the nesting of GetState and this method on the current thread, so two windows docked
    // in each other end the recursion at kMaximumDockDepth instead of overflowing the stack. A
    // window reached at the limit is still described, only without its own docked windows.
    static thread_local int depth = 0;
    if (depth < kMaximumDockDepth)
    {
        ++depth;
        for (const std::int64_t number : order)
        {
            const auto window = RegisteredWindow(number);
            // The order was copied before the mutex was released, so by now a window may be gone
            // or docked elsewhere.
            if (!window || window->GetDockPanel() != m_number)
            {
                continue;
            }
            WindowState dockedState = window->GetState();
            dockedState.placedInPanel =
                std::find(placed.begin(), placed.end(), number) != placed.end();
            if (dockedState.visible)
            {
                docked.push_back(std::move(dockedState));
            }
        }
        --depth;
    }
}

// The window's own labels win over a view that prints under the same name. Hidden views print no
// line, so their text is not found here.
std::optional<std::string> HeadlessWindow::GetLabel(const std::string& name) const
{
    std::shared_ptr<HeadlessContentView> content;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [label, value] : m_labels)
        {
            if (label == name)
            {
                return value;
            }
        }
        content = m_contentView;
    }
    // A view that prints as that label ("Status image: …").
    if (content)
    {
        std::vector<std::pair<std::string, std::string>> lines;
        const HeadlessView::Lock lock = HeadlessView::ViewTreeLock();
        content->AppendPrintedLines(lines);
        for (auto& [label, value] : lines)
        {
            if (label == name)
            {
                return std::move(value);
            }
        }
    }
    return std::nullopt;
}

// Prints only when something was removed. A text field of that name keeps its handler, so a later
// edit brings the label back, at the end of the order.
void HeadlessWindow::RemoveLabel(const std::string& name)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto before = m_labels.size();
    m_labels.erase(std::remove_if(m_labels.begin(), m_labels.end(),
                                  [&name](const auto& label) { return label.first == name; }),
                   m_labels.end());
    if (m_labels.size() != before)
    {
        PrintIfShownLocked(lock);
    }
}

void HeadlessWindow::SetCloseHandler(Action handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeHandler = std::move(handler);
}

// A close handler replaces the hiding: the window stays visible unless the handler hides it.
void HeadlessWindow::PerformClose()
{
    Action handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handler = m_closeHandler;
    }
    if (handler)
    {
        handler();
    }
    else
    {
        Hide();
    }
}

void HeadlessWindow::Show()
{
    // The initial focus is set only when there is none, so showing a window again keeps the focus
    // it had.
    if (!GetFirstResponder())
    {
        if (const auto initial = GetInitialFirstResponder())
        {
            MakeFirstResponder(initial);
        }
    }
    RebuildMenus();
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool wasVisible = std::exchange(m_visible, true);
    // The print is held only for a window that was not visible, and only on the loop's thread,
    // whose timer ends the hold. The request is used up here, so a later show prints at once
    // unless it is asked for again.
    if (!wasVisible && m_holdFirstPrint && MainLoop::Instance().IsLoopThread())
    {
        m_holdFirstPrint = false;
        m_firstPrintHeld = true;
        m_heldSince = m_lastHeldChange = std::chrono::steady_clock::now();
        // The timer holds the window weakly, so a pending one neither keeps it alive nor touches
        // it after it is gone.
        std::weak_ptr<HeadlessWindow> weak = weak_from_this();
        MainLoop::Instance().PostDelayed(kFirstPrintStill,
                                         [weak]
                                         {
                                             if (const auto self = weak.lock())
                                             {
                                                 self->ReleaseFirstPrintWhenStill();
                                             }
                                         });
    }
    PrintIfShownLocked(lock);
}

void HeadlessWindow::HoldFirstPrintUntilStill()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdFirstPrint = true;
}

// Ends the hold once nothing has changed for kFirstPrintStill, or after kFirstPrintLimit at the
// latest, so a window that keeps changing still prints. If these were 50 ms and 500 ms, a change
// 480 ms into the hold would put the due time at 530 ms, and the limit would bring it back to 500.
void HeadlessWindow::ReleaseFirstPrintWhenStill()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Hide may have ended the hold while this timer was pending.
    if (!m_firstPrintHeld)
    {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto due = std::min(m_lastHeldChange + kFirstPrintStill, m_heldSince + kFirstPrintLimit);
    if (now < due)
    {
        std::weak_ptr<HeadlessWindow> weak = weak_from_this();
        lock.unlock();
        // Rounded up so that the timer does not aim before the due time: a remaining 0.4 ms cut
        // down to 0 would post again and again until it had passed.
        MainLoop::Instance().PostDelayed(std::chrono::ceil<std::chrono::milliseconds>(due - now),
                                         [weak]
                                         {
                                             if (const auto self = weak.lock())
                                             {
                                                 self->ReleaseFirstPrintWhenStill();
                                             }
                                         });
        return;
    }
    m_firstPrintHeld = false;
    PrintIfShownLocked(lock);
}

// Without a point, `window` itself stays open. With one, it closes when the point lies outside its
// content: at 200x100, (0, 0) is inside and (200, 50) is not. Other transient windows close either
// way. All() returns a copy, so close handlers may create or destroy windows during the walk, and
// visibility is asked anew for each one.
void CloseTransientWindowsOutside(const HeadlessWindow& window,
                                  std::optional<std::pair<double, double>> point)
{
    for (const auto& other : HeadlessWindow::All())
    {
        if (!other->IsVisible() || !other->IsTransient())
        {
            continue;
        }
        if (other.get() == &window)
        {
            const WindowFrame frame = other->GetFrame();
            if (!point || (point->first >= 0 && point->first < frame.width && point->second >= 0 &&
                           point->second < frame.height))
            {
                continue;
            }
        }
        other->PerformClose();
    }
}

void HeadlessWindow::Hide()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The flag is cleared before printing, which ends the hold and also makes its pending timer do
    // nothing.
    if (std::exchange(m_firstPrintHeld, false))
    {
        // A shown window has always printed before it closes.
        PrintIfShownLocked(lock);
        // PrintIfShownLocked may have released the mutex, and the fields below must be changed and
        // copied under it.
        if (!lock.owns_lock())
        {
            lock.lock();
        }
    }
    const bool wasVisible = std::exchange(m_visible, false);
    const std::string title = m_title;
    const std::int64_t panel = m_dockPanel;
    const DockedBlock left{++m_dockGeneration, false, title, {}};
    lock.unlock();
    // Hiding a window that is already hidden reports nothing. TellPanel runs without this window's
    // mutex, and a false result means no panel took the report, so the window announces its own
    // closing.
    if (wasVisible && (panel == 0 || !TellPanel(panel, left)))
    {
        NotifyWindowClosed(m_number, title);
    }
}

// The window must be owned by a shared pointer, or shared_from_this throws. Two threads may each
// build a view here; the second check keeps the first one stored, and both callers get that one.
std::shared_ptr<HeadlessContentView> HeadlessWindow::GetContentView()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_contentView)
        {
            return m_contentView;
        }
    }
    // Made outside the mutex: the view reads the window's frame.
    auto content = std::make_shared<HeadlessContentView>(shared_from_this());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_contentView)
    {
        m_contentView = std::move(content);
    }
    return m_contentView;
}

// Compares the lines as they would print now with those printed last. A hidden window skips the
// comparison and leaves the decision to PrintIfShownLocked.
void HeadlessWindow::ViewsChanged()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A change that leaves every printed line as it was (a pointer move over
    // nothing that reacts, a background laid out again) prints nothing.
    if (m_visible && PrintedLinesLocked() == m_lastPrintedLines)
    {
        // What a desktop view draws may still have changed.
        lock.unlock();
        DockedWindowRedrawn();
        return;
    }
    PrintIfShownLocked(lock);
}

void HeadlessWindow::ViewProgressChanged(const std::shared_ptr<const ProgressView>& meter)
{
    if (!meter)
    {
        return;
    }
    // Names the one meter that moved. It lives on this call's stack, so the functions given its
    // address may use it only until they return.
    const ViewProgress only{meter->GetID(), meter};
    std::unique_lock<std::mutex> lock(m_mutex);
    // A level that prints as the last one did (the bar counts finer than
    // the printed percent) still moves the desktop's bar.
    if (m_visible && PrintedLinesLocked() == m_lastPrintedLines)
    {
        lock.unlock();
        DockedWindowRedrawn(&only);
        return;
    }
    PrintIfShownLocked(lock, &only);
}

// Passes the bitmap up through the panels to the outermost window, which sends the notice with its
// own title and lines: for window 3 docked in 2 docked in 1, those of window 1. A hidden window on
// the way drops it. The lines are the ones last printed, not worked out again.
void HeadlessWindow::ViewBitmapChanged(std::uint64_t view,
                                       const std::shared_ptr<const ViewBitmap>& bitmap)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_visible)
    {
        return;
    }
    const PrintedWindow printed{m_title, m_lastPrintedLines};
    const std::int64_t panelNumber = m_dockPanel;
    lock.unlock();
    // The mutex is released before the panel takes its own, so the two are not held together. A
    // panel that no longer exists leaves this window to send the notice.
    if (const auto panel = panelNumber != 0 ? RegisteredWindow(panelNumber) : nullptr)
    {
        panel->ViewBitmapChanged(view, bitmap);
        return;
    }
    // Gives null where shared_from_this would throw if no shared pointer owns the window any more.
    NotifyViewBitmapChanged(weak_from_this().lock(), view, bitmap, printed);
}

bool HeadlessWindow::IsVisible() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_visible;
}

}  // namespace klplatform
