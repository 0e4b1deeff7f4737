#include "platform/application/qt/window/QtWindowReport.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QThread>
#include <QWidget>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtPictureWidget.h"
#include "platform/application/qt/window/QtScreenRoom.h"
#include "platform/application/qt/window/QtWindowView.h"
#include "platform/application/qt/window/QtWindowWidget.h"
#include "platform/application/windows/NamedColours.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "platform/files/FileAccess.h"

namespace klplatform
{
namespace
{

// The colours of the main window's status light in its three connection
// states; the report counts each one's pixels in the picture.
const char* const kStatusColours[] = {"KLColorStausOKColor", "KLColorStausTryColor",
                                      "KLColorStausFailedColor"};
// How far a pixel may lie from a status colour per channel and still count
// as it: the light's edge is smoothed against its background.
constexpr int kColourTolerance = 6;
// A table lists at most this many rows in the report: enough for every
// text a window of the gallery shows.
constexpr int kReportedRows = 100;

QString Plain(const QString& text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A mnemonic's "&" is no part of the text a person reads.
QString WithoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

void AddText(QJsonArray& texts, const QString& text)
{
    if (!text.trimmed().isEmpty())
    {
        texts.append(text);
    }
}

// Every text the widget itself shows (not its children's).
QJsonArray VisibleTexts(QWidget* widget)
{
    QJsonArray texts;
    if (auto* label = qobject_cast<QLabel*>(widget))
    {
        AddText(texts, Plain(label->text()));
    }
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    {
        AddText(texts, WithoutMnemonic(button->text()));
    }
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
    {
        if (edit->echoMode() == QLineEdit::Normal)
        {
            AddText(texts, edit->text());
        }
        if (edit->text().isEmpty())
        {
            AddText(texts, edit->placeholderText());
        }
    }
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
    {
        AddText(texts, combo->currentText());
    }
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
    {
        AddText(texts, group->title());
    }
    else if (auto* tabs = qobject_cast<QTabBar*>(widget))
    {
        for (int i = 0; i < tabs->count(); ++i)
        {
            AddText(texts, WithoutMnemonic(tabs->tabText(i)));
        }
    }
    else if (auto* progress = qobject_cast<QProgressBar*>(widget))
    {
        if (progress->isTextVisible())
        {
            AddText(texts, progress->text());
        }
    }
    else if (auto* bar = qobject_cast<QMenuBar*>(widget))
    {
        for (QAction* action : bar->actions())
        {
            AddText(texts, WithoutMnemonic(action->text()));
        }
    }
    else if (auto* list = qobject_cast<QAbstractItemView*>(widget))
    {
        const QAbstractItemModel* model = list->model();
        if (model)
        {
            for (int column = 0; column < model->columnCount(); ++column)
            {
                AddText(texts, model->headerData(column, Qt::Horizontal).toString());
            }
            for (int row = 0; row < std::min(model->rowCount(), kReportedRows); ++row)
            {
                for (int column = 0; column < model->columnCount(); ++column)
                {
                    AddText(texts, model->index(row, column).data().toString());
                }
            }
        }
    }
    return texts;
}

// "none", "empty" (null, no pixels or every pixel clear) or "shown".
QString PictureState(const QPixmap& pixmap)
{
    if (pixmap.isNull())
    {
        return QStringLiteral("none");
    }
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
    {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
        {
            if (qAlpha(row[x]) != 0)
            {
                return QStringLiteral("shown");
            }
        }
    }
    return QStringLiteral("empty");
}

// The widest line of a label's plain text against the room it has; only a
// label that does not wrap must fit.
void AddLabelFit(QJsonObject& entry, QLabel* label)
{
    const QString text = Plain(label->text());
    if (text.isEmpty() || label->wordWrap())
    {
        return;
    }
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
    {
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    }
    const int room =
        label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent());
    entry[QStringLiteral("textWidth")] = widest;
    entry[QStringLiteral("textRoom")] = room;
}

// A menu bar's titles where they lie in the bar, each with the entries
// that the keyboard walks in its menu (no separators, no disabled ones).
QJsonArray MenuBarEntries(QMenuBar* bar)
{
    QJsonArray menus;
    for (QAction* action : bar->actions())
    {
        const QRect at = bar->actionGeometry(action);
        QJsonObject menu;
        menu[QStringLiteral("title")] = WithoutMnemonic(action->text());
        menu[QStringLiteral("x")] = at.x();
        menu[QStringLiteral("y")] = at.y();
        menu[QStringLiteral("width")] = at.width();
        menu[QStringLiteral("height")] = at.height();
        QJsonArray entries;
        QJsonArray disabled;
        if (QMenu* opened = action->menu())
        {
            for (QAction* entry : opened->actions())
            {
                if (entry->isSeparator() || !entry->isVisible())
                {
                    continue;
                }
                if (entry->isEnabled())
                {
                    entries.append(WithoutMnemonic(entry->text()));
                    continue;
                }
                QJsonObject shown;
                shown[QStringLiteral("title")] = WithoutMnemonic(entry->text());
                shown[QStringLiteral("toolTip")] =
                    entry->toolTip() == entry->text() ? QString() : entry->toolTip();
                disabled.append(shown);
            }
        }
        menu[QStringLiteral("entries")] = entries;
        menu[QStringLiteral("disabled")] = disabled;
        menus.append(menu);
    }
    return menus;
}

// Where each reported row of a table or list lies in the window (its first
// column) with the row's texts, so that a test can click a row as a person
// would; a row scrolled out of sight is left out.
QJsonArray ItemRows(QAbstractItemView* list, QWidget* window)
{
    QJsonArray rows;
    const QAbstractItemModel* model = list->model();
    if (!model)
    {
        return rows;
    }
    const QRect seen = list->viewport()->rect();
    for (int row = 0; row < std::min(model->rowCount(), kReportedRows); ++row)
    {
        const QRect cell = list->visualRect(model->index(row, 0));
        if (!cell.isValid() || !seen.intersects(cell))
        {
            continue;
        }
        const QPoint at = list->viewport()->mapTo(window, cell.topLeft());
        QJsonObject entry;
        entry[QStringLiteral("x")] = at.x();
        entry[QStringLiteral("y")] = at.y();
        entry[QStringLiteral("width")] = cell.width();
        entry[QStringLiteral("height")] = cell.height();
        QJsonArray texts;
        for (int column = 0; column < model->columnCount(); ++column)
        {
            texts.append(model->index(row, column).data().toString());
        }
        entry[QStringLiteral("texts")] = texts;
        rows.append(entry);
    }
    return rows;
}

QString NameOf(QWidget* widget)
{
    if (!widget->objectName().isEmpty())
    {
        return widget->objectName();
    }
    const QJsonArray texts = VisibleTexts(widget);
    return QString::fromUtf8(widget->metaObject()->className()) +
           (texts.isEmpty() ? QString() : QStringLiteral(":") + texts.first().toString());
}

bool TakesTab(QWidget* widget, QWidget* window)
{
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && widget->isEnabled() &&
           widget->isVisibleTo(window);
}

QJsonObject DescribeWidget(QWidget* widget, QWidget* window)
{
    QJsonObject entry;
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    entry[QStringLiteral("class")] = QString::fromUtf8(widget->metaObject()->className());
    entry[QStringLiteral("name")] = widget->objectName();
    entry[QStringLiteral("x")] = at.x();
    entry[QStringLiteral("y")] = at.y();
    entry[QStringLiteral("width")] = widget->width();
    entry[QStringLiteral("height")] = widget->height();
    entry[QStringLiteral("texts")] = VisibleTexts(widget);
    entry[QStringLiteral("tabFocus")] = TakesTab(widget, window);
    if (auto* label = qobject_cast<QLabel*>(widget))
    {
        entry[QStringLiteral("pixmap")] = PictureState(label->pixmap());
        entry[QStringLiteral("wraps")] = label->wordWrap();
        // A value a person may copy (an ID, a password) rather than a
        // state the window reads out.
        entry[QStringLiteral("selectable")] =
            (label->textInteractionFlags() & Qt::TextSelectableByMouse) != 0;
        AddLabelFit(entry, label);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
    {
        entry[QStringLiteral("icon")] =
            button->icon().isNull() ? QStringLiteral("none")
                                    : PictureState(button->icon().pixmap(button->iconSize()));
    }
    if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget))
    {
        entry[QStringLiteral("enabled")] = widget->isEnabled();
    }
    if (auto* push = qobject_cast<QPushButton*>(widget))
    {
        entry[QStringLiteral("default")] = push->isDefault();
    }
    if (auto* progress = qobject_cast<QProgressBar*>(widget))
    {
        // The share shown, 0 to 1; -1 for a busy bar.
        const int range = progress->maximum() - progress->minimum();
        entry[QStringLiteral("share")] =
            range <= 0 ? -1.0
                       : static_cast<double>(progress->value() - progress->minimum()) / range;
    }
    if (!widget->toolTip().isEmpty())
    {
        entry[QStringLiteral("toolTip")] = widget->toolTip();
    }
    if (auto* bar = qobject_cast<QMenuBar*>(widget))
    {
        entry[QStringLiteral("menus")] = MenuBarEntries(bar);
    }
    if (auto* list = qobject_cast<QAbstractItemView*>(widget))
    {
        entry[QStringLiteral("rows")] = ItemRows(list, window);
    }
    return entry;
}

// Whether the window's own content shows a scroll bar (its size is less
// than what it holds); a remote screen's picture may scroll, as its Scaled
// mode says, and is left out.
bool ContentScrolls(QWidget* window)
{
    for (QScrollArea* area :
         window->findChildren<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly))
    {
        if (area->widget() && dynamic_cast<QtPictureWidget*>(area->widget()))
        {
            continue;
        }
        if (area->horizontalScrollBar()->isVisible() || area->verticalScrollBar()->isVisible())
        {
            return true;
        }
    }
    return false;
}

// The focus chain as Tab walks it from the window, each widget once.
QJsonArray TabOrder(QWidget* window)
{
    QJsonArray order;
    std::set<QWidget*> seen;
    for (QWidget* widget = window->nextInFocusChain(); widget && widget != window;
         widget = widget->nextInFocusChain())
    {
        if (!seen.insert(widget).second)
        {
            break;
        }
        if (TakesTab(widget, window))
        {
            order.append(NameOf(widget));
        }
    }
    return order;
}

// What the model says of the window, read from its view tree.
struct ModelFacts
{
    std::set<std::string> names;
    // Every text the model means a person to read.
    std::set<std::string> shownTexts;
    std::map<std::uint64_t, const ViewDescription*> byID;
    std::vector<const ViewDescription*> inOrder;
    QJsonArray images;
    QString defaultButton;
    QString cancelButton;
    // The controls shown disabled that do not say why, by name or text.
    QJsonArray disabledWithoutReason;
};

bool IsControl(ViewKind kind)
{
    switch (kind)
    {
        case ViewKind::Button:
        case ViewKind::ImageButton:
        case ViewKind::CheckBox:
        case ViewKind::PopUp:
            return true;
        default:
            return false;
    }
}

void Collect(const ViewDescription& view, ModelFacts& facts)
{
    if (view.hidden)
    {
        return;
    }
    if (!view.name.empty())
    {
        facts.names.insert(view.name);
    }
    for (const std::string* text : {&view.text, &view.label, &view.placeholder, &view.toolTip})
    {
        facts.shownTexts.insert(*text);
    }
    for (const ViewItem& item : view.items)
    {
        facts.shownTexts.insert(item.title);
        facts.shownTexts.insert(item.toolTip);
        facts.shownTexts.insert(item.menu.begin(), item.menu.end());
    }
    for (const TableColumn& column : view.columns)
    {
        facts.shownTexts.insert(column.title);
    }
    for (const TableRow& row : view.rows)
    {
        facts.shownTexts.insert(row.cells.begin(), row.cells.end());
    }
    if ((view.kind == ViewKind::Image || view.kind == ViewKind::ImageButton) &&
        !view.picture.normal.empty())
    {
        QJsonObject image;
        image[QStringLiteral("name")] = QString::fromStdString(view.name);
        image[QStringLiteral("picture")] = QString::fromStdString(view.picture.normal);
        facts.images.append(image);
    }
    if (IsControl(view.kind) && !view.enabled && !view.disabledWithReason)
    {
        facts.disabledWithoutReason.append(
            QString::fromStdString(view.text.empty() ? view.name : view.text));
    }
    if (view.kind == ViewKind::Button || view.kind == ViewKind::ImageButton)
    {
        if (view.isDefault || view.keyEquivalent == "\r")
        {
            facts.defaultButton = QString::fromStdString(view.text);
        }
        if (view.isCancel || view.keyEquivalent == "\x1b")
        {
            facts.cancelButton = QString::fromStdString(view.text);
        }
    }
    if (view.id != 0)
    {
        facts.byID[view.id] = &view;
        facts.inOrder.push_back(&view);
    }
    for (const ViewDescription& child : view.children)
    {
        Collect(child, facts);
    }
}

QString ViewName(const ViewDescription& view)
{
    return view.name.empty() ? QStringLiteral("#%1").arg(view.id)
                             : QString::fromStdString(view.name);
}

// The model's key-view loop from its first view that has a next one, each
// view once.
QJsonArray KeyViewLoop(const ModelFacts& facts)
{
    QJsonArray loop;
    const ViewDescription* view = nullptr;
    for (const ViewDescription* candidate : facts.inOrder)
    {
        if (candidate->nextKeyView != 0)
        {
            view = candidate;
            break;
        }
    }
    std::set<std::uint64_t> seen;
    while (view && seen.insert(view->id).second)
    {
        loop.append(ViewName(*view));
        const auto next = facts.byID.find(view->nextKeyView);
        view = next == facts.byID.end() ? nullptr : next->second;
    }
    return loop;
}

// The menu entries shown disabled that do not say why, as "Menu > Entry".
void CollectSilentEntries(const std::string& path, const std::vector<WindowMenuEntry>& entries,
                          QJsonArray& found)
{
    for (const WindowMenuEntry& entry : entries)
    {
        const std::string at = path + " > " + entry.title;
        // A separator ("-") is no entry to choose.
        if (!entry.enabled && entry.title != "-" && entry.unavailable.empty() &&
            entry.disabledReason.empty())
        {
            found.append(QString::fromStdString(at));
        }
        CollectSilentEntries(at, entry.submenu, found);
    }
}

QJsonObject DescribeModel(const WindowState& state)
{
    ModelFacts facts;
    Collect(state.content, facts);
    facts.shownTexts.insert(state.title);
    for (const WindowMenu& menu : state.menus)
    {
        facts.shownTexts.insert(menu.title);
    }
    // A view's name is the model's key; one that the model also shows as
    // its text is no key that leaked.
    QJsonArray keys;
    for (const std::string& name : facts.names)
    {
        if (facts.shownTexts.count(name) == 0)
        {
            keys.append(QString::fromStdString(name));
        }
    }
    QJsonObject model;
    model[QStringLiteral("keys")] = keys;
    model[QStringLiteral("keyViewLoop")] = KeyViewLoop(facts);
    model[QStringLiteral("images")] = facts.images;
    model[QStringLiteral("defaultButton")] = facts.defaultButton;
    model[QStringLiteral("cancelButton")] = facts.cancelButton;
    for (const WindowMenu& menu : state.menus)
    {
        CollectSilentEntries(menu.title, menu.entries, facts.disabledWithoutReason);
    }
    model[QStringLiteral("disabledWithoutReason")] = facts.disabledWithoutReason;
    return model;
}

QJsonObject DescribeCatalogue()
{
    QJsonArray pictures;
    for (const std::string& name : CataloguePictureNames())
    {
        pictures.append(QString::fromStdString(name));
    }
    QJsonArray colours;
    for (const std::string& name : NamedColourNames())
    {
        colours.append(QString::fromStdString(name));
    }
    QJsonObject catalogue;
    catalogue[QStringLiteral("pictures")] = pictures;
    catalogue[QStringLiteral("colours")] = colours;
    return catalogue;
}

bool Near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= kColourTolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= kColourTolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= kColourTolerance;
}

// How many pixels of the picture show each status colour. A report is made
// for every snapshot, of pictures of up to millions of pixels that are mostly
// runs of one colour: the pixels are walked once for all colours, and each
// colour is compared once a run.
QJsonObject StatusColourPixels(const QImage& picture)
{
    constexpr std::size_t kColours = std::size(kStatusColours);
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    std::array<QColor, kColours> colours;
    for (std::size_t index = 0; index < kColours; ++index)
    {
        colours[index] = CatalogueColour(kStatusColours[index]);
    }
    const auto nearColours = [&colours](QRgb pixel)
    {
        std::array<bool, kColours> near{};
        for (std::size_t index = 0; index < kColours; ++index)
        {
            near[index] = Near(pixel, colours[index]);
        }
        return near;
    };
    // The pixels are counted by runs of one value, each added as the run ends.
    std::array<int, kColours> counts{};
    QRgb runValue = 0;
    std::array<bool, kColours> runNear = nearColours(runValue);
    int runLength = 0;
    const auto endRun = [&]()
    {
        for (std::size_t index = 0; index < kColours; ++index)
        {
            counts[index] += runNear[index] ? runLength : 0;
        }
        runLength = 0;
    };
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y)
    {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
        {
            if (row[x] != runValue)
            {
                endRun();
                runValue = row[x];
                runNear = nearColours(runValue);
            }
            ++runLength;
        }
    }
    endRun();
    QJsonObject report;
    for (std::size_t index = 0; index < kColours; ++index)
    {
        QJsonObject entry;
        entry[QStringLiteral("colour")] = colours[index].name();
        entry[QStringLiteral("pixels")] = counts[index];
        report[QString::fromUtf8(kStatusColours[index])] = entry;
    }
    return report;
}

}  // namespace

// The report's fields: the window's "title", "number", "width",
// "height", whether it is "fullScreen", whether the program places it itself
// ("placedByProgram"), the "screen" room it has ("width", "height"), whether
// its content "scrolls"; "widgets", every visible
// widget of the window in tree order
// ("class", "name", "x", "y", "width", "height" in the window's pixels,
// "parent", the index of the nearest widget of the list it lies in,
// "texts" it shows, "tabFocus", and for labels "pixmap" ("none", "empty",
// "shown"), "wraps", "selectable", "textWidth" against "textRoom"; for buttons "icon",
// for buttons and pop-ups "enabled", for push buttons "default", for a bar or meter the "share"
// it shows, "toolTip" where there is one, for a menu bar its "menus": "title", where it lies, its
// "entries" and the "disabled" ones with their "toolTip"); "tabOrder", the widgets Tab reaches
// from the window, by name; "model", the model's view "keys" that must not
// show, its "keyViewLoop", its "images", its "defaultButton" and
// "cancelButton"; "catalogue", its "pictures" and "colours" by name;
// "statusColours", the pixels of each status light colour in the picture.
QByteArray DescribeWidgetTree(QWidget* widget, const QImage& picture, const WindowState& state)
{
    QJsonArray widgets;
    widgets.append(DescribeWidget(widget, widget));
    std::map<const QWidget*, int> reported{{widget, 0}};
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    for (QWidget* child : children)
    {
        if (child->isVisibleTo(widget) && child->window() == widget)
        {
            QJsonObject entry = DescribeWidget(child, widget);
            // The nearest reported widget it lies in: a part of it (an
            // editable pop-up's field) is no overlap.
            for (const QWidget* parent = child->parentWidget(); parent;
                 parent = parent->parentWidget())
            {
                if (const auto found = reported.find(parent); found != reported.end())
                {
                    entry[QStringLiteral("parent")] = found->second;
                    break;
                }
            }
            reported[child] = static_cast<int>(widgets.size());
            widgets.append(entry);
        }
    }
    QJsonObject report;
    report[QStringLiteral("title")] = QString::fromStdString(state.title);
    report[QStringLiteral("number")] = static_cast<double>(state.number);
    report[QStringLiteral("width")] = widget->width();
    report[QStringLiteral("height")] = widget->height();
    report[QStringLiteral("fullScreen")] = widget->isFullScreen();
    // A window the program places itself (a control panel at the screen's
    // edge) is arranged for the room its screen has, title bar excluded.
    report[QStringLiteral("placedByProgram")] = state.shownAtFrame && !state.remembersPlace;
    if (widget->screen())
    {
        const QSize room = WindowScreenRoom(*widget);
        report[QStringLiteral("screen")] = QJsonObject{{QStringLiteral("width"), room.width()},
                                                       {QStringLiteral("height"), room.height()}};
    }
    report[QStringLiteral("scrolls")] = ContentScrolls(widget);
    report[QStringLiteral("windowTitle")] = widget->windowTitle();
    report[QStringLiteral("widgets")] = widgets;
    report[QStringLiteral("tabOrder")] = TabOrder(widget);
    report[QStringLiteral("model")] = DescribeModel(state);
    report[QStringLiteral("catalogue")] = DescribeCatalogue();
    report[QStringLiteral("statusColours")] = StatusColourPixels(picture);
    return QJsonDocument(report).toJson(QJsonDocument::Indented);
}

}  // namespace klplatform
