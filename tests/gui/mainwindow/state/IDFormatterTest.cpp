/*
 * Passes edited text, together with the text before the edit, to the ReplacementForEdit() of two
 * ID formatters and checks the regrouped text they return.
 */
#include "gui/mainwindow/state/IDFormatter.h"

#include <gtest/gtest.h>

namespace klgui
{
namespace
{

TEST(IDFormatterTest, GroupsWhatIsTyped)
{
    const KLIDFormatter machine;
    const InstantSupportIdFormatter instant;
    // A full group gets its separator at once, so "123" already ends in a space. Characters that
    // do not belong are dropped, and digits after the ninth are cut off.
    const struct
    {
        const IDFormatter& formatter;
        const wchar_t* typed;
        const wchar_t* shown;
    } cases[] = {
        {machine, L"1", L"1"},
        {machine, L"123", L"123 "},
        {machine, L"123456789", L"123 456 789"},
        {machine, L"1234567890123", L"123 456 789"},
        {machine, L"12a3 4-5", L"123 45"},
        {instant, L"12345678", L"s12-345-678"},
        {instant, L"s12345678", L"s12-345-678"},
        {instant, L"ab1", L"s1"},
        {instant, L"xy", L"s"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.typed);
        EXPECT_EQ(c.formatter.ReplacementForEdit(c.typed, L""), std::wstring(c.shown));
    }
}

TEST(IDFormatterTest, BackspaceOverASeparatorTakesTheDigitBeforeIt)
{
    const KLIDFormatter machine;
    // Only the space was deleted. Regrouping "123" would put it straight back, so the 3 goes as
    // well.
    EXPECT_EQ(machine.ReplacementForEdit(L"123", L"123 "), std::wstring(L"12"));
    EXPECT_EQ(machine.ReplacementForEdit(L"123 45", L"123 456"), std::wstring(L"123 45"));
    EXPECT_EQ(machine.ReplacementForEdit(L"", L"1"), std::nullopt);
}

}  // namespace
}  // namespace klgui
