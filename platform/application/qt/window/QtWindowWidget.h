#pragma once

#include <QDialog>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/qt/window/QtModelMenu.h"
#include "platform/application/qt/window/QtWindowPlacement.h"
#include "platform/application/windows/WindowPicture.h"
#include "platform/application/windows/WindowView.h"

class QMenu;
class QMenuBar;
class QScrollArea;
class QVBoxLayout;

namespace klplatform
{

class QtDockedSections;
class QtPictureWidget;
class QtViewTree;

// The widget of one shown window of the model (QtWindowView.h). It is a
// dialog (a sheet, window-modal on its parent's widget, or a window with its
// own buttons) that draws the window's whole content with real widgets
// (QtViewTree), its menu bar and toolbar at the top. The live picture the
// window shows without a view placing it comes first, edge to edge, with
// the rest below it scrolling on its own; other content scrolls inside the
// window beyond 1024 x 768, or, in a window the program places at its frame
// (a control panel), beyond the room its screen has. The windows docked in
// it are sections below its own views (QtDockedSections.h). Main thread.
class QtWindowWidget final : public QDialog
{
public:
    QtWindowWidget(const std::shared_ptr<HeadlessWindow>& window, QWidget* parent);
    ~QtWindowWidget() override;

    void Apply(const WindowState& state);
    // Hides the widget for the model (no close handler runs).
    void HideForModel();

    std::int64_t GetSheetParent() const { return m_sheetParent; }
    // The widget of the view of that identity, in this window's own views
    // or those of a window docked in it; null when none.
    QWidget* WidgetOfView(std::uint64_t id) const;
    // The sections of the windows docked in this one; null before a window
    // was docked in it.
    QtDockedSections* GetDockedSections() const { return m_sections; }
    // The window this one hangs from (a popover's parent), for its
    // placement (QtWindowPlacement.h); no widget: none.
    void SetPlacementParent(const PlacementParent& parent) { m_placementParent = parent; }
    // Runs whenever the widget moved on the desktop (the desktop placed it,
    // a person dragged it), for the windows that hang from it.
    void SetMovedHandler(std::function<void()> moved) { m_moved = std::move(moved); }
    // A person moved the keyboard focus to `focused`, a widget of this
    // window (QtFocusFollower.h): the model's first responder follows.
    void FocusMovedByPerson(const QWidget* focused);

    // The program's own moves and resizes of the window (its fit to a
    // picture, a grab at a size, full screen): a window that remembers its
    // place hears only those a person makes (ReportPlace).
    void MoveByProgram(const QPoint& frameTopLeft);
    void ResizeByProgram(const QSize& size);
    void SetGeometryByProgram(const QRect& geometry);

    // The largest size a window takes on its own; beyond it, it scrolls.
    static constexpr int kMaximumWidth = 1024;
    static constexpr int kMaximumHeight = 768;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Tells a window that remembers its place where it stands now.
    void ReportPlace();
    void reject() override;
    // Tab and Shift-Tab follow the views' key-view loop, closed as the
    // model's is; from a widget of no loop Qt's own chain.
    bool focusNextPrevChild(bool next) override;

private:
    // The model's appearance as window flags, set before the first show
    // (Qt has no spaces to stay on).
    void ApplyAppearance(const WindowAppearance& appearance);
    // The scroll areas the content and the live picture go into.
    void Arrange(bool withPicture, bool pictureOnly);
    // The steps of Apply. A window laid out by frames whose last view is a
    // button row without a frame gets the row along its bottom edge (true);
    // a rebuilt tree goes into the content area (or out of sight without
    // one); the button rows' margins; the first show, or the growth to
    // what the window holds now.
    bool KeepButtonsAtBottom(ViewDescription& content);
    void PlaceRebuiltTree(bool withPicture);
    void SetButtonRowMargins(bool buttonStrip);
    void ApplyDocked(const WindowState& state, bool framed);
    void ShowOrGrow(const WindowState& state, bool withPicture, bool rebuilt);
    // The model's full screen: the widget covers its screen, or takes its
    // normal size back.
    void ApplyFullScreen(bool fullScreen);
    // Shows the window where its model frame says (HeadlessWindow::ShowAtFrame).
    void PlaceAtFrame(const QRect& left, bool sized);
    void ApplyMenus(const std::vector<WindowMenu>& menus);
    QSize DefaultSize(const WindowState& state) const;
    void ChooseScrollBars();
    void ApplyPictureViewSize(const WindowState& state);
    QSize WantedSize(const WindowState& state) const;

    const std::weak_ptr<HeadlessWindow> m_window;
    std::unique_ptr<QtViewTree> m_tree;
    std::int64_t m_sheetParent = 0;
    // The model's frame as last applied, and the size the content wants.
    WindowFrame m_modelFrame;
    // The model keeps where the window is (WindowState::remembersPlace).
    bool m_remembersPlace = false;
    // Where the window stands (its frame's top left corner and its size) as
    // the program last put it or a person was last heard to: a move or
    // resize that ends there is no person's. Unset while hidden; the
    // desktop's first placement sets it.
    std::optional<QPoint> m_knownPlace;
    std::optional<QSize> m_knownSize;
    QSize m_wanted;
    QVBoxLayout* m_layout = nullptr;
    // Holds the toolbar (first) and the content below it.
    QVBoxLayout* m_column = nullptr;
    // -1: not arranged yet; else whether the picture is there, and alone.
    int m_arrangement = -1;
    QScrollArea* m_contentArea = nullptr;
    // What the content area holds once a window is docked in this one: the
    // tree's root, then the sections of the docked windows (before that,
    // the root alone).
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;
    QtDockedSections* m_sections = nullptr;
    QScrollArea* m_pictureArea = nullptr;
    QtPictureWidget* m_picture = nullptr;
    QMenuBar* m_menuBar = nullptr;
    std::string m_menuKey;
    // The widget's place before full screen, taken back after it.
    QRect m_normalGeometry;
    bool m_hidingForModel = false;
    PlacementParent m_placementParent;
    std::function<void()> m_moved;
};

}  // namespace klplatform
