#include "app/text/RandomPassword.h"

#include "crypto/random/RandomNumber.h"

namespace klclientbase
{
namespace
{
constexpr std::uint32_t FirstNonZeroDigit = 1;
constexpr std::uint32_t LastDigit = 9;
constexpr std::uint32_t FirstLowerLetter = 10;
constexpr std::uint32_t LastLowerLetter = 33;
constexpr std::uint32_t LastCharacter = 79;

wchar_t Draw(std::uint32_t first, std::uint32_t last)
{
    return PasswordAlphabet()[klhelper::GetRandomNumber(first, last)];
}

// `digits` non-zero digits and `letters` lower-case letters in random order.
std::wstring DigitsAndLetters(int digits, int letters)
{
    std::wstring password;
    while (digits > 0 || letters > 0)
    {
        const bool digitDrawn = (klhelper::GetRandomNumber(0, 0xFFFFFFFFu) & 1u) != 0;
        if (digitDrawn && digits > 0)
        {
            password.push_back(Draw(FirstNonZeroDigit, LastDigit));
            --digits;
        }
        else if (!digitDrawn && letters > 0)
        {
            password.push_back(Draw(FirstLowerLetter, LastLowerLetter));
            --letters;
        }
    }
    return password;
}

}  // namespace

const std::wstring& PasswordAlphabet()
{
    static const std::wstring alphabet =
        L"0123456789"
        L"abcdefghijkmnpqrstuvwxyz"
        L"ABCDEFGHJKLMNPQRSTUVWXYZ"
        L"!#$%&()*+/<=>?@[\\]_{}~";
    return alphabet;
}

std::wstring GenerateRandomPassword(std::int32_t strength)
{
    switch (strength)
    {
        case 1:
            return DigitsAndLetters(3, 3);
        case 4:
            return DigitsAndLetters(4, 4);
        case 2:
        {
            std::wstring password;
            for (int i = 0; i < 10; ++i)
            {
                password.push_back(Draw(FirstNonZeroDigit, LastCharacter));
            }
            return password;
        }
        default:
        {
            std::wstring password(1, Draw(FirstNonZeroDigit, LastDigit));
            for (int i = 0; i < 3; ++i)
            {
                password.push_back(Draw(0, LastDigit));
            }
            return password;
        }
    }
}

}  // namespace klclientbase
