/*
 * Collects what the model reports in maps under one mutex and turns it into Qt widgets, tray icons
 * and file dialogs in a single queued pass. The reporting methods only record a number and a
 * pointer and ask for a flush; Flush takes the maps and, without the lock, hands each entry to the
 * matching refresh method, which reads the current state back from the model. Windows go first,
 * then single views, status items and last the key window, since the later steps rely on widgets
 * the earlier ones made. Sheets are Qt children of their parent's widget yet are owned by the same
 * map, so dropping or remaking a parent means dropping its sheets first and drawing them again
 * afterwards.
 */
#include "platform/application/qt/window/QtWindowView.h"

#include <QObject>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/application/qt/desktop/QtFilePanelDialog.h"
#include "platform/application/qt/desktop/QtStatusIcon.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"
#include "platform/application/qt/window/QtCaretBlink.h"
#include "platform/application/qt/window/QtFocusFollower.h"
#include "platform/application/qt/window/QtWindowPlacement.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klplatform
{

QtWindowView::QtWindowView()
    : m_context(std::make_unique<QObject>()),
      m_focusFollower(std::make_unique<QtFocusFollower>()),
      m_caretBlink(std::make_unique<QtCaretBlink>())
{
    // Registered in the body, once the members exist: the callback locks m_mutex and posts to
    // m_context.
    m_keyWindowObserver =
        AddKeyWindowObserver([this](std::int64_t number) { KeyWindowChanged(number); });
}

QtWindowView::~QtWindowView()
{
    // The observer goes first, so no key window change is recorded or queued while the members
    // below are taken down.
    RemoveKeyWindowObserver(m_keyWindowObserver);
    while (!m_widgets.empty())
    {
        // Dropping one widget can drop its sheets too, so begin() is read anew on each round. No
        // list is passed, as nothing is to be redrawn.
        DropWidget(m_widgets.begin()->first, nullptr);
    }
    m_statusIcons.clear();
    m_fileDialogs.clear();
    m_caretBlink.reset();
    m_focusFollower.reset();
    // Destroying the context object discards the calls still queued on it; the queued flushes and
    // window id questions capture `this` and must not run after this point.
    m_context.reset();
}

void QtWindowView::WindowChanged(const std::shared_ptr<HeadlessWindow>& window,
                                 const PrintedWindow&)
{
    if (!window)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later report for the same number replaces the earlier one: a change followed by a
    // destruction before the flush leaves an empty pointer, and the window is never drawn.
    m_pending[window->GetNumber()] = window;
    ScheduleLocked();
}

void QtWindowView::ViewBitmapChanged(const std::shared_ptr<HeadlessWindow>& window,
                                     std::uint64_t view,
                                     const std::shared_ptr<const ViewBitmap>& bitmap,
                                     const PrintedWindow&)
{
    if (!window)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    PendingViews& pending = m_pendingViews[window->GetNumber()];
    pending.window = window;
    // Only the newest bitmap per view is kept: of three that arrive before a flush, the third is
    // shown. The shared pointer keeps it alive until then.
    pending.bitmaps[view] = bitmap;
    ScheduleLocked();
}

void QtWindowView::ViewProgressChanged(const std::shared_ptr<HeadlessWindow>& window,
                                       const ViewProgress& changed, const PrintedWindow&)
{
    if (!window)
    {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    PendingViews& pending = m_pendingViews[window->GetNumber()];
    pending.window = window;
    pending.progress[changed.view] = changed.meter;
    ScheduleLocked();
}

void QtWindowView::WindowClosed(std::int64_t number, const std::string&)
{
    // A hidden window keeps its widget (hidden) for the next show; a
    // destroyed one, which the registry no longer finds, loses it.
    const std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Find(std::to_string(number));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Refresh tells the two cases apart: an empty pointer drops the widget, while a live window
    // whose state is not visible only has it hidden.
    m_pending[number] = window;
    ScheduleLocked();
}

void QtWindowView::StatusItemChanged(const std::shared_ptr<StatusItem>& item)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pendingStatusItems[item->GetNumber()] = item;
    ScheduleLocked();
}

void QtWindowView::StatusItemRemoved(std::int64_t number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The index makes an entry if there is none, so the removal reaches the flush even without an
    // earlier change, and it overrides a change still waiting.
    m_pendingStatusItems[number].reset();
    ScheduleLocked();
}

bool QtWindowView::FindNativeWindowId(std::int64_t number, const NativeWindowIdAnswer& answer)
{
    // Queued behind the flush of the changes told so far: a window shown
    // just now has its widget by then.
    QMetaObject::invokeMethod(
        m_context.get(),
        [this, number, answer]
        {
            const auto found = m_widgets.find(number);
            if (found == m_widgets.end())
            {
                answer(std::nullopt);
                return;
            }
            answer(static_cast<std::uint64_t>(found->second->winId()));
        },
        Qt::QueuedConnection);
    // True comes back before the answer is known. The answer arrives later on the main thread, and
    // is empty when no widget has that number, as for a window drawn as a file dialog.
    return true;
}

void QtWindowView::KeyWindowChanged(std::int64_t number)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The last one wins: if windows 3 and 5 become key before one flush, only 5 is raised.
    m_pendingKey = number;
    ScheduleLocked();
}

void QtWindowView::Raise(std::int64_t number)
{
    const auto found = m_widgets.find(number);
    if (found == m_widgets.end() || !found->second->isVisible())
    {
        return;
    }
    // A person brings back a minimised window by choosing it (the Windows
    // menu): raising alone would leave it an icon.
    if (found->second->isMinimized())
    {
        // Only the minimised bit is cleared, so a maximised window comes back maximised.
        found->second->setWindowState(found->second->windowState() & ~Qt::WindowMinimized);
    }
    found->second->raise();
    found->second->activateWindow();
}

// The caller must hold m_mutex, which guards m_flushQueued. A burst of reports queues one flush,
// and the queued connection keeps widget work out of the model's call even when that call is made
// on the main thread.
void QtWindowView::ScheduleLocked()
{
    if (m_flushQueued)
    {
        return;
    }
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        m_context.get(), [this] { Flush(); }, Qt::QueuedConnection);
}

void QtWindowView::Flush()
{
    std::map<std::int64_t, std::weak_ptr<HeadlessWindow>> pending;
    std::map<std::int64_t, std::weak_ptr<StatusItem>> pendingStatusItems;
    std::map<std::int64_t, PendingViews> pendingViews;
    std::int64_t key = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending.swap(m_pending);
        pendingViews.swap(m_pendingViews);
        key = std::exchange(m_pendingKey, 0);
        pendingStatusItems.swap(m_pendingStatusItems);
        // Cleared under the same lock that empties the maps: a report that comes during the
        // drawing queues a flush of its own. After a direct call, the flush queued earlier still
        // runs and finds only what came since, perhaps nothing.
        m_flushQueued = false;
    }
    // In the order of the window numbers: a sheet's parent is drawn first.
    for (const auto& [number, weak] : pending)
    {
        // A window destroyed after its last report locks to null here and is treated as closed.
        Refresh(number, weak.lock());
    }
    for (const auto& [number, views] : pendingViews)
    {
        // A window drawn whole just now shows its views' newest state.
        if (pending.count(number) == 0)
        {
            RefreshViews(number, views);
        }
    }
    for (const auto& [number, weak] : pendingStatusItems)
    {
        RefreshStatusItem(number, weak.lock());
    }
    // After the drawing: a window shown in the same turn has its widget now.
    if (key != 0)
    {
        Raise(key);
    }
}

QSystemTrayIcon* QtWindowView::TrayIconOf(std::int64_t number) const
{
    const auto found = m_statusIcons.find(number);
    return found != m_statusIcons.end() ? found->second->TrayIcon() : nullptr;
}

QSystemTrayIcon* QtWindowView::FirstTrayIcon() const
{
    // The map is sorted by number, so the first is the item with the lowest number, not the one
    // that changed first.
    return m_statusIcons.empty() ? nullptr : m_statusIcons.begin()->second->TrayIcon();
}

void QtWindowView::RefreshStatusItem(std::int64_t number, const std::shared_ptr<StatusItem>& item)
{
    if (!item)
    {
        m_statusIcons.erase(number);
        return;
    }
    auto& icon = m_statusIcons[number];
    if (!icon)
    {
        // The index above leaves an empty slot for a new number; it is filled here once, and later
        // changes reuse the same icon.
        icon = std::make_unique<QtStatusIcon>(item);
    }
    icon->Apply(item->GetState());
}

QWidget* QtWindowView::WidgetOf(std::int64_t number) const
{
    const auto dialog = m_fileDialogs.find(number);
    if (dialog != m_fileDialogs.end())
    {
        // A file dialog is returned whether or not it is visible, unlike a window's widget below.
        // Sheets can thus take a dialog as their parent.
        return dialog->second->Widget();
    }
    const auto found = m_widgets.find(number);
    return found != m_widgets.end() && found->second->isVisible() ? found->second.get() : nullptr;
}

void QtWindowView::Refresh(std::int64_t number, const std::shared_ptr<HeadlessWindow>& window)
{
    const auto found = m_widgets.find(number);
    // One snapshot serves the whole refresh. A window that is gone gets a default state, which is
    // used only after the checks for null.
    const WindowState state = window ? window->GetState() : WindowState{};
    if (RefreshFilePanel(number, window, state))
    {
        return;
    }
    std::vector<std::int64_t> orphanedSheets;
    if (!window || !state.visible)
    {
        if (found != m_widgets.end())
        {
            // HideForModel marks the hiding as the model's own, so a close event during it is
            // accepted instead of being sent back as PerformClose.
            found->second->HideForModel();
            if (!window)
            {
                DropWidget(number, &orphanedSheets);
            }
        }
        // The list is empty unless the widget was dropped: sheets on a window that is merely
        // hidden keep their widgets.
        RedrawSheets(orphanedSheets);
        return;
    }
    // A window that became a sheet, or moved to another parent, is made anew
    // on its parent's widget; its own sheets follow it there.
    if (found != m_widgets.end() && found->second->GetSheetParent() != state.sheetParent)
    {
        // For example, window 7 stood alone (0) and now has sheet parent 3: its widget is dropped
        // here and made again below with the new parent.
        DropWidget(number, &orphanedSheets);
    }
    // Looked up only after the drop, which erases the entry; a reference taken earlier would
    // dangle.
    auto& widget = m_widgets[number];
    if (!widget)
    {
        // WidgetOf gives null for a parent that is not shown. The sheet then becomes a top-level
        // window and is not made modal.
        QWidget* parent = state.sheetParent != 0 ? WidgetOf(state.sheetParent) : nullptr;
        widget = std::make_unique<QtWindowWidget>(window, parent);
        // The widgets go before the view (its destructor), so the handler
        // never outlives it.
        widget->SetMovedHandler([this, number] { PlaceChildrenOf(number); });
        if (parent)
        {
            widget->setWindowModality(Qt::WindowModal);
        }
    }
    if (state.transient)
    {
        // Must come before Apply, which places a transient window by this parent.
        widget->SetPlacementParent(PlacementParentOf(number));
    }
    widget->Apply(state);
    // Only after Apply has shown the widget: WidgetOf finds visible widgets alone, so sheets drawn
    // earlier would get no parent.
    RedrawSheets(orphanedSheets);
}

void QtWindowView::RefreshViews(std::int64_t number, const PendingViews& views)
{
    const auto found = m_widgets.find(number);
    if (found != m_widgets.end() && found->second->isVisible())
    {
        bool shown = true;
        for (const auto& [view, bitmap] : views.bitmaps)
        {
            // The call stands left of `shown`, so each view still gets its bitmap after an earlier
            // one failed. If the second of three has no widget, the first and third are updated
            // and the whole window is drawn afterwards.
            shown = ShowBitmap(found->second->WidgetOfView(view), bitmap) && shown;
        }
        for (const auto& [view, meter] : views.progress)
        {
            // The level as the meter holds it now, not as it was told.
            const auto current = meter.lock();
            // A meter that no longer exists counts as a failure and leads to the full drawing.
            shown = current &&
                    ShowProgress(found->second->WidgetOfView(view), current->GetProgress()) &&
                    shown;
        }
        if (shown)
        {
            return;
        }
    }
    // Reached when the widget is missing or hidden, or when one view could not be updated. If the
    // window itself is gone, this drops its widget.
    Refresh(number, views.window.lock());
}

void QtWindowView::DropWidget(std::int64_t number, std::vector<std::int64_t>* orphanedSheets)
{
    const auto found = m_widgets.find(number);
    if (found == m_widgets.end())
    {
        return;
    }
    // Erasing the sheets' entries leaves `found` valid, as a std::map erase only invalidates
    // iterators to the erased element.
    DropSheetsOn(found->second.get(), orphanedSheets);
    m_widgets.erase(found);
}

void QtWindowView::DropSheetsOn(const QWidget* parent, std::vector<std::int64_t>* orphanedSheets)
{
    // The numbers are gathered first because DropWidget erases from m_widgets, which would break a
    // loop running over it.
    std::vector<std::int64_t> sheets;
    for (const auto& [sheet, widget] : m_widgets)
    {
        if (widget->parentWidget() == parent)
        {
            sheets.push_back(sheet);
        }
    }
    for (const std::int64_t sheet : sheets)
    {
        DropWidget(sheet, orphanedSheets);
        if (orphanedSheets)
        {
            // Added after the recursive drop, so inner sheets precede outer ones: with sheet 8 on
            // sheet 5 on window 2, dropping 2 yields 8, 5.
            orphanedSheets->push_back(sheet);
        }
    }
}

void QtWindowView::RedrawSheets(const std::vector<std::int64_t>& sheets)
{
    // The outer sheets were dropped last: drawn first, they are there for
    // the sheets that sit on them.
    for (auto sheet = sheets.rbegin(); sheet != sheets.rend(); ++sheet)
    {
        // A sheet destroyed in the model is not found; Refresh then gets null, and as its widget
        // is already dropped, nothing is drawn.
        Refresh(*sheet, HeadlessWindow::FindByNumber(*sheet));
    }
}

bool QtWindowView::RefreshFilePanel(std::int64_t number,
                                    const std::shared_ptr<HeadlessWindow>& window,
                                    const WindowState& state)
{
    // A hidden or destroyed window counts as no panel, which is how an ended panel reaches the
    // branch that removes its dialog.
    const std::optional<FilePanelSetup> setup =
        window && state.visible ? FindFilePanel(number) : std::nullopt;
    if (!setup)
    {
        // A panel's window hides once its run ended; its dialog goes, and
        // the sheets on it are drawn anew without it.
        const auto dialog = m_fileDialogs.find(number);
        if (dialog == m_fileDialogs.end())
        {
            return false;
        }
        std::vector<std::int64_t> orphanedSheets;
        DropSheetsOn(dialog->second->Widget(), &orphanedSheets);
        m_fileDialogs.erase(dialog);
        RedrawSheets(orphanedSheets);
        return true;
    }
    auto& dialog = m_fileDialogs[number];
    if (!dialog)
    {
        // The setup is read only when the dialog is made; later refreshes pass on just the title
        // and the notice.
        dialog = std::make_unique<QtFilePanelDialog>(number, *setup);
    }
    dialog->Apply(state.title, window->GetLabel("Notice").value_or(""));
    return true;
}

// The model's child windows move with their parent (a popover stays at its
// anchor): a transient one follows its parent's widget on the desktop.
void QtWindowView::PlaceChildrenOf(std::int64_t number)
{
    const auto parent = HeadlessWindow::Find(std::to_string(number));
    const auto parentWidget = m_widgets.find(number);
    if (!parent || parentWidget == m_widgets.end())
    {
        return;
    }
    for (const std::int64_t child : parent->GetChildWindows())
    {
        const auto childWindow = HeadlessWindow::Find(std::to_string(child));
        const auto childWidget = m_widgets.find(child);
        if (childWindow && childWindow->IsTransient() && childWidget != m_widgets.end() &&
            childWidget->second->isVisible())
        {
            // Moving the child triggers its own moved handler, so transient children of that child
            // follow in turn.
            PlaceAtModelFrame(*childWidget->second, childWindow->GetFrame(),
                              {parentWidget->second.get(), parent->GetFrame()});
        }
    }
}

// Searches from the parents' side: it asks the window of each visible widget for its children and
// takes the first that lists this number.
PlacementParent QtWindowView::PlacementParentOf(std::int64_t number) const
{
    for (const auto& [parentNumber, widget] : m_widgets)
    {
        const auto parent = HeadlessWindow::Find(std::to_string(parentNumber));
        if (!parent || !widget->isVisible())
        {
            continue;
        }
        const std::vector<std::int64_t> children = parent->GetChildWindows();
        if (std::find(children.begin(), children.end(), number) != children.end())
        {
            return {widget.get(), parent->GetFrame()};
        }
    }
    // With no shown parent the result is empty, and the caller sets that in place of any earlier
    // parent.
    return {};
}

}  // namespace klplatform
