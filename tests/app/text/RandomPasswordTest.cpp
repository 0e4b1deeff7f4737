#include "app/text/RandomPassword.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using klclientbase::GenerateRandomPassword;

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

TEST(RandomPasswordTest, TheAlphabet)
{
    const std::wstring& alphabet = klclientbase::PasswordAlphabet();
    ASSERT_EQ(80u, alphabet.size());
    EXPECT_EQ(80u, std::set<wchar_t>(alphabet.begin(), alphabet.end()).size());
    EXPECT_EQ(L'a', alphabet[10]);
    EXPECT_EQ(L'z', alphabet[33]);
    EXPECT_EQ(L'A', alphabet[34]);
    EXPECT_EQ(L'Z', alphabet[57]);
    EXPECT_EQ(L'!', alphabet[58]);
    EXPECT_EQ(L'~', alphabet[79]);
    for (const wchar_t excluded : {L'l', L'o', L'I', L'O'})
    {
        EXPECT_EQ(std::wstring::npos, alphabet.find(excluded));
    }
}

TEST(RandomPasswordTest, EachStrengthHasItsShape)
{
    struct Case
    {
        int strength;
        std::size_t length;
        int digits;  // -1: any number
    } cases[] = {{1, 6, 3}, {4, 8, 4}, {2, 10, -1}, {0, 4, 4}, {3, 4, 4}, {17, 4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.strength);
        std::set<std::wstring> seen;
        for (int round = 0; round < 200; ++round)
        {
            const std::wstring password = GenerateRandomPassword(c.strength);
            seen.insert(password);
            ASSERT_EQ(c.length, password.size());
            int digits = 0;
            for (const wchar_t ch : password)
            {
                ASSERT_NE(std::wstring::npos, klclientbase::PasswordAlphabet().find(ch));
                digits += IsDigit(ch) ? 1 : 0;
                if (c.strength == 1 || c.strength == 4)
                {
                    ASSERT_TRUE(IsDigit(ch) || (ch >= L'a' && ch <= L'z'));
                }
            }
            if (c.digits >= 0)
            {
                ASSERT_EQ(c.digits, digits) << std::string(password.begin(), password.end());
            }
            if (c.strength != 0 && c.strength != 3 && c.strength != 17)
            {
                ASSERT_EQ(std::wstring::npos, password.find(L'0'));
            }
            else
            {
                ASSERT_NE(L'0', password[0]);
            }
        }
        EXPECT_GT(seen.size(), 150u) << "passwords repeat far more often than chance allows";
    }
}

}  // namespace
