#include "core/identity/SessionIdentifier.h"

#include <gtest/gtest.h>

#include "core/text/TextConversion.h"

namespace klhelper
{
namespace
{

TEST(SessionIdentifierTest, NumbersPrintInGroupsAndCompactly)
{
    struct Case
    {
        std::int32_t number;
        const wchar_t* grouped;
        const wchar_t* compact;
    };
    const Case cases[] = {
        {0, L"s00-000-000", L"s00000000"},        {5, L"s00-000-005", L"s00000005"},
        {12345678, L"s12-345-678", L"s12345678"}, {123456789, L"s123-456-789", L"s123456789"},
        {1002003, L"s01-002-003", L"s01002003"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        const SupportSessionIdentifier identifier(c.number);
        EXPECT_EQ(c.grouped, identifier.ToString());
        EXPECT_EQ(c.compact, identifier.ToCompactString());
        EXPECT_EQ('s', identifier.GetType());
        EXPECT_FALSE(identifier.IsSpecial());
    }
}

TEST(SessionIdentifierTest, UserTextParsesOrGivesZero)
{
    struct Case
    {
        const wchar_t* input;
        bool meeting;
        std::int32_t number;
        bool special;
        const wchar_t* printed;
    };
    const Case cases[] = {
        {L"s12-345-678", false, 12345678, false, L"s12-345-678"},
        {L"s12345678", false, 12345678, false, L"s12-345-678"},
        {L"  S12-345-678\t", false, 12345678, false, L"s12-345-678"},
        {L"s-1-2--3-", false, 123, false, L"s00-000-123"},
        {L"m98-765-432", true, 98765432, false, L"m98-765-432"},
        {L"M1-2-3", true, 123, false, L"m00-000-123"},
        {L"SPECIAL_ID_NEW_MEETING", true, 0, true, L"SPECIAL_ID_NEW_MEETING"},
        {L" SPECIAL_ID_NEW_MEETING ", true, 0, true, L"SPECIAL_ID_NEW_MEETING"},
        {L"", false, 0, true, L""},
        {L"   ", false, 0, true, L""},
        // Malformed texts.
        {L"m12-345-678", false, 0, false, L"s00-000-000"},
        {L"s12-345-678", true, 0, false, L"m00-000-000"},
        {L"s12-34x-678", false, 0, false, L"s00-000-000"},
        {L"s", false, 0, false, L"s00-000-000"},
        {L"s--", false, 0, false, L"s00-000-000"},
        {L"s+12", false, 0, false, L"s00-000-000"},
        {L"s 12", false, 0, false, L"s00-000-000"},
        {L"s2147483647", false, 2147483647, false, L"s2147-483-647"},
        {L"s2147483648", false, 0, false, L"s00-000-000"},
        {L"s99999999999999999999", false, 0, false, L"s00-000-000"},
        {L"12-345-678", false, 0, false, L"s00-000-000"},
        {L"special_id_new_meeting", true, 0, false, L"m00-000-000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(WStringToUtf8(c.input) + (c.meeting ? " (meeting)" : " (support)"));
        const GenericSessionIdentifier identifier =
            c.meeting ? static_cast<GenericSessionIdentifier>(MeetingIdentifier(c.input))
                      : static_cast<GenericSessionIdentifier>(SupportSessionIdentifier(c.input));
        EXPECT_EQ(c.number, identifier.GetNumber());
        EXPECT_EQ(c.special, identifier.IsSpecial());
        EXPECT_EQ(c.printed, identifier.ToString());
        EXPECT_EQ(c.meeting ? 'm' : 's', identifier.GetType());
    }
}

}  // namespace
}  // namespace klhelper
