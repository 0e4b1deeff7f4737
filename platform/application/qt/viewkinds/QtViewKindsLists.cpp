// The kinds that show many things at once: the toolbar, the table, the
// progress bar and the live picture.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtPictureWidget.h"
#include "platform/application/qt/viewkinds/QtProgressBar.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"
#include "platform/application/qt/window/QtWindowWidget.h"

namespace klplatform
{
namespace
{

// The row keys are kept on the items, for the selection and opening.
constexpr int kKeyRole = Qt::UserRole + 1;
constexpr int kPictureRole = Qt::UserRole + 2;

// A toolbar's items: a segmented group's segments are its tool buttons
// (icons with their labels below), a text is a label and a container a
// space, which takes what is left when it is flexible.
QWidget* MakeToolbar(const ViewDescription& description, const std::vector<QWidget*>& children)
{
    auto* toolbar = new QToolBar();
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        QWidget* item = children[i];
        if (!item)
        {
            continue;
        }
        const ViewDescription& child = description.children[i];
        if (child.kind == ViewKind::Container)
        {
            item->setSizePolicy(child.flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                                QSizePolicy::Preferred);
            if (!child.flexible)
            {
                item->setFixedWidth(child.frame ? static_cast<int>(child.frame->width) : 8);
            }
        }
        for (QToolButton* button : item->findChildren<QToolButton*>())
        {
            button->setAutoRaise(true);
        }
        toolbar->addWidget(item);
    }
    return toolbar;
}

// The segments of a group in the toolbar keep their labels under their
// pictures (a segment's update sets its own style).
void UpdateToolbar(QWidget* widget)
{
    for (QToolButton* button : widget->findChildren<QToolButton*>())
    {
        if (!button->icon().isNull() && !button->text().isEmpty())
        {
            button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        }
    }
}

// A frame of a row's cell drawing (origin at the row's bottom left) in the
// row's rectangle on the screen (origin top left).
QRectF RowRect(const QRect& row, const WindowFrame& frame)
{
    return QRectF(row.left() + frame.x, row.top() + row.height() - frame.y - frame.height,
                  frame.width, frame.height);
}

void DrawCellPicture(QPainter& painter, const QRect& row, const TableCellPicture& picture,
                     qreal pixelRatio)
{
    const QRectF at = RowRect(row, picture.frame);
    const PicturePixels* pixels = picture.pixels.get();
    if (pixels && pixels->IsWhole())
    {
        // Words 0xAARRGGBB, not premultiplied, are Qt's ARGB32.
        const QImage image(reinterpret_cast<const uchar*>(pixels->argb.data()), pixels->width,
                           pixels->height, pixels->width * 4, QImage::Format_ARGB32);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(at, image);
        painter.restore();
        return;
    }
    if (!picture.name.empty())
    {
        painter.drawPixmap(at.topLeft(),
                           CataloguePicture(picture.name, at.size().toSize(), pixelRatio));
    }
}

// Draws the first column of rows that carry a picture-and-text cell: its
// pictures, the label and the stroked arrow square (the row's fill and
// border are the table's, which spans all columns).
class QtTableCellDelegate final : public QStyledItemDelegate
{
public:
    using CellOf = std::function<const TableCellDrawing*(int row)>;

    QtTableCellDelegate(QObject* parent, CellOf cellOf)
        : QStyledItemDelegate(parent), m_cellOf(std::move(cellOf))
    {
    }

    void SetRowHeight(int height) { m_rowHeight = height; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_rowHeight > 0)
        {
            size.setHeight(m_rowHeight);
        }
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const TableCellDrawing* cell = index.column() == 0 ? m_cellOf(index.row()) : nullptr;
        if (!cell)
        {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The item's own background and selection, without its text.
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

        painter->save();
        const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
        const QRect& row = option.rect;
        for (const TableCellPicture* picture : {&cell->leading, &cell->group, &cell->arrow})
        {
            if (*picture)
            {
                DrawCellPicture(*painter, row, *picture, ratio);
            }
        }
        if (!cell->arrowFrameColour.empty())
        {
            painter->setPen(QPen(CatalogueColour(cell->arrowFrameColour), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(RowRect(row, cell->arrowFrame).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const QRectF label = RowRect(row, cell->labelFrame);
        QColor text = option.palette.color(
            (option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text);
        if (!cell->labelColour.empty())
        {
            text = CatalogueColour(cell->labelColour);
        }
        painter->setPen(text);
        painter->setFont(option.font);
        const QString shown = option.fontMetrics.elidedText(
            ToQt(cell->label), Qt::ElideRight, static_cast<int>(std::floor(label.width())));
        painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
    }

private:
    CellOf m_cellOf;
    int m_rowHeight = 0;
};

class QtTableWidget final : public QTreeWidget
{
public:
    QtTableWidget(const ViewDescription& description, QtViewContext& context)
        : m_context(context), m_id(description.id)
    {
        m_delegate = new QtTableCellDelegate(
            this,
            [this](int row) -> const TableCellDrawing*
            {
                const auto at = static_cast<std::size_t>(row);
                return row >= 0 && at < m_cells.size() && m_cells[at] ? &*m_cells[at] : nullptr;
            });
        setItemDelegate(m_delegate);
        setMouseTracking(true);
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setSortingEnabled(false);
        setColumnCount(static_cast<int>(std::max<std::size_t>(1, description.columns.size())));
        setSelectionMode(description.multipleSelection ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
        header()->setSectionsClickable(true);
        header()->setSortIndicatorShown(true);
        // The arrow keys and Shift-clicks change the selection as in any
        // list, and the model takes the rows chosen then; a plain or
        // Control-click is the clicked row's, alone or besides the others.
        QObject::connect(
            this, &QTreeWidget::itemSelectionChanged, this,
            [this]
            {
                if (!m_pressing || (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0)
                {
                    SendSelection();
                }
            });
        QObject::connect(this, &QTreeWidget::itemClicked, this,
                         [this](QTreeWidgetItem* item, int)
                         {
                             const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
                             if ((keys & Qt::ShiftModifier) == 0)
                             {
                                 Select(item, (keys & Qt::ControlModifier) != 0);
                             }
                         });
        QObject::connect(this, &QTreeWidget::itemDoubleClicked, this,
                         [this](QTreeWidgetItem* item, int)
                         { Send(ViewAction::Kind::Open, item); });
        QObject::connect(header(), &QHeaderView::sectionClicked, this,
                         [this](int column)
                         {
                             ViewAction action;
                             action.kind = ViewAction::Kind::Sort;
                             action.index = column;
                             m_context.Act(m_id, action);
                             // The model sorts; the header shows its order.
                             ShowSortOrder();
                         });
    }

    void Update(const ViewDescription& description)
    {
        const QSignalBlocker blocker(this);
        m_sortColumn = description.sortColumn;
        m_sortAscending = description.sortAscending;
        QStringList titles;
        for (std::size_t i = 0; i < description.columns.size(); ++i)
        {
            const TableColumn& column = description.columns[i];
            titles << ToQt(column.title);
            const int index = static_cast<int>(i);
            headerItem()->setTextAlignment(index, TextAlignment(column.alignment));
        }
        setHeaderLabels(titles);
        std::vector<int> widths;
        for (const TableColumn& column : description.columns)
        {
            widths.push_back(column.width > 0 ? static_cast<int>(std::lround(column.width)) : 0);
        }
        m_columnWidths = std::move(widths);
        header()->setStretchLastSection(description.columns.empty() ||
                                        description.columns.back().width <= 0);
        // Rows at the model's height, below a header of its height, so that
        // they lie where the model's pointer finds them.
        if (description.rowHeight > 0)
        {
            m_delegate->SetRowHeight(static_cast<int>(std::lround(description.rowHeight)));
            header()->setFixedHeight(static_cast<int>(std::lround(description.headerHeight)));
        }
        m_cells.clear();
        for (const TableRow& row : description.rows)
        {
            m_cells.push_back(row.cell);
        }
        while (topLevelItemCount() > static_cast<int>(description.rows.size()))
        {
            delete takeTopLevelItem(topLevelItemCount() - 1);
        }
        while (topLevelItemCount() < static_cast<int>(description.rows.size()))
        {
            addTopLevelItem(new QTreeWidgetItem());
        }
        for (std::size_t r = 0; r < description.rows.size(); ++r)
        {
            UpdateRow(topLevelItem(static_cast<int>(r)), description.rows[r], description);
        }
        ShowSortOrder();
        // The rows change what a column without a width of its own needs.
        FitColumns();
        viewport()->update();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QTreeWidget::resizeEvent(event);
        FitColumns();
    }

    // The fill and frame of a row under the pointer, and a separator line,
    // span the whole row.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override
    {
        const auto at = static_cast<std::size_t>(index.row());
        const TableCellDrawing* cell =
            index.row() >= 0 && at < m_cells.size() && m_cells[at] ? &*m_cells[at] : nullptr;
        const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
        if (cell && !cell->rowFill.empty())
        {
            painter->fillRect(row, CatalogueColour(cell->rowFill));
        }
        QTreeWidget::drawRow(painter, option, index);
        if (!cell)
        {
            return;
        }
        painter->save();
        if (!cell->rowBorder.empty())
        {
            painter->setPen(QPen(CatalogueColour(cell->rowBorder), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        if (!cell->topSeparator.empty())
        {
            painter->fillRect(QRect(row.left(), row.top(), row.width(), 1),
                              CatalogueColour(cell->topSeparator));
        }
        painter->restore();
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressing = true;
        QTreeWidget::mousePressEvent(event);
        m_pressing = false;
    }

    // The pointer over a row tells the model which one, as `move` does.
    void mouseMoveEvent(QMouseEvent* event) override
    {
        QTreeWidget::mouseMoveEvent(event);
        const QTreeWidgetItem* item = itemAt(event->position().toPoint());
        Hover(item ? FromQt(item->data(0, kKeyRole).toString()) : std::string());
    }

    void leaveEvent(QEvent* event) override
    {
        QTreeWidget::leaveEvent(event);
        Hover({});
    }

private:
    void Hover(const std::string& key)
    {
        if (m_cells.empty() || key == m_hovered)
        {
            return;
        }
        m_hovered = key;
        ViewAction action;
        action.kind = ViewAction::Kind::Hover;
        action.text = key;
        m_context.Act(m_id, action);
    }

    void UpdateRow(QTreeWidgetItem* item, const TableRow& row, const ViewDescription& table)
    {
        item->setData(0, kKeyRole, ToQt(row.key));
        for (int c = 0; c < columnCount(); ++c)
        {
            const auto at = static_cast<std::size_t>(c);
            const QString words = at < row.cells.size() ? ToQt(row.cells[at]) : QString();
            // A cell with a picture draws it alone; its words are read
            // under the pointer and by a screen reader.
            const bool drawn =
                c > 0 && at < row.cellPictures.size() && !row.cellPictures[at].empty();
            const QString text = drawn ? QString() : words;
            if (item->text(c) != text)
            {
                item->setText(c, text);
            }
            const QString picture = drawn ? ToQt(row.cellPictures[at]) : QString();
            if (item->data(c, kPictureRole).toString() != picture)
            {
                item->setData(c, kPictureRole, picture);
                item->setIcon(c, picture.isEmpty()
                                     ? QIcon()
                                     : QIcon(CataloguePicture(row.cellPictures[at], QSize(16, 16),
                                                              devicePixelRatioF())));
            }
            item->setToolTip(c, drawn ? words : QString());
            item->setData(c, Qt::AccessibleTextRole, drawn ? QVariant(words) : QVariant());
            if (at < table.columns.size())
            {
                item->setTextAlignment(c, TextAlignment(table.columns[at].alignment));
            }
        }
        // A cell drawing takes the place of the picture.
        const QString picture = row.cell ? QString() : ToQt(row.picture);
        if (item->data(0, kPictureRole).toString() != picture)
        {
            item->setData(0, kPictureRole, picture);
            item->setIcon(0, picture.isEmpty() ? QIcon()
                                               : QIcon(CataloguePicture(row.picture, QSize(16, 16),
                                                                        devicePixelRatioF())));
        }
        item->setSelected(row.selected);
    }

    // The model's column widths; where they are wider together than the
    // list, the first column (a file's name) gives way, down to the room of
    // its title, so that the others stay in view without scrolling sideways
    // (a file manager's narrow pane): a name is shortened, a size or a date
    // is not.
    void FitColumns()
    {
        if (m_columnWidths.empty())
        {
            return;
        }
        // A column of no width of its own (the last, which takes what is
        // left) needs the room of what it shows.
        int others = 0;
        for (std::size_t i = 1; i < m_columnWidths.size(); ++i)
        {
            others += m_columnWidths[i] > 0 ? m_columnWidths[i]
                                            : std::max(header()->minimumSectionSize(),
                                                       sizeHintForColumn(static_cast<int>(i)));
        }
        int first = m_columnWidths.front();
        if (first > 0 && m_columnWidths.size() > 1)
        {
            // Its title with the header's margins and sort arrow beside it.
            constexpr int kTitleRoom = 28;
            const int least =
                header()->fontMetrics().horizontalAdvance(headerItem()->text(0)) + kTitleRoom;
            first = std::max(std::min(first, viewport()->width() - others), least);
        }
        for (std::size_t i = 0; i < m_columnWidths.size(); ++i)
        {
            const int width = i == 0 ? first : m_columnWidths[i];
            if (width > 0 && columnWidth(static_cast<int>(i)) != width)
            {
                setColumnWidth(static_cast<int>(i), width);
            }
        }
    }

    void ShowSortOrder()
    {
        const QSignalBlocker blocker(header());
        header()->setSortIndicator(m_sortColumn,
                                   m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }

    // The row alone, or (`add`) besides those chosen.
    void Select(QTreeWidgetItem* item, bool add)
    {
        ViewAction action;
        action.kind = ViewAction::Kind::Select;
        action.text = FromQt(item->data(0, kKeyRole).toString());
        action.add = add;
        m_context.Act(m_id, action);
    }

    // The chosen rows in the table's order: the first alone, the others
    // besides it. None chosen: the model keeps its own.
    void SendSelection()
    {
        bool first = true;
        for (int row = 0; row < topLevelItemCount(); ++row)
        {
            QTreeWidgetItem* item = topLevelItem(row);
            if (item->isSelected())
            {
                Select(item, !first);
                first = false;
            }
        }
    }

    void Send(ViewAction::Kind kind, QTreeWidgetItem* item)
    {
        ViewAction action;
        action.kind = kind;
        action.text = FromQt(item->data(0, kKeyRole).toString());
        m_context.Act(m_id, action);
    }

    QtViewContext& m_context;
    const std::uint64_t m_id;
    // A press of the mouse is changing the selection.
    bool m_pressing = false;
    QtTableCellDelegate* m_delegate = nullptr;
    std::vector<std::optional<TableCellDrawing>> m_cells;
    std::vector<int> m_columnWidths;
    std::string m_hovered;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
};

// Busy below zero, else the part done.
void ShowPartDone(QtProgressBar& bar, double progress)
{
    if (progress < 0)
    {
        bar.SetBusy(true);
        return;
    }
    bar.SetBusy(false);
    bar.setRange(0, kProgressSteps);
    bar.setValue(ProgressSteps(progress));
}

void UpdateProgress(QWidget* widget, const ViewDescription& description)
{
    auto* bar = static_cast<QtProgressBar*>(widget);
    // A meter in the model's own colours (the part done, its track); other
    // bars keep the desktop's.
    if (!description.fill.empty() || !description.border.empty())
    {
        QPalette colours = bar->palette();
        if (!description.fill.empty())
        {
            colours.setColor(QPalette::Highlight, CatalogueColour(description.fill));
        }
        if (!description.border.empty())
        {
            colours.setColor(QPalette::Base, CatalogueColour(description.border));
            colours.setColor(QPalette::Window, CatalogueColour(description.border));
        }
        bar->setPalette(colours);
    }
    ShowPartDone(*bar, description.progress);
}

// The live picture in its own scroll area (at actual pixels a smaller
// window scrolls it); a window without a picture shows the place empty.
// A window docked in a panel is a section of the panel's window: its
// picture takes the size it is shown at, never the panel's.
QWidget* MakePicture(QtViewContext& context)
{
    auto* area = new QScrollArea();
    area->setWidgetResizable(false);
    area->setFrameShape(QFrame::NoFrame);
    // A picture smaller than its place (scaled into less room than the
    // model gave it) stands in its middle.
    area->setAlignment(Qt::AlignCenter);
    const auto window = context.Window();
    if (window && window->GetPicture() && !context.picture)
    {
        const bool docked = window->GetDockPanel() != 0;
        context.picture = new QtPictureWidget(window, window->GetPicture(), !docked, area);
        area->setWidget(context.picture);
        // The model's focus on the place is the picture's: keys go to it.
        area->setFocusProxy(context.picture);
    }
    return area;
}

}  // namespace

QtViewKind ToolbarKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>& children,
               QtViewContext&) { return MakeToolbar(description, children); },
            [](QWidget* widget, const ViewDescription&, QtViewContext&) { UpdateToolbar(widget); }};
}

QtViewKind TableKind()
{
    return {[](const ViewDescription& description, const std::vector<QWidget*>&,
               QtViewContext& context) -> QWidget*
            { return new QtTableWidget(description, context); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { static_cast<QtTableWidget*>(widget)->Update(description); }};
}

bool ShowProgress(QWidget* widget, double progress)
{
    auto* const bar = dynamic_cast<QtProgressBar*>(widget);
    if (!bar)
    {
        return false;
    }
    ShowPartDone(*bar, progress);
    return true;
}

QtViewKind ProgressKind()
{
    return {[](const ViewDescription&, const std::vector<QWidget*>&, QtViewContext&) -> QWidget*
            { return new QtProgressBar(); },
            [](QWidget* widget, const ViewDescription& description, QtViewContext&)
            { UpdateProgress(widget, description); }};
}

QtViewKind PictureKind()
{
    return {[](const ViewDescription&, const std::vector<QWidget*>&,
               QtViewContext& context) -> QWidget* { return MakePicture(context); },
            [](QWidget*, const ViewDescription&, QtViewContext&) {}};
}

}  // namespace klplatform
