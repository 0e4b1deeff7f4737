#include "network/statistics/SessionStatisticsValues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "tests/support/TestBytes.h"

namespace klnetwork
{
namespace statisticstest
{

using Cell = SessionStatisticsValues::Cell;

std::optional<std::int64_t> Number(const SessionStatisticsValues& table, int row)
{
    Cell cell;
    return table.GetCell(row, cell) ? std::optional<std::int64_t>(cell.number) : std::nullopt;
}

std::optional<std::wstring> Text(const SessionStatisticsValues& table, int row)
{
    Cell cell;
    return table.GetCell(row, cell) ? std::optional<std::wstring>(cell.text) : std::nullopt;
}

std::string ParamHex(const klhelper::BCommand& command, std::uint8_t number)
{
    const klhelper::ByteArrayTuple bytes = command.GetParam(number);
    return bytes.Length() == 0 ? std::string() : kltest::ToHex(bytes.Data(), bytes.Length());
}

// Each row takes only the values of its kind.
TEST(SessionStatisticsValuesTest, NumbersAreKeptOnlyWithinTheirRowsKind)
{
    const struct
    {
        int row;
        std::int64_t value;
        bool stored;
    } cases[] = {
        {11, 1, true},
        {11, 2, false},
        {11, -1, false},  // flag
        {2, 255, true},
        {2, 256, false},
        {2, -1, false},  // 8-bit
        {75, -32768, true},
        {75, 32767, true},
        {75, 32768, false},
        {75, -32769, false},  // 16-bit
        {0, -2147483648LL, true},
        {0, 2147483647LL, true},
        {0, 2147483648LL, false},
        {0, -2147483649LL, false},  // 32-bit
        {9, 1, false},
        {115, 0, false},  // text rows
        {6, 1, false},
        {-1, 1, false},
        {129, 1, false},  // no such row
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.row) + " = " + std::to_string(entry.value));
        SessionStatisticsValues table;
        table.SetValue(entry.row, entry.value);
        EXPECT_EQ(Number(table, entry.row),
                  entry.stored ? std::optional<std::int64_t>(entry.value) : std::nullopt);
    }
}

TEST(SessionStatisticsValuesTest, TextsLongerThanTheirRowAllowsAreIgnoredNotCut)
{
    const struct
    {
        int row;
        std::wstring text;
        bool stored;
    } cases[] = {
        {9, L"de", true},
        {9, L"deu", false},  // at most 2
        {7, std::wstring(10, L'x'), true},
        {7, std::wstring(11, L'x'), false},
        {115, std::wstring(1000, L'm'), true},
        {115, std::wstring(1001, L'm'), false},
        {11, L"", true},
        {11, L"1", false},  // a number row takes only the empty text
        {6, L"", false},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(std::to_string(entry.row) + " with " + std::to_string(entry.text.size()));
        SessionStatisticsValues table;
        table.SetText(entry.row, entry.text);
        EXPECT_EQ(Text(table, entry.row),
                  entry.stored ? std::optional<std::wstring>(entry.text) : std::nullopt);
    }
    // A rejected value leaves the earlier one.
    SessionStatisticsValues table;
    table.SetText(9, L"at");
    table.SetText(9, L"aut");
    EXPECT_EQ(Text(table, 9), std::optional<std::wstring>(L"at"));
}

TEST(SessionStatisticsValuesTest, RowsTravelInTheirWidthAndZerosStayAway)
{
    SessionStatisticsValues table;
    table.SetValue(11, 1);          // flag
    table.SetValue(2, 200);         // 8-bit
    table.SetValue(75, -2);         // 16-bit
    table.SetValue(0, 0x01020304);  // 32-bit
    table.SetValue(34, -1);
    table.SetValue(35, 0);  // zero: absent
    table.SetText(9, L"de");
    table.SetText(7, L"");  // empty: absent
    klhelper::BCommand command(37, 3, nullptr);
    table.WriteToCommand(command);

    EXPECT_EQ(ParamHex(command, 11), "01");
    EXPECT_EQ(ParamHex(command, 2), "c8");
    EXPECT_EQ(ParamHex(command, 75), "feff");
    EXPECT_EQ(ParamHex(command, 0), "04030201");
    EXPECT_EQ(ParamHex(command, 34), "ffffffff");
    EXPECT_FALSE(command.HasParam(35));
    EXPECT_EQ(command.GetParamString(9).second, L"de");
    EXPECT_FALSE(command.HasParam(7));
}

TEST(SessionStatisticsValuesTest, TheStatisticsCommandCarriesBothTablesWithTheSessionsValueFirst)
{
    const auto machine = std::make_shared<SessionStatisticsValues>();
    SetMachineStatisticsValues(machine);
    machine->SetValue(16, 3);  // machine only
    machine->SetValue(57, 1);  // in both
    machine->SetText(109, L"x64");
    SessionStatisticsValues session;
    session.SetValue(57, 4);
    session.SetValue(35, 120);

    klhelper::BCommand command;
    EXPECT_TRUE(BuildSessionStatisticsCommand(session, 4711, command));
    SetMachineStatisticsValues(nullptr);

    EXPECT_EQ(command.GetCommandType(), 37);
    EXPECT_EQ(command.GetParamUChar(klhelper::BCommand::kParamCommandClass).second, 3);
    EXPECT_EQ(command.GetParamUInt(1).second, 4711u);
    EXPECT_EQ(command.GetParamUChar(16).second, 3);
    EXPECT_EQ(command.GetParamUChar(57).second, 4);
    EXPECT_EQ(command.GetParamUInt(35).second, 120u);
    EXPECT_EQ(command.GetParamString(109).second, L"x64");
    // The session number stays in the machine's table.
    EXPECT_EQ(Number(*machine, 1), std::optional<std::int64_t>(4711));
}

TEST(SessionStatisticsValuesTest, TheInterfacesCommandSetsANumberOrAText)
{
    namespace statisticsvalue = klhelper::ipccontrol::statisticsvalue;
    SessionStatisticsValues table;
    klhelper::BCommand number;
    number.AddParamUInt(statisticsvalue::kSlot, 57);
    const std::uint8_t eight[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    number.AddParam(statisticsvalue::kValue, eight, 8);
    number.AddParam(statisticsvalue::kText, std::wstring(L"ignored"));
    table.SetFromCommand(number);
    EXPECT_EQ(Number(table, 57), std::optional<std::int64_t>(5));
    EXPECT_EQ(Text(table, 57), std::optional<std::wstring>(L""));

    // A value of another width: the text counts.
    klhelper::BCommand text;
    text.AddParamUInt(statisticsvalue::kSlot, 9);
    text.AddParamUInt(statisticsvalue::kValue, 5);
    text.AddParam(statisticsvalue::kText, std::wstring(L"at"));
    table.SetFromCommand(text);
    EXPECT_EQ(Text(table, 9), std::optional<std::wstring>(L"at"));
    EXPECT_EQ(Number(table, 9), std::optional<std::int64_t>(0));
}

}  // namespace statisticstest
}  // namespace klnetwork
