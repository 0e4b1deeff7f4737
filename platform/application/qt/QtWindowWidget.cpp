#include "platform/application/qt/QtWindowWidget.h"

#include <QCloseEvent>
#include <QColor>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/ModifierKeys.h"
#include "platform/application/windows/WindowInput.h"

namespace klplatform
{
namespace
{

QString ToQt(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The keys of a key equivalent: Return also on the keypad, Escape, else the
// character with the control key (the desktop's stand-in for the command
// key).
std::vector<QKeySequence> KeysOf(const std::string& keyEquivalent)
{
    if (keyEquivalent == "\r")
    {
        return {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)};
    }
    if (keyEquivalent == "\x1b")
    {
        return {QKeySequence(Qt::Key_Escape)};
    }
    if (keyEquivalent.empty())
    {
        return {};
    }
    return {QKeySequence(QStringLiteral("Ctrl+") + ToQt(keyEquivalent).toUpper())};
}

// The label that names the status colour holds the colour's name.
constexpr const char* kColourLabel = "Indicator";

// A row of a table ("<table> <n>"): a click selects it, alone or, with the
// control key, besides the rows selected before; a double-click opens it.
class SelectableRowLabel : public QLabel
{
public:
    SelectableRowLabel(std::weak_ptr<HeadlessWindow> window, std::string table, std::string row,
                       QWidget* parent)
        : QLabel(parent),
          m_window(std::move(window)),
          m_table(std::move(table)),
          m_row(std::move(row))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
        {
            QLabel::mousePressEvent(event);
            return;
        }
        if (const auto window = m_window.lock())
        {
            window->Select(m_table, m_row, (event->modifiers() & Qt::ControlModifier) != 0);
        }
        event->accept();
    }

    // A double-click opens the row (a folder browses into it).
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
        {
            QLabel::mouseDoubleClickEvent(event);
            return;
        }
        if (const auto window = m_window.lock())
        {
            window->Open(m_table, m_row);
        }
        event->accept();
    }

private:
    const std::weak_ptr<HeadlessWindow> m_window;
    const std::string m_table;
    const std::string m_row;
};

// The table and row number of a row label's name ("Remote 2"); empty for
// another label.
std::optional<std::pair<std::string, std::string>> RowOfLabel(const std::string& name)
{
    const std::size_t blank = name.rfind(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == name.size() ||
        name.find(' ') != blank ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(blank) + 1, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
    {
        return std::nullopt;
    }
    return std::make_pair(name.substr(0, blank), name.substr(blank + 1));
}

}  // namespace

QtWindowWidget::QtWindowWidget(const std::shared_ptr<HeadlessWindow>& window, QWidget* parent)
    : QDialog(parent), m_window(window)
{
    m_layout = new QVBoxLayout(this);
    setSizeGripEnabled(false);
}

QtWindowWidget::~QtWindowWidget() = default;

void QtWindowWidget::Apply(const WindowState& state)
{
    setWindowTitle(ToQt(state.title));
    m_sheetParent = state.sheetParent;
    const std::string key = LayoutKey(state);
    if (key != m_layoutKey || !m_content)
    {
        m_layoutKey = key;
        Rebuild(state);
    }
    UpdateValues(state);
    if (!isVisible())
    {
        if (state.frame.width > 0 && state.frame.height > 0 && !state.hasPicture)
        {
            resize(std::max(sizeHint().width(), static_cast<int>(state.frame.width)),
                   std::max(sizeHint().height(), static_cast<int>(state.frame.height)));
        }
        ApplyAppearance(state.appearance);
        show();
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

// Escape reaches only the window's button with that key (a dialog's
// Cancel); a window without one stays as it is, as on the desktop the
// program was made for.
void QtWindowWidget::reject()
{
    if (const auto window = m_window.lock())
    {
        window->PressKey("\x1b");
    }
}

std::string QtWindowWidget::LayoutKey(const WindowState& state) const
{
    std::string key;
    for (const auto& field : state.fields)
    {
        key += "f" + std::to_string(static_cast<int>(field.kind)) + field.name + '\0';
    }
    for (const auto& button : state.buttons)
    {
        key += "b" + button.title + '\1' + button.keyEquivalent + '\0';
    }
    for (const auto& text : state.pressableTexts)
    {
        key += "p" + text + '\0';
    }
    key += "v" + std::to_string(state.viewLines.size());
    key += state.hasPicture ? "P" : "-";
    key += state.takesSelection ? "S" : "-";
    return key;
}

void QtWindowWidget::Rebuild(const WindowState& state)
{
    for (QShortcut* shortcut : findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
    {
        delete shortcut;
    }
    delete m_content;
    m_fields.clear();
    m_viewLines.clear();
    m_buttons.clear();
    m_picture = nullptr;
    m_pictureArea = nullptr;

    // A window that only shows a picture (a remote screen) is the picture,
    // edge to edge; a picture with more lines comes first, flush with the
    // window's top left, and the lines below it scroll on their own.
    const bool pictureOnly = state.hasPicture && state.fields.empty() && state.buttons.empty() &&
                             state.viewLines.empty() && state.pressableTexts.empty();
    const auto window = m_window.lock();
    const bool withPicture = state.hasPicture && window && window->GetPicture();
    m_layout->setContentsMargins(withPicture ? QMargins() : QMargins(11, 11, 11, 11));
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_content);

    if (withPicture)
    {
        m_pictureArea = new QScrollArea(m_content);
        m_picture = new QtPictureWidget(window, window->GetPicture(), true, m_pictureArea);
        m_pictureArea->setWidget(m_picture);
        m_pictureArea->setWidgetResizable(false);
        m_pictureArea->setFrameShape(QFrame::NoFrame);
        column->addWidget(m_pictureArea, 1);
        m_picture->setFocus();
        if (!pictureOnly)
        {
            auto* restArea = new QScrollArea(m_content);
            restArea->setObjectName(QStringLiteral("Rest"));
            restArea->setWidgetResizable(true);
            restArea->setFrameShape(QFrame::NoFrame);
            auto* rest = new QWidget(restArea);
            column = new QVBoxLayout(rest);
            column->setContentsMargins(11, 11, 11, 11);
            restArea->setWidget(rest);
            static_cast<QVBoxLayout*>(m_content->layout())->addWidget(restArea, 0);
        }
    }

    auto* form = new QFormLayout();
    column->addLayout(form);
    for (const auto& field : state.fields)
    {
        FieldRow row{field.kind};
        if (field.kind == WindowState::FieldKind::Label)
        {
            const auto tableRow = state.takesSelection ? RowOfLabel(field.name) : std::nullopt;
            if (tableRow)
            {
                row.label =
                    new SelectableRowLabel(m_window, tableRow->first, tableRow->second, m_content);
            }
            else
            {
                row.label = new QLabel(m_content);
                row.label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            }
            row.label->setObjectName(ToQt(field.name));
            if (field.name == kColourLabel)
            {
                auto* line = new QHBoxLayout();
                row.swatch = new QLabel(m_content);
                row.swatch->setObjectName(ToQt(field.name) + QStringLiteral(" colour"));
                row.swatch->setFixedSize(12, 12);
                line->addWidget(row.swatch);
                line->addWidget(row.label, 1);
                form->addRow(ToQt(field.name), line);
            }
            else
            {
                form->addRow(ToQt(field.name), row.label);
            }
        }
        else
        {
            row.edit = new QLineEdit(m_content);
            row.edit->setObjectName(ToQt(field.name));
            if (field.kind == WindowState::FieldKind::Secret)
            {
                row.edit->setEchoMode(QLineEdit::Password);
            }
            const std::string name = field.name;
            const std::weak_ptr<HeadlessWindow> weak = m_window;
            QObject::connect(row.edit, &QLineEdit::textEdited, this,
                             [weak, name](const QString& text)
                             {
                                 if (const auto edited = weak.lock())
                                 {
                                     edited->EditTextField(name, FromQt(text));
                                 }
                             });
            form->addRow(ToQt(field.name), row.edit);
        }
        m_fields.emplace(field.name, row);
    }
    for (std::size_t i = 0; i < state.viewLines.size(); ++i)
    {
        auto* line = new QLabel(m_content);
        form->addRow(line);
        m_viewLines.push_back(line);
    }

    if (!state.pressableTexts.empty())
    {
        auto* tools = new QHBoxLayout();
        for (const std::string& text : state.pressableTexts)
        {
            auto* tool = new QToolButton(m_content);
            tool->setText(ToQt(text));
            tool->setObjectName(ToQt(text));
            const std::weak_ptr<HeadlessWindow> weak = m_window;
            QObject::connect(tool, &QToolButton::clicked, this,
                             [weak, text]
                             {
                                 if (const auto pressed = weak.lock())
                                 {
                                     pressed->GetContentView()->PressText(text);
                                 }
                             });
            tools->addWidget(tool);
        }
        tools->addStretch(1);
        column->addLayout(tools);
    }

    if (!state.buttons.empty())
    {
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        for (const auto& button : state.buttons)
        {
            auto* push = new QPushButton(ToQt(button.title), m_content);
            push->setObjectName(ToQt(button.title));
            push->setAutoDefault(false);
            push->setDefault(button.keyEquivalent == "\r");
            const std::string title = button.title;
            const std::weak_ptr<HeadlessWindow> weak = m_window;
            QObject::connect(push, &QPushButton::clicked, this,
                             [weak, title]
                             {
                                 if (const auto pressed = weak.lock())
                                 {
                                     pressed->Press(title);
                                 }
                             });
            row->addWidget(push);
            m_buttons.emplace(button.title, push);
            AddShortcut(button.keyEquivalent);
        }
        column->addLayout(row);
    }
}

void QtWindowWidget::AddShortcut(const std::string& keyEquivalent)
{
    const std::weak_ptr<HeadlessWindow> weak = m_window;
    for (const QKeySequence& keys : KeysOf(keyEquivalent))
    {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this,
                         [weak, keyEquivalent]
                         {
                             if (const auto pressed = weak.lock())
                             {
                                 pressed->PressKey(keyEquivalent);
                             }
                         });
    }
}

void QtWindowWidget::UpdateValues(const WindowState& state)
{
    if (m_picture)
    {
        m_picture->SetViewSize(QSize(static_cast<int>(state.pictureViewWidth),
                                     static_cast<int>(state.pictureViewHeight)));
    }
    for (const auto& field : state.fields)
    {
        const auto found = m_fields.find(field.name);
        if (found == m_fields.end())
        {
            continue;
        }
        FieldRow& row = found->second;
        const QString value = ToQt(field.value);
        if (row.label && row.label->text() != value)
        {
            row.label->setText(value);
        }
        if (row.swatch)
        {
            const QColor colour = QColor::isValidColor(value) ? QColor(value) : QColor();
            row.swatch->setStyleSheet(colour.isValid() ? QStringLiteral("background: %1; "
                                                                        "border-radius: 6px;")
                                                             .arg(colour.name())
                                                       : QString());
        }
        // A secret's model value only says whether it holds text: the field
        // keeps what the user typed and is only emptied with the model.
        if (row.edit && row.kind == WindowState::FieldKind::Secret)
        {
            if (field.value.empty() && !row.edit->text().isEmpty())
            {
                row.edit->clear();
            }
        }
        else if (row.edit && row.edit->text() != value)
        {
            row.edit->setText(value);
        }
    }
    for (std::size_t i = 0; i < m_viewLines.size() && i < state.viewLines.size(); ++i)
    {
        const QString line =
            ToQt(state.viewLines[i].first) + QStringLiteral(": ") + ToQt(state.viewLines[i].second);
        if (m_viewLines[i]->text() != line)
        {
            m_viewLines[i]->setText(line);
        }
    }
    for (const auto& button : state.buttons)
    {
        const auto found = m_buttons.find(button.title);
        if (found != m_buttons.end())
        {
            found->second->setEnabled(button.enabled);
        }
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
