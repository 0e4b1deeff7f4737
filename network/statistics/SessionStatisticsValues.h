#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace klnetwork
{

// One table of connection statistics rows (0 to 128): the machine-wide one
// that the network side fills at start-up and the processes set over the
// link, and later one per session. Only rows that were set are kept. Which
// kind (width or text length) a row has, and the report built from the
// tables, come with the session statistics; until then every row in range
// takes a number or a text.
//
// Threads: any; one mutex guards the rows.
class SessionStatisticsValues
{
public:
    static constexpr int kRowCount = 129;

    struct Cell
    {
        std::int64_t number = 0;
        std::wstring text;
    };

    // A row outside 0 to 128 changes nothing.
    void SetValue(int row, std::int64_t value);
    void SetText(int row, const std::wstring& text);
    // False when the row was never set.
    bool GetCell(int row, Cell& cell) const;

private:
    mutable std::mutex m_mutex;
    std::map<int, Cell> m_rows;
};

// The machine-wide table while the network side exists (null otherwise).
std::shared_ptr<SessionStatisticsValues> GetMachineStatisticsValues();
void SetMachineStatisticsValues(std::shared_ptr<SessionStatisticsValues> values);

}  // namespace klnetwork
