// The kinds that show or take text: a record's row, a text, a picture and
// the text fields.
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"

namespace klplatform
{
namespace
{

// The record's row that names the status colour shows it as a dot.
constexpr const char* kColourRow = "Indicator";

// A row of a table ("<table> <n>"): a click selects it, alone or, with the
// control key, besides the rows selected before; a double-click opens it.
class QtSelectableRowLabel final : public QLabel
{
public:
    QtSelectableRowLabel(std::weak_ptr<HeadlessWindow> window, std::string table, std::string row)
        : m_window(std::move(window)), m_table(std::move(table)), m_row(std::move(row))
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

// A label of one line that shows as much of its text as its room allows,
// the middle left out behind an ellipsis, and the whole text in its tool
// tip while it is shortened: it asks for its text's width but makes do
// with an ellipsis' room, so that a narrow row keeps its buttons in view.
class QtElidingLabel final : public QLabel
{
public:
    void SetWholeText(const QString& text)
    {
        if (text != m_whole)
        {
            m_whole = text;
            updateGeometry();
            ShowFitted();
        }
    }

    QSize sizeHint() const override
    {
        const QSize hint = QLabel::sizeHint();
        return {fontMetrics().horizontalAdvance(m_whole) + 2 * margin(), hint.height()};
    }
    QSize minimumSizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3,
                QLabel::minimumSizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        ShowFitted();
    }

private:
    void ShowFitted()
    {
        const int room = contentsRect().width() - 2 * margin();
        const QString shown = fontMetrics().elidedText(m_whole, Qt::ElideMiddle, room);
        if (shown != text())
        {
            setText(shown);
        }
        setToolTip(shown == m_whole ? QString() : m_whole);
    }

    QString m_whole;
};

// The table and row number of a row's name ("Remote 2"); none for another
// name.
std::optional<std::pair<std::string, std::string>> TableRowOfName(const std::string& name)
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

// A line edit's text follows the model's only where it differs: the echo
// of the user's own edit leaves text and cursor alone. A secret shows only
// what was typed here; the model's mask ("****") never becomes its text,
// and an emptied secret empties it.
void ShowFieldText(QLineEdit* edit, const ViewDescription& description)
{
    if (description.secret || description.kind == ViewKind::SecureField)
    {
        if (description.text.empty() && !edit->text().isEmpty())
        {
            edit->clear();
        }
        return;
    }
    const QString text = ToQt(description.text);
    if (edit->text() != text)
    {
        edit->setText(text);
    }
}

// Sends every edit the user makes to `send`.
template <typename Send>
QLineEdit* MakeLineEdit(const ViewDescription& description, Send send)
{
    auto* edit = new QLineEdit();
    if (description.secret || description.kind == ViewKind::SecureField)
    {
        edit->setEchoMode(QLineEdit::Password);
    }
    if (description.commitsOnReturn)
    {
        QObject::connect(edit, &QLineEdit::returnPressed, edit,
                         [send, edit] { send(FromQt(edit->text())); });
    }
    else
    {
        QObject::connect(edit, &QLineEdit::textEdited, edit,
                         [send](const QString& text) { send(FromQt(text)); });
    }
    return edit;
}

void ShowSwatch(QLabel* swatch, const std::string& value)
{
    const QString name = ToQt(value);
    const QColor colour = QColor::isValidColor(name) ? QColor(name) : QColor();
    swatch->setStyleSheet(
        colour.isValid() ? QStringLiteral("background: %1; border-radius: 6px;").arg(colour.name())
                         : QString());
}

QWidget* MakeRow(const ViewDescription& description, QtViewContext& context)
{
    auto* row = new QWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    // The row's name is its label, shown on purpose.
    auto* name =
        new QLabel(ToQt(description.label.empty() ? description.name : description.label), row);
    name->setObjectName(QString::fromLatin1(kRowNameViewName));
    line->addWidget(name);
    // The value widget carries the row's name for lookups; the row itself
    // is known by it only through its value.
    const QString key = ToQt(description.name);
    if (description.editable)
    {
        const std::string field = description.name;
        const std::weak_ptr<HeadlessWindow> weak = context.WeakWindow();
        QLineEdit* edit = MakeLineEdit(description,
                                       [weak, field](const std::string& text)
                                       {
                                           if (const auto window = weak.lock())
                                           {
                                               window->EditTextField(field, text);
                                           }
                                       });
        edit->setParent(row);
        edit->setObjectName(key);
        line->addWidget(edit, 1);
        row->setFocusProxy(edit);
        return row;
    }
    const auto tableRow = context.takesSelection ? TableRowOfName(description.name) : std::nullopt;
    QLabel* value = nullptr;
    if (tableRow)
    {
        value = new QtSelectableRowLabel(context.WeakWindow(), tableRow->first, tableRow->second);
    }
    else
    {
        value = new QLabel();
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    value->setParent(row);
    value->setObjectName(key);
    if (description.name == kColourRow)
    {
        auto* swatch = new QLabel(row);
        swatch->setObjectName(key + QStringLiteral(" colour"));
        swatch->setFixedSize(12, 12);
        line->addWidget(swatch);
    }
    line->addWidget(value, 1);
    return row;
}

void UpdateRow(QWidget* row, const ViewDescription& description)
{
    const QString key = ToQt(description.name);
    if (auto* edit = row->findChild<QLineEdit*>(key, Qt::FindDirectChildrenOnly))
    {
        ShowFieldText(edit, description);
        return;
    }
    if (auto* value = row->findChild<QLabel*>(key, Qt::FindDirectChildrenOnly))
    {
        const QString text = ToQt(description.text);
        if (value->text() != text)
        {
            value->setText(text);
        }
    }
    if (auto* swatch =
            row->findChild<QLabel*>(key + QStringLiteral(" colour"), Qt::FindDirectChildrenOnly))
    {
        ShowSwatch(swatch, description.text);
    }
}

QFont FontOf(TextStyle style, const QFont& base)
{
    QFont font = base;
    const qreal size = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    switch (style)
    {
        case TextStyle::Body:
            break;
        case TextStyle::Title:
            font.setBold(true);
            font.setPointSizeF(size * 1.4);
            break;
        case TextStyle::Headline:
            font.setBold(true);
            font.setPointSizeF(size * 1.15);
            break;
        case TextStyle::Caption:
            font.setPointSizeF(size * 0.85);
            break;
        case TextStyle::LargeID:
            // Digits of one width, so that the groups of the ID line up.
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setBold(true);
            font.setPointSizeF(size * 2.0);
            break;
    }
    return font;
}

void UpdateText(QWidget* widget, const ViewDescription& description)
{
    auto* label = static_cast<QLabel*>(widget);
    // A text that is there only to say why its part cannot be used yet (an
    // unavailable one without text of its own) shows that reason.
    const bool onlyTheReason =
        description.text.empty() && !description.enabled && !description.toolTip.empty();
    const QString text = ToQt(onlyTheReason ? description.toolTip : description.text);
    if (auto* eliding = dynamic_cast<QtElidingLabel*>(label))
    {
        eliding->SetWholeText(text);
    }
    else if (label->text() != text)
    {
        label->setText(text);
    }
    label->setFont(FontOf(description.style, QFont()));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText,
                     onlyTheReason ? QPalette().color(QPalette::Disabled, QPalette::WindowText)
                     : description.textColour.empty() ? QPalette().color(QPalette::WindowText)
                                                      : CatalogueColour(description.textColour));
    label->setPalette(colours);
    // A text of several lines starts at the top of its place.
    Qt::Alignment alignment = TextAlignment(description.alignment);
    if (description.wraps)
    {
        alignment = (alignment & ~Qt::AlignVCenter) | Qt::AlignTop;
    }
    label->setAlignment(alignment);
    // Qt lays the label out anew for every wrap it is given, also an
    // unchanged one.
    if (label->wordWrap() != description.wraps)
    {
        label->setWordWrap(description.wraps);
    }
    const Qt::TextInteractionFlags interaction =
        description.selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    if (label->textInteractionFlags() != interaction)
    {
        label->setTextInteractionFlags(interaction);
    }
}

// The picture is drawn again only when its name or size changed.
void UpdateImage(QWidget* widget, const ViewDescription& description)
{
    auto* label = static_cast<QLabel*>(widget);
    // A stretched picture follows the size the window gets on the desktop,
    // which the model does not hear of.
    label->setScaledContents(description.stretches);
    const QString shown = ToQt(description.picture.normal) + QLatin1Char('@') +
                          QString::number(description.pictureWidth) + QLatin1Char('x') +
                          QString::number(description.pictureHeight);
    if (label->property("shownPicture").toString() == shown)
    {
        return;
    }
    label->setProperty("shownPicture", shown);
    if (description.picture.normal.empty())
    {
        label->clear();
        return;
    }
    label->setPixmap(CataloguePicture(
        description.picture.normal, PointSize(description.pictureWidth, description.pictureHeight),
        label->devicePixelRatioF()));
}

}  // namespace

QtViewKind RowKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) { return MakeRow(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateRow(widget, description); }};
}

QtViewKind TextKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext&) -> QWidget*
            { return description.elides ? new QtElidingLabel() : new QLabel(); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateText(widget, description); }};
}

QtViewKind ImageKind()
{
    return {[](const ViewDescription&, const std::vector<QWidget*>&, QtViewContext&) -> QWidget*
            {
                auto* label = new QLabel();
                label->setAlignment(Qt::AlignCenter);
                return label;
            },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateImage(widget, description); }};
}

// A field of several lines: every edit goes to `send`; the model's text
// replaces the shown one only where it differs (the echo of an edit leaves
// the cursor alone).
template <typename Send>
QPlainTextEdit* MakeTextArea(Send send)
{
    auto* area = new QPlainTextEdit();
    area->setMinimumHeight(120);
    QObject::connect(area, &QPlainTextEdit::textChanged, area,
                     [send, area]
                     {
                         if (!area->property("klShowing").toBool())
                         {
                             send(FromQt(area->toPlainText()));
                         }
                     });
    return area;
}

void ShowAreaText(QPlainTextEdit* area, const ViewDescription& description)
{
    const QString text = ToQt(description.text);
    if (area->toPlainText() != text)
    {
        area->setProperty("klShowing", true);
        area->setPlainText(text);
        area->setProperty("klShowing", false);
    }
    const QString placeholder = ToQt(description.label);
    if (area->placeholderText() != placeholder)
    {
        area->setPlaceholderText(placeholder);
    }
}

QtViewKind FieldKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) -> QWidget*
            {
                const std::uint64_t id = description.id;
                const auto send = [&context, id](const std::string& text)
                {
                    ViewAction action;
                    action.kind = ViewAction::Kind::Edit;
                    action.text = text;
                    context.Act(id, action);
                };
                if (description.wraps)
                {
                    return MakeTextArea(send);
                }
                return MakeLineEdit(description, send);
            },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            {
                if (auto* area = qobject_cast<QPlainTextEdit*>(widget))
                {
                    ShowAreaText(area, description);
                    return;
                }
                auto* edit = static_cast<QLineEdit*>(widget);
                ShowFieldText(edit, description);
                // A field without a placeholder shows its label there: what
                // it asks for.
                const QString placeholder = ToQt(
                    description.placeholder.empty() ? description.label : description.placeholder);
                if (edit->placeholderText() != placeholder)
                {
                    edit->setPlaceholderText(placeholder);
                }
            }};
}

}  // namespace klplatform
