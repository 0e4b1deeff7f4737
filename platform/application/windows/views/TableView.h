#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/application/windows/views/NamedValueView.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klplatform
{

// A table of columns and rows, each row with a key (what `select` and
// `open` name it by), its cells and maybe a picture; single or multiple
// selection, sorting by a column. It prints one line per row,
// "<name> <n>: <row>" (n from 1), the row as its printer makes it (by
// default the cells between " | ", and " (selected)" after a selected one).
// A selection, a double click and a click on a column's header run the
// handlers, which keep the rows and tell the table again; without handlers
// a selection goes to the window's own (HeadlessWindow::Select). A row
// whose first column draws as a picture-and-text cell (TableRow::cell)
// prints a second line, "Row <label>: picture, group picture, arrow
// (mouse over)", naming what the cell shows. With a row height the rows lie
// at fixed places below the header, so the pointer (`move`) finds the row
// under it and the hover handler hears it. Main thread for changes and
// actions; any thread reads.
class TableView : public NamedValueView
{
public:
    using SelectHandler = std::function<bool(const std::string& key, bool add)>;
    using OpenHandler = std::function<bool(const std::string& key)>;
    using SortHandler = std::function<void(int column)>;
    using RowPrinter = std::function<std::string(const TableRow& row)>;
    // The row under the pointer (empty: none, or the pointer left the
    // table), at every move over the table (the place of the pointer is
    // PointerLocation). Main thread, without the tree lock: it may set the
    // rows.
    using HoverHandler = std::function<void(const std::string& key)>;

    // The header above the rows when the rows have a height.
    static constexpr double kHeaderHeight = 24;

    explicit TableView(std::string name = "");

    void SetColumns(std::vector<TableColumn> columns);
    void SetRows(std::vector<TableRow> rows);
    std::vector<TableRow> GetRows() const;
    void SetMultipleSelection(bool multiple);
    void SetSortColumn(int column, bool ascending);
    void SetRowPrinter(RowPrinter printer);
    void SetSelectHandler(SelectHandler handler);
    void SetOpenHandler(OpenHandler handler);
    void SetSortHandler(SortHandler handler);
    void SetHoverHandler(HoverHandler handler);
    // Every row this high (points), below the header; 0 (the start): as
    // the desktop view makes them, and the pointer finds no row.
    void SetRowHeight(double height);
    double GetRowHeight() const;
    // The frame the row of that index (from 0) has, or would have, in the
    // table's coordinates: the whole width, `GetRowHeight` high, the rows
    // from the top down below the header; false without a row height.
    bool RowFrame(std::size_t index, WindowFrame& frame) const;
    // The key of the row under `point` (the table's coordinates); empty
    // for none.
    std::string RowKeyAt(const ViewPoint& point) const;

    void MouseMoved(const ViewPoint& point) override;
    void MouseExited() override;

    void Describe(ViewDescription& description) const override;
    bool Act(const ViewAction& action) override;
    std::optional<std::pair<std::string, std::string>> PrintedLine() const override;
    void AppendPrintedLines(std::vector<std::pair<std::string, std::string>>& lines) const override;

protected:
    std::string PrintedValue() const override { return {}; }

private:
    std::vector<TableColumn> m_columns;
    std::vector<TableRow> m_rows;
    bool m_multiple = false;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    RowPrinter m_printer;
    SelectHandler m_select;
    OpenHandler m_open;
    SortHandler m_sort;
    HoverHandler m_hover;
    double m_rowHeight = 0;
};

}  // namespace klplatform
