#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace klhelper
{
class BCommand;
}

namespace klnetwork
{

// One table of connection statistics rows (0 to 128): the machine-wide one
// that the network side fills at start-up and the processes set over the
// link, and one per session. Only rows that were set are kept. Every row has
// a fixed kind: a flag, an 8-, 16-, 32- or 64-bit number, or a text of at
// most 2, 1,000 or 10 characters; a value outside its row's kind is ignored,
// not cut. The row number is the parameter number under which the value
// travels to the master.
//
// Threads: any; one mutex guards the rows.
class SessionStatisticsValues
{
public:
    static constexpr int kRowCount = 129;

    enum Kind : std::uint8_t
    {
        KindFlag = 0,
        KindByte = 1,
        KindShort = 2,
        KindInt = 3,
        KindInt64 = 4,
        KindText2 = 5,
        KindText1000 = 6,
        KindText10 = 7,
        KindNone = 0xFF,  // no such row
    };

    struct Cell
    {
        std::int64_t number = 0;
        std::wstring text;
    };

    // The kind of a row; KindNone outside the table.
    static Kind GetKind(int row);

    // Stores the number when the row is of kind 0 to 4 and the value fits it.
    void SetValue(int row, std::int64_t value);
    // Stores the text when the row is of kind 5 to 7 and the text is not
    // longer than the kind allows; a number row takes only the empty text.
    void SetText(int row, const std::wstring& text);
    // False when the row was never set.
    bool GetCell(int row, Cell& cell) const;

    // Adds every row in ascending order, numbers in their row's width and
    // texts as command texts; zero numbers and empty texts are left out. A
    // parameter of the same number is replaced.
    void WriteToCommand(klhelper::BCommand& command) const;
    // One row from the interface's statistics command: the row in parameter
    // 1, the number in parameter 2 when it has 8 bytes, else the text in
    // parameter 3.
    void SetFromCommand(const klhelper::BCommand& command);

private:
    mutable std::mutex m_mutex;
    std::map<int, Cell> m_rows;
};

// The machine-wide table while the network side exists (null otherwise).
std::shared_ptr<SessionStatisticsValues> GetMachineStatisticsValues();
void SetMachineStatisticsValues(std::shared_ptr<SessionStatisticsValues> values);

// The statistics command (type 37, class 3) of a session: row 1 of the
// machine-wide table becomes `sessionNumber` (the number under which the
// master knows this side of the session), then the machine-wide rows and
// the session's rows are written, so that a row of both travels with the
// session's value. Without a machine-wide table only the session's rows
// travel. Building commands is serialised process-wide. Always true.
bool BuildSessionStatisticsCommand(const SessionStatisticsValues& session,
                                   std::uint32_t sessionNumber, klhelper::BCommand& command);

}  // namespace klnetwork
