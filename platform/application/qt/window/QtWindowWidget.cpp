#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/qt/QtPictureWidget.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QColor>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtDockedSections.h"
#include "platform/application/qt/QtViewTree.h"
#include "platform/application/qt/window/QtModelMenu.h"
#include "platform/application/qt/window/QtScreenRoom.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"

namespace klplatform
{
namespace
{

// The strip along the bottom of a window laid out by frames that its own
// buttons take.
constexpr double kButtonRowHeight = 48;

// Pixels a window may lack of what it holds without scrolling: a rounding.
constexpr int kScrollRounding = 4;

// The picture the window shows where no view of its own places it: the
// root's Picture child, which the window arranges itself.
bool TakeRootPicture(ViewDescription& content)
{
    const auto picture = std::find_if(content.children.begin(), content.children.end(),
                                      [](const ViewDescription& child)
                                      { return child.kind == ViewKind::Picture && child.id == 0; });
    if (picture == content.children.end())
    {
        return false;
    }
    content.children.erase(picture);
    return true;
}

void AppendMenuKey(const std::vector<WindowMenuEntry>& entries, std::string& key)
{
    for (const WindowMenuEntry& entry : entries)
    {
        key += entry.title;
        key += entry.enabled ? '+' : '-';
        key += entry.unavailable;
        key += entry.disabledReason;
        key += std::to_string(static_cast<int>(entry.mark));
        if (entry.hasSubmenu || !entry.submenu.empty())
        {
            key += '{';
            AppendMenuKey(entry.submenu, key);
            key += '}';
        }
        key += '\0';
    }
}

}  // namespace

QtWindowWidget::QtWindowWidget(const std::shared_ptr<HeadlessWindow>& window, QWidget* parent)
    : QDialog(parent), m_window(window), m_tree(std::make_unique<QtViewTree>(window))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    m_column = new QVBoxLayout();
    m_column->setSpacing(0);
    m_layout->addLayout(m_column, 1);
    setSizeGripEnabled(false);
}

QtWindowWidget::~QtWindowWidget()
{
    // The tree's widgets go with the dialog's children; the tree only
    // forgets them.
    m_tree.reset();
}

QWidget* QtWindowWidget::WidgetOfView(std::uint64_t id) const
{
    QWidget* const widget = m_tree->WidgetOf(id);
    return widget || !m_sections ? widget : m_sections->WidgetOfView(id);
}

void QtWindowWidget::FocusMovedByPerson(const QWidget* focused)
{
    const std::uint64_t id = m_tree->ViewIDOf(focused);
    const auto window = m_window.lock();
    if (window && window->FocusView(id))
    {
        // The model's echo of this focus must not move it again.
        m_tree->NoteFocus(id);
    }
}

void QtWindowWidget::Apply(const WindowState& state)
{
    setWindowTitle(ToQt(state.title));
    m_sheetParent = state.sheetParent;
    ApplyMenus(state.menus);

    ViewDescription content = state.content;
    const auto window = m_window.lock();
    const bool withPicture = TakeRootPicture(content) && window && window->GetPicture();
    // A borderless see-through window with a picture is an overlay over the
    // screen: it shows the picture alone, its lines are the printed view's.
    if (withPicture && state.appearance.borderless && !state.appearance.opaque)
    {
        content.children.clear();
    }
    const bool pictureOnly = withPicture && content.children.empty();
    Arrange(withPicture, pictureOnly);
    // Views at frames bring their own margins; stacked ones get the
    // desktop's.
    const bool framed =
        std::any_of(content.children.begin(), content.children.end(),
                    [](const ViewDescription& child) { return child.frame.has_value(); });
    m_layout->setContentsMargins(withPicture || framed ? QMargins() : QMargins(11, 11, 11, 11));
    const bool buttonStrip = framed && KeepButtonsAtBottom(content);
    const bool rebuilt = m_tree->Apply(content, state.takesSelection, m_column);
    if (rebuilt)
    {
        PlaceRebuiltTree(withPicture);
    }
    SetButtonRowMargins(buttonStrip);
    if (m_contentArea && (m_body || !state.docked.empty()))
    {
        ApplyDocked(state, framed);
    }
    m_tree->ApplyFocus(state.focus);
    ApplyPictureViewSize(state);
    ShowOrGrow(state, withPicture, rebuilt);
    ApplyFullScreen(state.fullScreen);
    // A popover stands where the model placed it (by its anchor, inside the
    // screen); other windows are placed by the desktop.
    if (state.transient)
    {
        PlaceAtModelFrame(*this, state.frame, m_placementParent);
    }
    m_modelFrame = state.frame;
    m_remembersPlace = state.remembersPlace;
    m_wanted = WantedSize(state);
    ChooseScrollBars();
}

// The docked windows' sections lie at their frames in a window laid out by
// frames (above the root, which keeps room for them), else below the root.
void QtWindowWidget::ApplyDocked(const WindowState& state, bool framed)
{
    if (!m_body)
    {
        // The first docked window: the content area holds a body from now
        // on, the tree's root first, then the sections.
        m_body = new QWidget();
        m_body->setObjectName(QLatin1String(QtDockedSections::kPanelBodyName));
        m_bodyLayout = new QVBoxLayout(m_body);
        m_bodyLayout->setContentsMargins(0, 0, 0, 0);
        m_bodyLayout->setSpacing(0);
        m_sections = new QtDockedSections(m_body);
        m_sections->hide();
        m_bodyLayout->addWidget(m_sections, 0);
        QWidget* root =
            m_contentArea->widget() == m_tree->GetRoot() ? m_contentArea->takeWidget() : nullptr;
        m_contentArea->setWidget(m_body);
        if (root)
        {
            m_bodyLayout->insertWidget(0, root, 1);
            root->show();
        }
    }
    const QRect placed = m_sections->Apply(
        state.docked, framed && state.content.frame ? state.content.frame->height : 0);
    if (placed.isEmpty())
    {
        if (m_bodyLayout->indexOf(m_sections) < 0)
        {
            m_bodyLayout->addWidget(m_sections, 0);
        }
    }
    else
    {
        m_bodyLayout->removeWidget(m_sections);
        m_sections->setGeometry(placed);
        m_sections->raise();
    }
    m_sections->setVisible(!state.docked.empty());
}

bool QtWindowWidget::KeepButtonsAtBottom(ViewDescription& content)
{
    if (!content.frame || content.children.empty() ||
        content.children.back().kind != ViewKind::ButtonRow || content.children.back().frame)
    {
        return false;
    }
    // A window laid out by frames keeps room for its buttons along its
    // bottom edge, where they stay as it grows.
    ViewDescription& row = content.children.back();
    row.frame = WindowFrame{0, 0, content.frame->width, kButtonRowHeight};
    row.autoresizingMask = kViewWidthSizable | kViewMaxYMargin;
    return true;
}

void QtWindowWidget::PlaceRebuiltTree(bool withPicture)
{
    if (!m_contentArea)
    {
        // Nothing beside the picture: the empty root is kept out of sight.
        m_tree->GetRoot()->setParent(this);
        m_tree->GetRoot()->hide();
        return;
    }
    QWidget* root = m_tree->GetRoot();
    // Below a picture the rest keeps the window's margins of its own.
    if (withPicture && root->layout())
    {
        root->layout()->setContentsMargins(11, 11, 11, 11);
    }
    if (m_body)
    {
        m_bodyLayout->insertWidget(0, root, 1);
    }
    else
    {
        m_contentArea->setWidget(root);
    }
    root->show();
}

void QtWindowWidget::SetButtonRowMargins(bool buttonStrip)
{
    if (QWidget* root = m_tree->GetRoot())
    {
        // The window's own buttons keep the desktop's distance from its
        // edges; in a window of stacked views its margins give it already.
        for (QWidget* row : root->findChildren<QWidget*>())
        {
            if (row->layout() && row->property("klButtonRow").toBool())
            {
                QMargins margins(0, 8, 0, 0);
                if (buttonStrip)
                {
                    margins = QMargins(20, 8, 20, 12);
                }
                else if (row->property("klPlacedByWindow").toBool())
                {
                    margins = QMargins();
                }
                row->layout()->setContentsMargins(margins);
            }
        }
    }
}

void QtWindowWidget::ShowOrGrow(const WindowState& state, bool withPicture, bool rebuilt)
{
    const bool wasVisible = isVisible();
    if (!wasVisible)
    {
        if (!withPicture)
        {
            resize(DefaultSize(state));
        }
        ApplyAppearance(state.appearance);
        if (state.transient)
        {
            PlaceAtModelFrame(*this, state.frame, m_placementParent);
        }
        show();
        if (state.shownAtFrame && state.frame.width > 0 && state.frame.height > 0)
        {
            // Where the person left it and at the size they gave it (title
            // bar included), once the window took the size of what it holds
            // (a picture fits the window after the showing): inside the
            // screen's visible part as it is now.
            const QRect left = DesktopRectOfModelFrame(state.frame);
            const bool sized = state.remembersPlace;
            QMetaObject::invokeMethod(
                this, [this, left, sized] { PlaceAtFrame(left, sized); }, Qt::QueuedConnection);
        }
        // A hidden widget takes no focus: the model's focus goes to it once
        // the window is there.
        m_tree->ApplyFocus(state.focus, true);
    }
    else if (windowFlags().testFlag(Qt::WindowTransparentForInput) !=
             state.appearance.ignoresMouseEvents)
    {
        // An overlay that starts or stops taking the mouse: the window
        // system takes the changed flag when the window is shown again.
        setWindowFlag(Qt::WindowTransparentForInput, state.appearance.ignoresMouseEvents);
        show();
    }
    else if (!withPicture && !state.fullScreen && (rebuilt || !(state.frame == m_modelFrame)))
    {
        // A window the program filled or resized after it was shown (a box
        // whose buttons came later) grows to what it holds now; a person's
        // own larger size stays.
        const QSize wanted = DefaultSize(state);
        if (!(state.frame == m_modelFrame) && state.frame.width > 0 && state.frame.height > 0)
        {
            ResizeByProgram(wanted);
        }
        else if (wanted.width() > width() || wanted.height() > height())
        {
            ResizeByProgram(size().expandedTo(wanted));
        }
    }
    if (wasVisible && state.shownAtFrame && !state.remembersPlace && !state.fullScreen &&
        state.frame.width > 0 && state.frame.height > 0 &&
        (state.frame.x != m_modelFrame.x ||
         state.frame.y + state.frame.height != m_modelFrame.y + m_modelFrame.height))
    {
        // A window the program places (a control panel at the screen's
        // edge) follows its frame's top left corner as the program moves it.
        PlaceAtFrame(DesktopRectOfModelFrame(state.frame), false);
    }
}

// The frame's top left corner (title bar included), and with `sized` its
// size too, inside the screen's visible part as it is now.
void QtWindowWidget::PlaceAtFrame(const QRect& left, bool sized)
{
    const QSize decoration = frameGeometry().size() - size();
    const QRect room = screen() ? screen()->availableGeometry() : QRect();
    QRect frame(left.topLeft(), sized ? left.size() : frameGeometry().size());
    if (room.isValid())
    {
        frame.setSize(frame.size().boundedTo(room.size()));
        frame = KeptInside(frame, room);
    }
    if (sized)
    {
        ResizeByProgram(frame.size() - decoration);
    }
    MoveByProgram(frame.topLeft());
}

void QtWindowWidget::ApplyFullScreen(bool fullScreen)
{
    // The screen is the model's content alone: the menus stay on the
    // toolbar's menu buttons, as a full-screen window's bar hides. The bar
    // follows the model's state even where the widget left the state
    // already (a new geometry ends it on some window systems).
    if (m_menuBar && m_menuBar->isHidden() != fullScreen)
    {
        m_menuBar->setVisible(!fullScreen);
    }
    if (fullScreen == isFullScreen())
    {
        return;
    }
    if (fullScreen)
    {
        m_normalGeometry = geometry();
        // Without a window manager that honours the full-screen state (a bare
        // X server) the widget takes the screen itself; first, as a new
        // geometry would end the state again.
        if (QScreen* shown = screen())
        {
            SetGeometryByProgram(shown->geometry());
        }
        showFullScreen();
    }
    else
    {
        showNormal();
        if (m_normalGeometry.isValid() && !isFullScreen())
        {
            SetGeometryByProgram(m_normalGeometry);
        }
    }
}

// Scroll bars only where the window is smaller than what it holds (the
// largest window, a small screen, a person's own size), never for a
// rounding of a few pixels.
void QtWindowWidget::ChooseScrollBars()
{
    if (!m_contentArea)
    {
        return;
    }
    if (isFullScreen())
    {
        // The model fits the content to the screen; what the desktop's own
        // toolbar takes beyond the model's is no reason to scroll.
        m_contentArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_contentArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return;
    }
    m_contentArea->setHorizontalScrollBarPolicy(m_wanted.width() > width() + kScrollRounding
                                                    ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
    m_contentArea->setVerticalScrollBarPolicy(m_wanted.height() > height() + kScrollRounding
                                                  ? Qt::ScrollBarAsNeeded
                                                  : Qt::ScrollBarAlwaysOff);
}

// The model's view size scales the picture wherever the window shows it:
// filling the window, or in its place among the window's views (a remote
// screen between a toolbar and a status bar).
void QtWindowWidget::ApplyPictureViewSize(const WindowState& state)
{
    const QSize size(static_cast<int>(state.pictureViewWidth),
                     static_cast<int>(state.pictureViewHeight));
    for (QtPictureWidget* picture : {m_picture, m_tree->GetContext().picture})
    {
        if (picture)
        {
            picture->SetViewSize(size);
        }
    }
}

void QtWindowWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ChooseScrollBars();
    ReportPlace();
}

// The place of a window that remembers it, as it stands on the screen now
// (title bar included); a full-screen or minimised window keeps the place
// it had before.
void QtWindowWidget::ReportPlace()
{
    const auto window = m_window.lock();
    if (!m_remembersPlace || !window || !isVisible() || isFullScreen() || isMinimized())
    {
        return;
    }
    const QPoint place = frameGeometry().topLeft();
    const QSize now = size();
    const bool known = m_knownPlace && m_knownSize;
    if (known && *m_knownPlace == place && *m_knownSize == now)
    {
        return;
    }
    m_knownPlace = place;
    m_knownSize = now;
    if (known)
    {
        window->FrameChangedByPerson(ModelFrameOfDesktopRect(QRect(place, frameGeometry().size())));
    }
}

void QtWindowWidget::MoveByProgram(const QPoint& frameTopLeft)
{
    m_knownPlace = frameTopLeft;
    m_knownSize = size();
    move(frameTopLeft);
}

void QtWindowWidget::ResizeByProgram(const QSize& wanted)
{
    m_knownPlace = frameGeometry().topLeft();
    // What the widget takes within its own limits.
    m_knownSize = wanted.expandedTo(minimumSize()).boundedTo(maximumSize());
    resize(wanted);
}

void QtWindowWidget::SetGeometryByProgram(const QRect& geometry)
{
    m_knownPlace = geometry.topLeft() - (this->geometry().topLeft() - frameGeometry().topLeft());
    m_knownSize = geometry.size().expandedTo(minimumSize()).boundedTo(maximumSize());
    setGeometry(geometry);
}

void QtWindowWidget::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    if (isWindow() && !isFullScreen())
    {
        NoteWindowDecoration(frameGeometry().height() - height());
    }
    ReportPlace();
    if (m_moved)
    {
        m_moved();
    }
}

// A window that only shows a picture (a remote screen) is the picture,
// edge to edge; a picture with more content comes first, flush with the
// window's top left, and the rest below it scrolls on its own.
void QtWindowWidget::Arrange(bool withPicture, bool pictureOnly)
{
    const int arrangement = (withPicture ? 1 : 0) + (pictureOnly ? 2 : 0);
    if (arrangement == m_arrangement)
    {
        return;
    }
    m_arrangement = arrangement;
    // The tree's root goes with its area, its toolbar with it; a new tree
    // makes them anew.
    delete m_tree->GetContext().toolbar;
    if (QWidget* root = m_tree->GetRoot(); root && root->parentWidget() == this)
    {
        delete root;
    }
    m_tree = std::make_unique<QtViewTree>(m_window);
    delete m_contentArea;
    delete m_pictureArea;
    m_contentArea = nullptr;
    m_body = nullptr;
    m_bodyLayout = nullptr;
    m_sections = nullptr;
    m_pictureArea = nullptr;
    m_picture = nullptr;

    if (withPicture)
    {
        const auto window = m_window.lock();
        m_pictureArea = new QScrollArea(this);
        m_picture = new QtPictureWidget(window, window->GetPicture(), true, m_pictureArea);
        m_pictureArea->setWidget(m_picture);
        m_pictureArea->setWidgetResizable(false);
        m_pictureArea->setFrameShape(QFrame::NoFrame);
        m_pictureArea->setFocusPolicy(Qt::NoFocus);
        m_column->addWidget(m_pictureArea, 1);
        m_picture->setFocus();
    }
    if (pictureOnly)
    {
        return;
    }
    m_contentArea = new QScrollArea(this);
    m_contentArea->setWidgetResizable(true);
    m_contentArea->setFrameShape(QFrame::NoFrame);
    // The area is no view: Tab and a window's activation go to what it
    // holds, never to the area itself.
    m_contentArea->setFocusPolicy(Qt::NoFocus);
    if (withPicture)
    {
        // The picture's fitting (QtPictureWidget::FitWindow) finds it by
        // this name.
        m_contentArea->setObjectName(QStringLiteral("Rest"));
        m_column->addWidget(m_contentArea, 0);
    }
    else
    {
        m_column->addWidget(m_contentArea, 1);
    }
}

// The frame's size when the model gives one, and never less than the
// content wants (the record's rows and the window's buttons lie outside
// the frames of its views), as far as 1024 x 768: beyond, it scrolls.
QSize QtWindowWidget::DefaultSize(const WindowState& state) const
{
    const QSize wanted = WantedSize(state);
    // A window of a live picture among its views (a remote screen) takes
    // the size the model gives it as far as the screen has room, title bar
    // and borders included: its picture fits what it gets and never
    // scrolls while scaled.
    if (m_tree->GetContext().picture && screen())
    {
        return wanted.boundedTo(WindowScreenRoom(*this));
    }
    // A window the program places at its frame (a control panel at the
    // screen's edge) was arranged for the screen's visible frame, which
    // leaves room for its title bar and menu bar (QtScreenRoom.h): it takes
    // what the screen has; others as far as the largest first size.
    const QSize largest = state.shownAtFrame && screen() ? WindowScreenRoom(*this)
                                                         : QSize(kMaximumWidth, kMaximumHeight);
    QSize size = wanted.boundedTo(largest);
    // Held to the largest height, the content scrolls down: the window is
    // wider by the scroll bar, which then takes no width from what it holds
    // (a control panel's boxes keep their texts whole beside it).
    if (wanted.height() > size.height() + kScrollRounding)
    {
        size.setWidth(std::min(
            largest.width(),
            size.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)));
    }
    return size;
}

QSize QtWindowWidget::WantedSize(const WindowState& state) const
{
    QSize wanted;
    if (m_body && m_tree->GetRoot() && m_tree->GetRoot()->parentWidget() == m_body)
    {
        wanted = m_body->sizeHint();
    }
    else if (QWidget* root = m_tree->GetRoot())
    {
        wanted = root->sizeHint();
    }
    const QMargins margins = m_layout->contentsMargins();
    wanted += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    // The menu bar lies inside the window here, where the model's frame has
    // room for the content alone (its menus live at the top of the screen
    // elsewhere): the bar comes on top of both.
    int menuBand = 0;
    if (m_menuBar && !m_menuBar->isHidden())
    {
        menuBand = m_menuBar->sizeHint().height();
        wanted.rheight() += menuBand;
    }
    if (const QToolBar* toolbar = findChild<QToolBar*>())
    {
        wanted.rheight() += toolbar->sizeHint().height();
        wanted.setWidth(std::max(wanted.width(), toolbar->sizeHint().width()));
    }
    if (state.frame.width > 0 && state.frame.height > 0)
    {
        wanted = wanted.expandedTo(QSize(static_cast<int>(state.frame.width),
                                         static_cast<int>(state.frame.height) + menuBand));
    }
    return wanted;
}

void QtWindowWidget::ApplyMenus(const std::vector<WindowMenu>& menus)
{
    std::string key;
    for (const WindowMenu& menu : menus)
    {
        key += menu.title + '{';
        AppendMenuKey(menu.entries, key);
        key += '}';
    }
    if (key == m_menuKey && (m_menuBar != nullptr) == !menus.empty())
    {
        return;
    }
    m_menuKey = key;
    if (menus.empty())
    {
        m_layout->setMenuBar(nullptr);
        delete m_menuBar;
        m_menuBar = nullptr;
        return;
    }
    if (m_menuBar)
    {
        // The bar stays and takes its new menus: a new bar would be shown
        // only on a later turn of the loop, and until then the toolbar and
        // everything below would move up by its height, under the pointer.
        m_menuBar->clear();
        for (QMenu* old : m_menuBar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
        {
            old->deleteLater();
        }
    }
    else
    {
        m_menuBar = new QMenuBar(this);
        m_layout->setMenuBar(m_menuBar);
        m_menuBar->setVisible(!isFullScreen());
    }
    for (const WindowMenu& menu : menus)
    {
        QMenu* shown = m_menuBar->addMenu(ToQt(menu.title));
        FillModelMenu(shown, menu.entries, {menu.title}, m_window);
    }
}

void QtWindowWidget::ApplyAppearance(const WindowAppearance& appearance)
{
    if (windowFlags().testFlag(Qt::FramelessWindowHint) != appearance.borderless)
    {
        setWindowFlag(Qt::FramelessWindowHint, appearance.borderless);
    }
    if (windowFlags().testFlag(Qt::NoDropShadowWindowHint) == appearance.hasShadow)
    {
        setWindowFlag(Qt::NoDropShadowWindowHint, !appearance.hasShadow);
    }
    if (windowFlags().testFlag(Qt::WindowTransparentForInput) != appearance.ignoresMouseEvents)
    {
        setWindowFlag(Qt::WindowTransparentForInput, appearance.ignoresMouseEvents);
    }
    setAttribute(Qt::WA_TranslucentBackground, !appearance.opaque);
    if (appearance.backgroundAlpha != 1.0)
    {
        QPalette colours = palette();
        colours.setColor(
            QPalette::Window,
            QColor(
                255, 255, 255,
                static_cast<int>(std::clamp(appearance.backgroundAlpha, 0.0, 1.0) * 255.0 + 0.5)));
        setPalette(colours);
        setAutoFillBackground(true);
    }
}

void QtWindowWidget::HideForModel()
{
    m_hidingForModel = true;
    m_knownPlace.reset();
    m_knownSize.reset();
    hide();
    m_hidingForModel = false;
}

// The title bar's close button is the model's: its close handler decides,
// and the widget hides when the model says the window went away.
void QtWindowWidget::closeEvent(QCloseEvent* event)
{
    if (m_hidingForModel)
    {
        event->accept();
        return;
    }
    event->ignore();
    if (const auto window = m_window.lock())
    {
        window->PerformClose();
    }
}

bool QtWindowWidget::focusNextPrevChild(bool next)
{
    if (QWidget* target = m_tree->KeyViewAfter(focusWidget(), next))
    {
        target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QDialog::focusNextPrevChild(next);
}

// Escape presses the cancel button of the window's views, else does what
// the model's window does with it (HeadlessWindow::PressEscape): its own
// Escape button, a box's only button, or the window's close.
void QtWindowWidget::reject()
{
    if (QAbstractButton* cancel = m_tree->GetContext().cancelButton)
    {
        if (cancel->isEnabled() && cancel->isVisible())
        {
            cancel->click();
        }
        return;
    }
    if (const auto window = m_window.lock())
    {
        window->PressEscape();
    }
}

}  // namespace klplatform
