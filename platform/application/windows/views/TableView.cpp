#include "platform/application/windows/views/TableView.h"

namespace klplatform
{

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

void TableView::Describe(ViewDescription& description) const
{
    HeadlessView::Describe(description);
    description.kind = ViewKind::Table;
    description.columns = m_columns;
    description.rows = m_rows;
    description.multipleSelection = m_multiple;
    description.sortColumn = m_sortColumn;
    description.sortAscending = m_sortAscending;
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
        case ViewAction::Kind::Sort:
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
        lines.emplace_back(name + " " + std::to_string(i + 1), shown);
    }
}

}  // namespace klplatform
