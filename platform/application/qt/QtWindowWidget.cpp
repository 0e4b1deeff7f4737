#include "platform/application/qt/QtWindowWidget.h"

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
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtViewTree.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/ModifierKeys.h"
#include "platform/application/windows/WindowInput.h"

namespace klplatform
{
namespace
{

// The strip along the bottom of a window laid out by frames that its own
// buttons take.
constexpr double kButtonRowHeight = 48;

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

// The entries of one menu; each chooses its path in the model.
void FillMenu(QMenu* menu, const std::vector<WindowMenuEntry>& entries,
              const std::vector<std::string>& path, const std::weak_ptr<HeadlessWindow>& window)
{
    for (const WindowMenuEntry& entry : entries)
    {
        std::vector<std::string> entryPath = path;
        entryPath.push_back(entry.title);
        if (entry.hasSubmenu || !entry.submenu.empty())
        {
            QMenu* submenu = menu->addMenu(ToQt(entry.title));
            submenu->setEnabled(entry.enabled && entry.unavailable.empty());
            submenu->menuAction()->setToolTip(ToQt(entry.unavailable));
            FillMenu(submenu, entry.submenu, entryPath, window);
            continue;
        }
        QAction* action = menu->addAction(ToQt(entry.title));
        action->setEnabled(entry.enabled && entry.unavailable.empty());
        if (!entry.unavailable.empty())
        {
            // Why it cannot be chosen, under the pointer.
            action->setToolTip(ToQt(entry.unavailable));
            menu->setToolTipsVisible(true);
        }
        // Qt has no mixed mark: a mixed entry shows as checked.
        action->setCheckable(entry.mark != WindowMenuEntry::Mark::Off);
        action->setChecked(entry.mark != WindowMenuEntry::Mark::Off);
        QObject::connect(action, &QAction::triggered, menu,
                         [window, entryPath]
                         {
                             std::string why;
                             if (const auto chosen = window.lock())
                             {
                                 chosen->ChooseMenuEntry(entryPath, why);
                             }
                         });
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
    return m_tree->WidgetOf(id);
}

void QtWindowWidget::Apply(const WindowState& state)
{
    setWindowTitle(ToQt(state.title));
    m_sheetParent = state.sheetParent;
    ApplyMenus(state.menus);

    ViewDescription content = state.content;
    const auto window = m_window.lock();
    const bool withPicture = TakeRootPicture(content) && window && window->GetPicture();
    const bool pictureOnly = withPicture && content.children.empty();
    Arrange(withPicture, pictureOnly);
    // Views at frames bring their own margins; stacked ones get the
    // desktop's.
    const bool framed =
        std::any_of(content.children.begin(), content.children.end(),
                    [](const ViewDescription& child) { return child.frame.has_value(); });
    m_layout->setContentsMargins(withPicture || framed ? QMargins() : QMargins(11, 11, 11, 11));
    bool buttonStrip = false;
    if (framed && content.frame && !content.children.empty() &&
        content.children.back().kind == ViewKind::ButtonRow && !content.children.back().frame)
    {
        buttonStrip = true;
        // A window laid out by frames keeps room for its buttons along its
        // bottom edge, where they stay as it grows.
        ViewDescription& row = content.children.back();
        row.frame = WindowFrame{0, 0, content.frame->width, kButtonRowHeight};
        row.autoresizingMask = kViewWidthSizable | kViewMaxYMargin;
    }
    const bool rebuilt = m_tree->Apply(content, state.takesSelection, m_column);
    if (rebuilt && !m_contentArea)
    {
        // Nothing beside the picture: the empty root is kept out of sight.
        m_tree->GetRoot()->setParent(this);
        m_tree->GetRoot()->hide();
    }
    else if (rebuilt)
    {
        QWidget* root = m_tree->GetRoot();
        // Below a picture the rest keeps the window's margins of its own.
        if (withPicture && root->layout())
        {
            root->layout()->setContentsMargins(11, 11, 11, 11);
        }
        m_contentArea->setWidget(root);
        root->show();
    }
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
    m_tree->ApplyFocus(state.focus);
    if (m_picture)
    {
        m_picture->SetViewSize(QSize(static_cast<int>(state.pictureViewWidth),
                                     static_cast<int>(state.pictureViewHeight)));
    }
    if (!isVisible())
    {
        if (!withPicture)
        {
            resize(DefaultSize(state));
        }
        ApplyAppearance(state.appearance);
        show();
        // A hidden widget takes no focus: the model's focus goes to it once
        // the window is there.
        m_tree->ApplyFocus(state.focus, true);
    }
    else if (!withPicture && (rebuilt || !(state.frame == m_modelFrame)))
    {
        // A window the program filled or resized after it was shown (a box
        // whose buttons came later) grows to what it holds now; a person's
        // own larger size stays.
        const QSize wanted = DefaultSize(state);
        if (!(state.frame == m_modelFrame) && state.frame.width > 0 && state.frame.height > 0)
        {
            resize(wanted);
        }
        else if (wanted.width() > width() || wanted.height() > height())
        {
            resize(size().expandedTo(wanted));
        }
    }
    m_modelFrame = state.frame;
    m_wanted = WantedSize(state);
    ChooseScrollBars();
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
    constexpr int kRounding = 4;
    m_contentArea->setHorizontalScrollBarPolicy(
        m_wanted.width() > width() + kRounding ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_contentArea->setVerticalScrollBarPolicy(
        m_wanted.height() > height() + kRounding ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void QtWindowWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ChooseScrollBars();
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
    return WantedSize(state).boundedTo(QSize(kMaximumWidth, kMaximumHeight));
}

QSize QtWindowWidget::WantedSize(const WindowState& state) const
{
    QSize wanted;
    if (QWidget* root = m_tree->GetRoot())
    {
        wanted = root->sizeHint();
    }
    const QMargins margins = m_layout->contentsMargins();
    wanted += QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    if (m_menuBar)
    {
        wanted.rheight() += m_menuBar->sizeHint().height();
    }
    if (const QToolBar* toolbar = findChild<QToolBar*>())
    {
        wanted.rheight() += toolbar->sizeHint().height();
        wanted.setWidth(std::max(wanted.width(), toolbar->sizeHint().width()));
    }
    if (state.frame.width > 0 && state.frame.height > 0)
    {
        wanted = wanted.expandedTo(
            QSize(static_cast<int>(state.frame.width), static_cast<int>(state.frame.height)));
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
    delete m_menuBar;
    m_menuBar = nullptr;
    if (menus.empty())
    {
        m_layout->setMenuBar(nullptr);
        return;
    }
    m_menuBar = new QMenuBar(this);
    for (const WindowMenu& menu : menus)
    {
        QMenu* shown = m_menuBar->addMenu(ToQt(menu.title));
        FillMenu(shown, menu.entries, {menu.title}, m_window);
    }
    m_layout->setMenuBar(m_menuBar);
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

// Escape presses the cancel button of the window's views, else reaches
// only the window's own button with that key (a dialog's Cancel); a window
// without one stays as it is, as on the desktop the program was made for.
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
        window->PressKey("\x1b");
    }
}

QtPictureWidget::QtPictureWidget(const std::shared_ptr<HeadlessWindow>& window,
                                 std::shared_ptr<WindowPicture> picture, bool fitsWindow,
                                 QWidget* parent)
    : QWidget(parent), m_window(window), m_picture(std::move(picture)), m_fitsWindow(fitsWindow)
{
    setObjectName(QStringLiteral("Picture"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The first picture (or none yet) sets the size.
    m_fitOnShow = m_picture->ReadPixels(
        [this](const WindowPicture::Pixels& pixels)
        {
            m_pictureSize = QSize(pixels.width, pixels.height);
            resize(m_pictureSize);
        });
    const auto mutex = m_updatesMutex;
    const auto updates = m_updates;
    QtPictureWidget* const self = this;
    m_handlerId = m_picture->AddUpdateHandler(
        [mutex, updates, self](const std::vector<PictureRect>& rects)
        {
            bool first = false;
            {
                std::lock_guard<std::mutex> lock(*mutex);
                first = updates->empty();
                updates->insert(updates->end(), rects.begin(), rects.end());
            }
            // One turn takes everything that came in before it.
            if (first)
            {
                QMetaObject::invokeMethod(
                    self, [self] { self->TakeUpdates(); }, Qt::QueuedConnection);
            }
        });
}

QtPictureWidget::~QtPictureWidget()
{
    // Waits for a handler that runs now; none runs after.
    m_picture->RemoveUpdateHandler(m_handlerId);
}

void QtPictureWidget::SetViewSize(const QSize& size)
{
    if (size == m_viewSize)
    {
        return;
    }
    m_viewSize = size;
    QSize shown = size;
    if (shown.isEmpty())
    {
        m_picture->ReadPixels([&shown](const WindowPicture::Pixels& pixels)
                              { shown = QSize(pixels.width, pixels.height); });
    }
    if (!shown.isEmpty())
    {
        resize(shown);
        FitWindow();
    }
    update();
}

void QtPictureWidget::TakeUpdates()
{
    std::vector<PictureRect> rects;
    {
        std::lock_guard<std::mutex> lock(*m_updatesMutex);
        rects.swap(*m_updates);
    }
    QSize size;
    m_picture->ReadPixels([&size](const WindowPicture::Pixels& pixels)
                          { size = QSize(pixels.width, pixels.height); });
    if (size.isValid() && size != m_pictureSize)
    {
        m_pictureSize = size;
        if (m_viewSize.isEmpty())
        {
            resize(size);
            FitWindow();
        }
        update();
        return;
    }
    const bool scaled = !m_viewSize.isEmpty();
    const PictureFit fit = GetFit();
    for (const PictureRect& rect : rects)
    {
        // Scaled, the smoothing reaches one pixel past the rectangle's
        // scaled area.
        const PictureRect area = fit.ToArea(rect);
        const QRect shown(area.x, area.y, area.width, area.height);
        update(scaled ? shown.adjusted(-1, -1, 1, 1) : shown);
    }
}

PictureFit QtPictureWidget::GetFit() const
{
    return PictureFit(m_pictureSize.width(), m_pictureSize.height(), width(), height(),
                      !m_viewSize.isEmpty());
}

void QtPictureWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_fitOnShow, false))
    {
        FitWindow();
    }
}

// A new size of the picture: a window with a picture grows or shrinks to
// show it whole at one to one with its lines below, as far as the screen
// has room (scroll bars show the rest).
void QtPictureWidget::FitWindow()
{
    QWidget* top = window();
    if (!m_fitsWindow || !top || top == this)
    {
        return;
    }
    QSize wanted = size();
    // The lines below the picture, when the window has any, as they want;
    // the picture keeps its whole size beside them as far as the screen
    // has room.
    if (const auto* rest = top->findChild<QScrollArea*>(QStringLiteral("Rest")))
    {
        const QSize lines = rest->widget() ? rest->widget()->sizeHint() : QSize();
        QSize picture = wanted;
        if (const QScreen* screen = top->screen())
        {
            const QRect room = screen->availableGeometry();
            picture = picture.boundedTo(QSize(room.width(), room.height() - lines.height()));
        }
        if (auto* area = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget()
                                                                   : nullptr))
        {
            area->setMinimumSize(picture);
        }
        wanted = QSize(std::max(wanted.width(), lines.width()), wanted.height() + lines.height());
    }
    else if (const auto* area = qobject_cast<QScrollArea*>(
                 parentWidget() ? parentWidget()->parentWidget() : nullptr))
    {
        // A picture in the window's views (a remote screen between a
        // toolbar and a status bar): the window keeps what lies around it.
        // (Above and below it: beside it lies only a scroll bar, which goes
        // once the window has the room.)
        wanted.rheight() += std::max(0, top->height() - area->height());
    }
    const auto fit = [top, wanted]
    {
        QRect frame(top->pos(), wanted);
        if (const QScreen* screen = top->screen())
        {
            // Kept on the screen: a window placed while it was small may
            // reach past the screen's edge once it has the picture's size.
            const QRect room = screen->availableGeometry();
            frame.setSize(frame.size().boundedTo(room.size()));
            frame.moveRight(std::min(frame.right(), room.right()));
            frame.moveBottom(std::min(frame.bottom(), room.bottom()));
            frame.moveLeft(std::max(frame.left(), room.left()));
            frame.moveTop(std::max(frame.top(), room.top()));
        }
        top->setGeometry(frame);
    };
    fit();
    // Once more after the window system's answer to the showing, which may
    // bring back the first place and size.
    QMetaObject::invokeMethod(top, fit, Qt::QueuedConnection);
}

namespace
{

// The part of the widget (within `shown`, where the whole image is shown
// scaled) from the image's pixels that reach it: the source rectangle under
// the part, grown by two pixels for the smoothing, drawn onto its exact
// place with the painter clipped to the part.
void PaintScaled(QPainter& painter, const QImage& image, const QRect& shown, const QRect& part)
{
    const double scaleX = static_cast<double>(shown.width()) / image.width();
    const double scaleY = static_cast<double>(shown.height()) / image.height();
    const int left = std::max(0, static_cast<int>((part.left() - shown.left()) / scaleX) - 2);
    const int top = std::max(0, static_cast<int>((part.top() - shown.top()) / scaleY) - 2);
    const int right =
        std::min(image.width(), static_cast<int>((part.right() + 1 - shown.left()) / scaleX) + 3);
    const int bottom =
        std::min(image.height(), static_cast<int>((part.bottom() + 1 - shown.top()) / scaleY) + 3);
    if (right <= left || bottom <= top)
    {
        return;
    }
    const QRect source(left, top, right - left, bottom - top);
    const QRectF target(shown.left() + left * scaleX, shown.top() + top * scaleY,
                        source.width() * scaleX, source.height() * scaleY);
    painter.save();
    painter.setClipRect(part);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, QRectF(source));
    painter.restore();
}

}  // namespace

void QtPictureWidget::paintEvent(QPaintEvent* event)
{
    ++m_paintCount;
    QPainter painter(this);
    const QRegion area = event->region();
    const bool scaled = !m_viewSize.isEmpty();
    const bool painted = m_picture->ReadPixels(
        [&](const WindowPicture::Pixels& pixels)
        {
            // The bitmap's own memory, no copy: 32 bits a pixel, the bytes
            // blue, green, red, unused, as Qt's RGB32 has them.
            const QImage image(pixels.data, pixels.width, pixels.height, pixels.stride,
                               QImage::Format_RGB32);
            const PictureFit fit(pixels.width, pixels.height, width(), height(), scaled);
            const PictureRect shownRect = fit.GetShown();
            const QRect shown(shownRect.x, shownRect.y, shownRect.width, shownRect.height);
            // Each changed rectangle alone, not the box around them all.
            for (const QRect& part : area.intersected(shown))
            {
                if (scaled)
                {
                    PaintScaled(painter, image, shown, part);
                }
                else
                {
                    painter.drawImage(part.topLeft(), image, part);
                }
                m_paintedPixels += static_cast<long long>(part.width()) * part.height();
            }
            // Beyond the picture (a window larger than the partner's screen,
            // or the letterbox).
            for (const QRect& part : area.subtracted(QRegion(shown)))
            {
                painter.fillRect(part, Qt::black);
            }
        });
    if (!painted)
    {
        for (const QRect& part : area)
        {
            painter.fillRect(part, Qt::black);
        }
    }
}

namespace
{

int ButtonMask(Qt::MouseButton button)
{
    switch (button)
    {
        case Qt::LeftButton:
            return PointerInput::kLeftButton;
        case Qt::RightButton:
            return PointerInput::kRightButton;
        case Qt::MiddleButton:
            return PointerInput::kMiddleButton;
        default:
            return 0;
    }
}

std::uint32_t ModifierFlags(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t flags = 0;
    flags |= modifiers.testFlag(Qt::ShiftModifier) ? kShiftKeyFlag : 0;
    flags |= modifiers.testFlag(Qt::ControlModifier) ? kControlKeyFlag : 0;
    flags |= modifiers.testFlag(Qt::AltModifier) ? kOptionKeyFlag : 0;
    flags |= modifiers.testFlag(Qt::MetaModifier) ? kCommandKeyFlag : 0;
    return flags;
}

// The name of a key that types nothing or something the window system names
// (WindowInput.h); empty for the others, which go by their characters.
const char* KeyName(int key)
{
    switch (key)
    {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return "return";
        case Qt::Key_Tab:
            return "tab";
        case Qt::Key_Space:
            return "space";
        case Qt::Key_Backspace:
            return "backspace";
        case Qt::Key_Delete:
            return "delete";
        case Qt::Key_Escape:
            return "escape";
        case Qt::Key_Left:
            return "left";
        case Qt::Key_Right:
            return "right";
        case Qt::Key_Up:
            return "up";
        case Qt::Key_Down:
            return "down";
        case Qt::Key_Shift:
            return "shift";
        case Qt::Key_Control:
            return "control";
        case Qt::Key_Alt:
            return "option";
        case Qt::Key_Meta:
            return "command";
        default:
            return "";
    }
}

}  // namespace

bool QtPictureWidget::SendPointer(int kind, const QPointF& at, int button, int wheelDelta,
                                  bool horizontal)
{
    const auto window = m_window.lock();
    if (!window)
    {
        return false;
    }
    PointerInput input;
    input.kind = static_cast<PointerInput::Kind>(kind);
    if (!ToModelPoint(at, input.x, input.y))
    {
        return true;  // the letterbox: nothing to hand on
    }
    input.button = button;
    input.wheelDelta = wheelDelta;
    input.horizontal = horizontal;
    return window->SendPointerInput(input);
}

bool QtPictureWidget::ToModelPoint(const QPointF& at, double& x, double& y) const
{
    int pictureX = 0;
    int pictureY = 0;
    if (!GetFit().ToPicture(at.x(), at.y(), pictureX, pictureY))
    {
        return false;
    }
    // Points from the bottom left corner, as the model counts them.
    x = pictureX;
    y = m_pictureSize.height() - pictureY;
    return true;
}

// A press: raw input where the window takes it, else the model's click.
void QtPictureWidget::mousePressEvent(QMouseEvent* event)
{
    if (SendPointer(static_cast<int>(PointerInput::Kind::Down), event->position(),
                    ButtonMask(event->button()), 0, false))
    {
        return;
    }
    // The model's click takes a point of the view, from its bottom left.
    if (const auto window = m_window.lock())
    {
        window->Click(event->position().x(), height() - event->position().y());
    }
}

void QtPictureWidget::mouseReleaseEvent(QMouseEvent* event)
{
    SendPointer(static_cast<int>(PointerInput::Kind::Up), event->position(),
                ButtonMask(event->button()), 0, false);
}

void QtPictureWidget::mouseMoveEvent(QMouseEvent* event)
{
    SendPointer(static_cast<int>(PointerInput::Kind::Move), event->position(), 0, 0, false);
}

// One line for each notch of the wheel (120 eighths of a degree).
void QtPictureWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const bool horizontal = angle.y() == 0 && angle.x() != 0;
    const int lines = (horizontal ? angle.x() : angle.y()) / 120;
    if (lines != 0)
    {
        SendPointer(static_cast<int>(PointerInput::Kind::Wheel), event->position(), 0, lines,
                    horizontal);
    }
}

bool QtPictureWidget::SendKey(QKeyEvent* event, bool down)
{
    const auto window = m_window.lock();
    if (!window)
    {
        return false;
    }
    const char* name = KeyName(event->key());
    std::optional<KeyInput> input = *name != '\0' ? KeyInputForName(name) : std::nullopt;
    if (!input)
    {
        input = KeyInput{};
        input->characters = FromQt(event->text());
    }
    input->down = down;
    input->modifierFlags = ModifierFlags(event->modifiers());
    return window->SendKeyInput(*input);
}

// A key: raw input where the window takes it, else its characters as typed
// text (where the standard-input "type" line goes).
void QtPictureWidget::keyPressEvent(QKeyEvent* event)
{
    if (SendKey(event, true))
    {
        return;
    }
    const auto window = m_window.lock();
    const QString text = event->text();
    if (!window || text.isEmpty() || !window->TypeText(FromQt(text)))
    {
        QWidget::keyPressEvent(event);
    }
}

void QtPictureWidget::keyReleaseEvent(QKeyEvent* event)
{
    if (!SendKey(event, false))
    {
        QWidget::keyReleaseEvent(event);
    }
}

}  // namespace klplatform
