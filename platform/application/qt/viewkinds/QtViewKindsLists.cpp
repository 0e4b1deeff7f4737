// The kinds that show many things at once: the toolbar, the table, the
// progress bar and the live picture.
#include <QApplication>
#include <QHeaderView>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>

#include "platform/application/qt/QtCatalogue.h"
#include "platform/application/qt/QtConversions.h"
#include "platform/application/qt/QtPictureWidget.h"
#include "platform/application/qt/QtWindowWidget.h"
#include "platform/application/qt/viewkinds/QtViewKinds.h"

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

class QtTableWidget final : public QTreeWidget
{
public:
    QtTableWidget(const ViewDescription& description, QtViewContext& context)
        : m_context(context), m_id(description.id)
    {
        setRootIsDecorated(false);
        setUniformRowHeights(true);
        setSortingEnabled(false);
        setColumnCount(static_cast<int>(std::max<std::size_t>(1, description.columns.size())));
        setSelectionMode(description.multipleSelection ? QAbstractItemView::ExtendedSelection
                                                       : QAbstractItemView::SingleSelection);
        header()->setSectionsClickable(true);
        header()->setSortIndicatorShown(true);
        QObject::connect(this, &QTreeWidget::itemClicked, this,
                         [this](QTreeWidgetItem* item, int) { Select(item); });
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
            if (column.width > 0)
            {
                setColumnWidth(index, static_cast<int>(std::lround(column.width)));
            }
            headerItem()->setTextAlignment(index, TextAlignment(column.alignment));
        }
        setHeaderLabels(titles);
        header()->setStretchLastSection(description.columns.empty() ||
                                        description.columns.back().width <= 0);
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
    }

private:
    void UpdateRow(QTreeWidgetItem* item, const TableRow& row, const ViewDescription& table)
    {
        item->setData(0, kKeyRole, ToQt(row.key));
        for (int c = 0; c < columnCount(); ++c)
        {
            const auto at = static_cast<std::size_t>(c);
            const QString text = at < row.cells.size() ? ToQt(row.cells[at]) : QString();
            if (item->text(c) != text)
            {
                item->setText(c, text);
            }
            if (at < table.columns.size())
            {
                item->setTextAlignment(c, TextAlignment(table.columns[at].alignment));
            }
        }
        const QString picture = ToQt(row.picture);
        if (item->data(0, kPictureRole).toString() != picture)
        {
            item->setData(0, kPictureRole, picture);
            item->setIcon(
                0, row.picture.empty()
                       ? QIcon()
                       : QIcon(CataloguePicture(row.picture, QSize(16, 16), devicePixelRatioF())));
        }
        item->setSelected(row.selected);
    }

    void ShowSortOrder()
    {
        const QSignalBlocker blocker(header());
        header()->setSortIndicator(m_sortColumn,
                                   m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }

    // With the control key the row is selected besides the others.
    void Select(QTreeWidgetItem* item)
    {
        ViewAction action;
        action.kind = ViewAction::Kind::Select;
        action.text = FromQt(item->data(0, kKeyRole).toString());
        action.add = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
        m_context.Act(m_id, action);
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
    int m_sortColumn = -1;
    bool m_sortAscending = true;
};

// Spinning (Qt's busy bar) below zero, else the part done.
void UpdateProgress(QWidget* widget, const ViewDescription& description)
{
    auto* bar = static_cast<QProgressBar*>(widget);
    if (description.progress < 0)
    {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, kProgressSteps);
    bar->setValue(ProgressSteps(description.progress));
}

// The live picture in its own scroll area (at actual pixels a smaller
// window scrolls it); a window without a picture shows the place empty.
QWidget* MakePicture(QtViewContext& context)
{
    auto* area = new QScrollArea();
    area->setWidgetResizable(false);
    area->setFrameShape(QFrame::NoFrame);
    const auto window = context.Window();
    if (window && window->GetPicture() && !context.picture)
    {
        context.picture = new QtPictureWidget(window, window->GetPicture(), true, area);
        area->setWidget(context.picture);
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

QtViewKind ProgressKind()
{
    return {[](const ViewDescription&, const std::vector<QWidget*>&, QtViewContext&) -> QWidget*
            {
                auto* bar = new QProgressBar();
                bar->setTextVisible(false);
                return bar;
            },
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
