#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/application/windows/WindowView.h"

class QObject;
class QSystemTrayIcon;
class QWidget;

namespace klplatform
{

class QtFilePanelDialog;
class QtCaretBlink;
class QtFocusFollower;
struct PlacementParent;
class QtStatusIcon;
class QtWindowWidget;

// The desktop view: each shown window of the model as a top-level widget
// (a sheet as a window-modal dialog on its parent's widget). Labels and
// fields form a form in the model's order, buttons take their key
// equivalents as shortcuts, a live picture is painted from its bitmap; each
// status item shows as a tray icon with its menu. What the user does goes
// back through the model's own entry points; the keyboard focus goes both
// ways (QtFocusFollower.h).
//
// Threads: the model tells the view on any thread; the view hands each
// change to the thread of the Qt application object (the main thread) and
// there reads the window back and updates its widget. Changes of one window
// that arrive before that turn are drawn once. A window the model makes the
// key window (MakeKeyAndOrderFront) is raised and activated in that turn,
// after it is drawn. A waiting file panel (FilePanelWindow.h) is a Qt file
// dialog (QtFilePanelDialog.h) instead of a widget. Made, used and destroyed on
// the main thread, after the Qt application object exists.
class QtWindowView final : public WindowView
{
public:
    QtWindowView();
    ~QtWindowView() override;
    QtWindowView(const QtWindowView&) = delete;
    QtWindowView& operator=(const QtWindowView&) = delete;

    void WindowChanged(const std::shared_ptr<HeadlessWindow>& window,
                       const PrintedWindow& printed) override;
    void WindowClosed(std::int64_t number, const std::string& title) override;
    void StatusItemChanged(const std::shared_ptr<StatusItem>& item) override;
    void StatusItemRemoved(std::int64_t number) override;
    // The X window id (QWidget::winId) of the window's widget, hidden or
    // shown, after the changes handed over before.
    bool FindNativeWindowId(std::int64_t number, const NativeWindowIdAnswer& answer) override;
    // The view's widget alone takes the bitmap at the next flush; the whole
    // window is drawn where its widget does not show that view yet.
    void ViewBitmapChanged(const std::shared_ptr<HeadlessWindow>& window, std::uint64_t view,
                           const std::shared_ptr<const ViewBitmap>& bitmap,
                           const PrintedWindow& printed) override;
    // The progress view's widget alone takes the meter's part done as it is
    // at the next flush, as for a bitmap.
    void ViewProgressChanged(const std::shared_ptr<HeadlessWindow>& window,
                             const ViewProgress& changed, const PrintedWindow& printed) override;

    // Main thread: draws every change handed over so far now (tests call it
    // instead of waiting for the turn of the event loop).
    void Flush();
    // Main thread: the widget that shows the window of that number; null
    // while it is not shown.
    QWidget* WidgetOf(std::int64_t number) const;
    // Main thread: the tray icon of the status item of that number; null
    // when there is none.
    QSystemTrayIcon* TrayIconOf(std::int64_t number) const;
    // Main thread: the tray icon of the first status item; null when there
    // is none (the process shows one icon, which notices use too).
    QSystemTrayIcon* FirstTrayIcon() const;

private:
    void ScheduleLocked();
    void Refresh(std::int64_t number, const std::shared_ptr<HeadlessWindow>& window);
    struct PendingViews;
    // Hands each view its bitmap or part done, or draws the whole window
    // where one of them has no widget of that kind yet.
    void RefreshViews(std::int64_t number, const PendingViews& views);
    // Draws the window as a file dialog when it is a waiting file panel, or
    // drops the dialog of one that ended; false for every other window.
    bool RefreshFilePanel(std::int64_t number, const std::shared_ptr<HeadlessWindow>& window,
                          const WindowState& state);
    // Qt deletes a widget's children with it, while the view owns every
    // widget it made: a widget goes only after the widgets of the sheets on
    // it (theirs first), each of which is added to `orphanedSheets` (when
    // given) for RedrawSheets, which draws the ones the model still shows
    // anew (a sheet whose window is gone stands alone).
    void DropWidget(std::int64_t number, std::vector<std::int64_t>* orphanedSheets);
    void DropSheetsOn(const QWidget* parent, std::vector<std::int64_t>* orphanedSheets);
    void RedrawSheets(const std::vector<std::int64_t>& sheets);
    void RefreshStatusItem(std::int64_t number, const std::shared_ptr<StatusItem>& item);
    void KeyWindowChanged(std::int64_t number);
    void Raise(std::int64_t number);
    // Places the shown transient children of that window beside its widget.
    void PlaceChildrenOf(std::int64_t number);
    // The shown window that holds the window of that number as its child.
    PlacementParent PlacementParentOf(std::int64_t number) const;

    std::unique_ptr<QObject> m_context;
    std::mutex m_mutex;
    // Windows changed (alive) or closed (empty pointer) since the last flush.
    std::map<std::int64_t, std::weak_ptr<HeadlessWindow>> m_pending;
    // Status items changed (alive) or gone (empty pointer) since then.
    std::map<std::int64_t, std::weak_ptr<StatusItem>> m_pendingStatusItems;
    // The newest bitmap of each view whose pixels alone changed since then,
    // and each progress view whose part done alone changed (read at the
    // flush), by window and view identity, with their window.
    struct PendingViews
    {
        std::weak_ptr<HeadlessWindow> window;
        std::map<std::uint64_t, std::shared_ptr<const ViewBitmap>> bitmaps;
        std::map<std::uint64_t, std::weak_ptr<const ProgressView>> progress;
    };
    std::map<std::int64_t, PendingViews> m_pendingViews;
    // The window last made the key window since the last flush (0: none).
    std::int64_t m_pendingKey = 0;
    bool m_flushQueued = false;
    int m_keyWindowObserver = 0;
    // Main thread only.
    std::map<std::int64_t, std::unique_ptr<QtWindowWidget>> m_widgets;
    std::map<std::int64_t, std::unique_ptr<QtStatusIcon>> m_statusIcons;
    // The waiting file panels, each drawn as a file dialog of its own.
    std::map<std::int64_t, std::unique_ptr<QtFilePanelDialog>> m_fileDialogs;
    // The model's first responder follows the focus a person moves.
    std::unique_ptr<QtFocusFollower> m_focusFollower;
    std::unique_ptr<QtCaretBlink> m_caretBlink;
};

}  // namespace klplatform
