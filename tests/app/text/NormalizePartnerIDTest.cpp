#include "app/text/NormalizePartnerID.h"

#include <gtest/gtest.h>

namespace
{

TEST(NormalizePartnerIDTest, NoBreakSpacesBecomeBlanksAndDirectionMarksGo)
{
    const struct
    {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"123 456 789", L"123 456 789"},
        {L"123\u00A0456\u00A0789", L"123 456 789"},
        {L"\u202A123456789\u202C", L"123456789"},
        {L"\u202B1\u202D2\u202E3\u206E4\u206F", L"1234"},
        // Neighbours of the removed ranges stay.
        {L"\u2029x\u202Fy\u206Dz", L"\u2029x\u202Fy\u206Dz"},
        {L"", L""},
    };
    for (const auto& c : cases)
    {
        std::wstring id = c.in;
        NormalizePartnerID(id);
        EXPECT_EQ(id, c.out);
    }
}

}  // namespace
