/*
 * Holds a table's columns, rows and sort mark, describes them to a desktop view, and prints one
 * line per row instead of the single line of its base. It neither sorts nor selects by itself: Act
 * passes the request to a handler or, for selecting and opening, to the window when no handler is
 * set. New rows and a new sort mark come back in through SetRows and SetSortColumn. Positions are
 * turned into rows only when a row height is set.
 */
#include "platform/application/windows/views/TableView.h"

#include <cmath>
#include <string>

#include "platform/application/windows/views/PicturePixels.h"

namespace klplatform
{
namespace
{

// "picture, group picture, arrow (mouse over)": what a row's cell shows.
std::string PrintedCell(const TableCellDrawing& cell)
{
    std::string shown;
    // Puts the comma only between parts, so a cell with a 32x32 picture of its own and an arrow
    // gives "picture 32x32, arrow".
    const auto add = [&shown](bool drawn, const char* what)
    {
        if (drawn)
        {
            shown += (shown.empty() ? "" : ", ") + std::string(what);
        }
    };
    // A picture of its own pixels says its size, a named one (a placeholder,
    // a computer) only that it is there.
    std::string leading = "picture";
    if (cell.leading.pixels)
    {
        leading += " " + std::to_string(cell.leading.pixels->width) + "x" +
                   std::to_string(cell.leading.pixels->height);
    }
    add(static_cast<bool>(cell.leading), leading.c_str());
    add(static_cast<bool>(cell.group), "group picture");
    add(static_cast<bool>(cell.arrow), "arrow");
    if (shown.empty())
    {
        shown = "no pictures";
    }
    if (cell.mouseOver)
    {
        shown += " (mouse over)";
    }
    return shown;
}

}  // namespace

TableView::TableView(std::string name) : NamedValueView("Table", std::move(name)) {}

void TableView::SetColumns(std::vector<TableColumn> columns)
{
    Change(m_columns, std::move(columns));
}

void TableView::SetRows(std::vector<TableRow> rows)
{
    Change(m_rows, std::move(rows));
}

std::vector<TableRow> TableView::GetRows() const
{
    const auto lock = ViewTreeLock();
    return m_rows;
}

void TableView::SetMultipleSelection(bool multiple)
{
    Change(m_multiple, multiple);
}

void TableView::SetSortColumn(int column, bool ascending)
{
    {
        const auto lock = ViewTreeLock();
        // Column and direction are compared and stored together: two calls of Change could print
        // the window twice, the first time with the new column and the old direction.
        if (m_sortColumn == column && m_sortAscending == ascending)
        {
            return;
        }
        m_sortColumn = column;
        m_sortAscending = ascending;
    }
    StateChanged();
}

void TableView::SetRowPrinter(RowPrinter printer)
{
    const auto lock = ViewTreeLock();
    // Unlike the handlers below, the printer is called with the tree lock held, so it should only
    // turn the row into text and not wait for another thread that needs the lock.
    m_printer = std::move(printer);
}

void TableView::SetSelectHandler(SelectHandler handler)
{
    const auto lock = ViewTreeLock();
    m_select = std::move(handler);
}

void TableView::SetOpenHandler(OpenHandler handler)
{
    const auto lock = ViewTreeLock();
    m_open = std::move(handler);
}

void TableView::SetSortHandler(SortHandler handler)
{
    const auto lock = ViewTreeLock();
    m_sort = std::move(handler);
}

void TableView::SetHoverHandler(HoverHandler handler)
{
    const auto lock = ViewTreeLock();
    m_hover = std::move(handler);
}

void TableView::SetRowHeight(double height)
{
    // A height that isn't above zero, NaN included, becomes 0. With 0 there is no row geometry:
    // RowFrame returns false and RowKeyAt finds no row.
    Change(m_rowHeight, height > 0 ? height : 0);
}

double TableView::GetRowHeight() const
{
    const auto lock = ViewTreeLock();
    return m_rowHeight;
}

bool TableView::RowFrame(std::size_t index, WindowFrame& frame) const
{
    const auto lock = ViewTreeLock();
    if (m_rowHeight <= 0)
    {
        return false;
    }
    const double top = GetFrame().height - kHeaderHeight;
    // y grows upwards while rows run down from the header. With the header's lower edge at 100 and
    // rows 20 high, row 0 has its bottom at 80 and row 1 at 60. The index isn't compared with the
    // number of rows.
    frame = {0, top - static_cast<double>(index + 1) * m_rowHeight, GetFrame().width, m_rowHeight};
    return true;
}

std::string TableView::RowKeyAt(const ViewPoint& point) const
{
    const auto lock = ViewTreeLock();
    const WindowFrame bounds = GetFrame();
    const double top = bounds.height - kHeaderHeight;
    if (m_rowHeight <= 0 || point.x < 0 || point.x >= bounds.width || point.y >= top)
    {
        return {};
    }
    // A row's bottom edge belongs to it (FrameContains).
    const double index = std::ceil((top - point.y) / m_rowHeight) - 1;
    // Checked while still a double, because converting a negative or too large value to an
    // unsigned index would not be defined.
    if (index < 0 || index >= static_cast<double>(m_rows.size()))
    {
        return {};
    }
    return m_rows[static_cast<std::size_t>(index)].key;
}

void TableView::MouseMoved(const ViewPoint& point)
{
    HoverHandler hover;
    {
        const auto lock = ViewTreeLock();
        hover = m_hover;
    }
    if (hover)
    {
        // The key is looked up afresh at each move, and the handler is told even when the row is
        // the same as before. It runs without the lock, so it may set new rows.
        hover(RowKeyAt(point));
    }
}

void TableView::MouseExited()
{
    HoverHandler hover;
    {
        const auto lock = ViewTreeLock();
        hover = m_hover;
    }
    if (hover)
    {
        // Leaving the table reports the same empty key as a point off the rows, so a handler needs
        // one case for both.
        hover({});
    }
}

void TableView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Table;
    description.columns = m_columns;
    description.rows = m_rows;
    description.multipleSelection = m_multiple;
    description.sortColumn = m_sortColumn;
    description.sortAscending = m_sortAscending;
    description.rowHeight = m_rowHeight;
    // Follows the row height, so a table without row geometry describes no header height either.
    description.headerHeight = m_rowHeight > 0 ? kHeaderHeight : 0;
}

bool TableView::Act(const ViewAction& action)
{
    SelectHandler select;
    OpenHandler open;
    SortHandler sort;
    std::string name;
    {
        const auto lock = ViewTreeLock();
        select = m_select;
        open = m_open;
        sort = m_sort;
        name = GetName();
    }
    switch (action.kind)
    {
        case ViewAction::Kind::Select:
            // The table's own handler comes first and its answer is returned as it is. Otherwise
            // the window is asked under this table's name, and without a window the action fails.
            if (select)
            {
                return select(action.text, action.add);
            }
            if (const auto window = GetWindow())
            {
                return window->Select(name, action.text, action.add);
            }
            return false;
        case ViewAction::Kind::Open:
            if (open)
            {
                return open(action.text);
            }
            if (const auto window = GetWindow())
            {
                return window->Open(name, action.text);
            }
            return false;
        case ViewAction::Kind::Hover:
        {
            HoverHandler hover;
            {
                const auto lock = ViewTreeLock();
                hover = m_hover;
            }
            if (!hover)
            {
                return false;
            }
            hover(action.text);
            return true;
        }
        case ViewAction::Kind::Sort:
            // Sorting has no fallback to the window. The sort mark stays as it was unless the
            // handler calls SetSortColumn.
            if (!sort || action.index < 0)
            {
                return false;
            }
            sort(action.index);
            return true;
        default:
            return false;
    }
}

std::optional<std::pair<std::string, std::string>> TableView::PrintedLine() const
{
    // Switches off the base's single line, as the rows are printed by AppendPrintedLines.
    return std::nullopt;
}

void TableView::AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const
{
    const auto lock = ViewTreeLock();
    if (IsHidden())
    {
        return;
    }
    const std::string name = GetName();
    for (std::size_t i = 0; i < m_rows.size(); ++i)
    {
        const TableRow& row = m_rows[i];
        std::string shown;
        if (m_printer)
        {
            // A printer replaces the whole text, so it has to mark a selected row itself. Without
            // one, a selected row with cells "a" and "b" prints as "a | b (selected)".
            shown = m_printer(row);
        }
        else
        {
            for (std::size_t cell = 0; cell < row.cells.size(); ++cell)
            {
                shown += (cell == 0 ? "" : " | ") + row.cells[cell];
            }
            if (row.selected)
            {
                shown += " (selected)";
            }
        }
        // Rows are numbered from 1: the second row of a table named "Files" prints under "Files
        // 2".
        lines.emplace_back(name + " " + std::to_string(i + 1), shown);
        if (row.cell)
        {
            lines.emplace_back("Row " + row.cell->label, PrintedCell(*row.cell));
        }
    }
}

}  // namespace klplatform
