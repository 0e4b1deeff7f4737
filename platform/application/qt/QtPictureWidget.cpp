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
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <optional>
#include <utility>
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtViewTree.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"

namespace klplatform
{

QtPictureWidget::QtPictureWidget(const std::shared_ptr<HeadlessWindow>& window,
                                 std::shared_ptr<WindowPicture> picture, bool fitsWindow,
                                 QWidget* parent)
    : QWidget(parent), m_window(window), m_picture(std::move(picture)), m_fitsWindow(fitsWindow)
{
    setObjectName(QStringLiteral("Picture"));
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Keys go to this picture; Ctrl+Alt+Home gives them back"));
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
    // Scaled, the picture never scrolls: where the window cannot grow to
    // the model's size (a small screen), it fits the place the window has
    // for it, with its aspect kept (FitArea). At actual pixels a smaller
    // place scrolls it.
    if (QScrollArea* area = EnclosingArea())
    {
        const Qt::ScrollBarPolicy policy =
            size.isEmpty() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        area->setHorizontalScrollBarPolicy(policy);
        area->setVerticalScrollBarPolicy(policy);
        if (!m_watchingArea)
        {
            area->viewport()->installEventFilter(this);
            m_watchingArea = true;
        }
    }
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
    FitArea();
    update();
}

QScrollArea* QtPictureWidget::EnclosingArea() const
{
    return qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
}

void QtPictureWidget::FitArea()
{
    const QScrollArea* area = EnclosingArea();
    if (m_viewSize.isEmpty() || !area)
    {
        return;
    }
    const QSize shown = m_viewSize.boundedTo(area->viewport()->size()).expandedTo(QSize(1, 1));
    if (shown != size())
    {
        resize(shown);
    }
}

bool QtPictureWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && m_watchingArea)
    {
        FitArea();
    }
    return QWidget::eventFilter(watched, event);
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
        // The window with its title bar and borders (known once the window
        // system framed it) as the frame that must lie on the screen.
        const QSize decoration = top->frameGeometry().size() - top->size();
        const QPoint inset = top->geometry().topLeft() - top->frameGeometry().topLeft();
        QRect frame(top->frameGeometry().topLeft(), wanted + decoration);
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
        const QRect geometry(frame.topLeft() + inset, frame.size() - decoration);
        if (auto* window = dynamic_cast<QtWindowWidget*>(top))
        {
            window->SetGeometryByProgram(geometry);
        }
        else
        {
            top->setGeometry(geometry);
        }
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
                               pixels.hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            // A see-through picture replaces what the window showed there,
            // so its clear pixels stay clear.
            if (pixels.hasAlpha)
            {
                painter.setCompositionMode(QPainter::CompositionMode_Source);
            }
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
                painter.fillRect(part,
                                 pixels.hasAlpha ? QColor(Qt::transparent) : QColor(Qt::black));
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

bool QtPictureWidget::IsLeaveKey(const QKeyEvent* event)
{
    constexpr Qt::KeyboardModifiers kLeaveModifiers = Qt::ControlModifier | Qt::AltModifier;
    return event->key() == Qt::Key_Home &&
           (event->modifiers() & kLeaveModifiers) == kLeaveModifiers;
}

void QtPictureWidget::LeaveKeyboard(const QKeyEvent* event)
{
    // The partner saw the modifiers of the leave key go down; it must not
    // keep them held once the keys stay on this computer.
    if (const auto window = m_window.lock())
    {
        const std::pair<Qt::KeyboardModifier, const char*> held[] = {
            {Qt::ShiftModifier, "shift"},
            {Qt::ControlModifier, "control"},
            {Qt::AltModifier, "option"},
            {Qt::MetaModifier, "command"},
        };
        for (const auto& [modifier, name] : held)
        {
            std::optional<KeyInput> release =
                event->modifiers().testFlag(modifier) ? KeyInputForName(name) : std::nullopt;
            if (release)
            {
                release->down = false;
                window->SendKeyInput(*release);
            }
        }
    }
    // The next control of the window takes the keyboard; a window with no
    // other control keeps its keys for its menus.
    if (!QWidget::focusNextPrevChild(true) || hasFocus())
    {
        clearFocus();
    }
}

// A key: raw input where the window takes it, else its characters as typed
// text (where the standard-input "type" line goes). The leave key stays
// here and hands the keyboard back to the supporter's own controls.
void QtPictureWidget::keyPressEvent(QKeyEvent* event)
{
    if (IsLeaveKey(event))
    {
        LeaveKeyboard(event);
        return;
    }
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
    if (IsLeaveKey(event))
    {
        return;
    }
    if (!SendKey(event, false))
    {
        QWidget::keyReleaseEvent(event);
    }
}

}  // namespace klplatform
