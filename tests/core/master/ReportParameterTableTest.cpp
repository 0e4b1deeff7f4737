#include "core/master/ReportParameterTable.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"

namespace
{

using klhelper::ReportParameter;
using klhelper::ReportParameterTable;
using klhelper::ReportValueKind;

std::string ToString(const klhelper::BCommand& command, std::uint8_t number)
{
    return klhelper::TupleToString(command.GetParam(number));
}

const ReportParameterTable& Table()
{
    return ReportParameterTable::Instance();
}

TEST(ReportParameterTableTest, EntriesHaveTheirNumberKindAndName)
{
    struct Case
    {
        std::uint32_t number;
        ReportValueKind kind;
        const wchar_t* name;
    } cases[] = {
        {0, ReportValueKind::Number32, L"ActionID"},
        {1, ReportValueKind::Number32, L"QuorlixID"},
        {7, ReportValueKind::CodeText, L"KLLanguage"},
        {9, ReportValueKind::ShortText, L"WindowsCountry"},
        {11, ReportValueKind::Flag, L"UserIsAdministrator"},
        {75, ReportValueKind::Number16, L"ReconnectsPerformed"},
        {104, ReportValueKind::LongText, L"AndroidModel"},
        {115, ReportValueKind::LongText, L"MachineIdentifier"},
        {119, ReportValueKind::Flag, L"ClientTabsEnabled"},
        {128, ReportValueKind::Number32, L"UdpToRouterActiveDuration"},
    };
    for (const Case& c : cases)
    {
        const auto* entry = Table().Find(c.number);
        ASSERT_NE(nullptr, entry) << "number " << c.number;
        EXPECT_EQ(c.number, entry->number);
        EXPECT_EQ(c.kind, entry->kind) << "number " << c.number;
        EXPECT_EQ(c.name, entry->name);
    }
    EXPECT_EQ(L"ClientTabsEnabled", Table().Find(ReportParameter::ClientTabsEnabled)->name);
    EXPECT_EQ(nullptr, Table().Find(6)) << "6 has no parameter";
    EXPECT_EQ(nullptr, Table().Find(129));

    int named = 0;
    for (std::uint32_t number = 0; number <= ReportParameterTable::kHighestNumber; ++number)
    {
        named += Table().Find(number) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(128, named);
}

TEST(ReportParameterTableTest, NumbersAndTextsAreCheckedAgainstTheKind)
{
    const std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
    const std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
    struct NumberCase
    {
        std::uint32_t number;
        std::int64_t value;
        bool accepted;
    } numbers[] = {
        {119, 0, true},      {119, 1, true},
        {119, 2, false},     {119, -1, false},
        {2, 255, true},      {2, 256, false},
        {2, -1, false},      {75, -1, true},
        {75, 32767, true},   {75, 32768, false},
        {75, -32768, true},  {75, -32769, false},
        {0, int32Max, true}, {0, int32Max + 1, false},
        {0, int32Min, true}, {0, int32Min - 1, false},
        {126, -5, true},     {9, 0, false},  // a text kind
        {6, 0, false},       {200, 1, false},
    };
    for (const NumberCase& c : numbers)
    {
        EXPECT_EQ(c.accepted, Table().AcceptsNumber(c.number, c.value))
            << "number " << c.number << " value " << c.value;
    }

    struct TextCase
    {
        std::uint32_t number;
        std::size_t length;
        bool accepted;
    } texts[] = {
        {9, 2, true},       {9, 3, false},  {7, 10, true},   {7, 11, false}, {115, 1000, true},
        {115, 1001, false}, {119, 0, true}, {119, 1, false}, {6, 0, false},
    };
    for (const TextCase& c : texts)
    {
        EXPECT_EQ(c.accepted, Table().AcceptsText(c.number, std::wstring(c.length, L'x')))
            << "number " << c.number << " length " << c.length;
    }
}

TEST(ReportParameterTableTest, ReportCarriesNonZeroValuesInTheKindsWidth)
{
    klhelper::BCommand report = ReportParameterTable::CreateReportCommand();
    EXPECT_EQ(37, report.GetCommandType());
    EXPECT_EQ(3, report.GetParamUChar(254).second);

    EXPECT_TRUE(Table().AddNumberToReport(report, 119, 1));
    EXPECT_TRUE(Table().AddNumberToReport(report, 75, -2));
    EXPECT_TRUE(Table().AddNumberToReport(report, 35, 0x01020304));
    EXPECT_TRUE(Table().AddNumberToReport(report, 126, 7));
    EXPECT_TRUE(Table().AddNumberToReport(report, 33, 0)) << "accepted, not written";
    EXPECT_FALSE(Table().AddNumberToReport(report, 2, 300));
    EXPECT_TRUE(Table().AddTextToReport(report, 115, L"mid"));
    EXPECT_TRUE(Table().AddTextToReport(report, 9, L""));
    EXPECT_FALSE(Table().AddTextToReport(report, 9, L"usa"));

    EXPECT_EQ(std::string("\x01", 1), ToString(report, 119));
    EXPECT_EQ(std::string("\xFE\xFF", 2), ToString(report, 75));
    EXPECT_EQ(std::string("\x04\x03\x02\x01", 4), ToString(report, 35));
    EXPECT_EQ(std::string("\x07\0\0\0", 4), ToString(report, 126)) << "kind 3: four bytes";
    EXPECT_EQ(std::string("m\0i\0d\0\0\0", 8), ToString(report, 115));
    EXPECT_FALSE(report.HasParam(33));
    EXPECT_FALSE(report.HasParam(2));
    EXPECT_FALSE(report.HasParam(9));

    // A later value of the same number replaces the earlier one; 0 leaves it.
    EXPECT_TRUE(Table().AddNumberToReport(report, 75, 300));
    EXPECT_TRUE(Table().AddNumberToReport(report, 119, 0));
    EXPECT_EQ(std::string("\x2C\x01", 2), ToString(report, 75));
    EXPECT_EQ(std::string("\x01", 1), ToString(report, 119));
}

}  // namespace
