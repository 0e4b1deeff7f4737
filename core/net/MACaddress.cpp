#include "core/net/MACaddress.h"

#include <vector>

#include "core/errors/CException.h"
#include "core/text/HexText.h"

namespace klhelper
{
namespace
{

constexpr std::size_t kMacTextWithSeparators = 17;
constexpr std::size_t kMacTextDigitsOnly = 12;

[[noreturn]] void ThrowMacParseError()
{
    throw CException("MACaddress: parse error");
}

// The hexadecimal number at the start of `piece`; what follows the digits is
// ignored. Fails when there is no digit or the value does not fit a byte.
std::uint8_t ReadMacByte(const std::wstring& piece)
{
    unsigned value = 0;
    std::size_t digits = 0;
    for (const wchar_t c : piece)
    {
        const int digit = HexDigitValue(c);
        if (digit < 0)
        {
            break;
        }
        value = value * 16 + static_cast<unsigned>(digit);
        ++digits;
        if (value > 0xFF)
        {
            ThrowMacParseError();
        }
    }
    if (digits == 0)
    {
        ThrowMacParseError();
    }
    return static_cast<std::uint8_t>(value);
}

// Split at every ':' and '-'; neighbouring separators give empty pieces.
std::vector<std::wstring> SplitMacText(const std::wstring& text)
{
    std::vector<std::wstring> pieces(1);
    for (const wchar_t c : text)
    {
        if (c == L':' || c == L'-')
        {
            pieces.emplace_back();
        }
        else
        {
            pieces.back() += c;
        }
    }
    return pieces;
}

}  // namespace

MACaddress::MACaddress(const std::wstring& text)
{
    if (text.empty())
    {
        return;
    }
    if (text.size() != kMacTextWithSeparators && text.size() != kMacTextDigitsOnly)
    {
        ThrowMacParseError();
    }
    // Letter case does not matter: the digit reader takes both.
    const std::vector<std::wstring> pieces = SplitMacText(text);
    if (pieces.size() == 1 && pieces[0].size() == kMacTextDigitsOnly)
    {
        for (std::size_t i = 0; i < m_bytes.size(); ++i)
        {
            m_bytes[i] = ReadMacByte(pieces[0].substr(2 * i, 2));
        }
    }
    else if (pieces.size() == m_bytes.size())
    {
        for (std::size_t i = 0; i < m_bytes.size(); ++i)
        {
            m_bytes[i] = ReadMacByte(pieces[i]);
        }
    }
    else
    {
        ThrowMacParseError();
    }
}

std::wstring MACaddress::ToString(int separator, bool upperCase) const
{
    const wchar_t* between = separator == SeparatorColon  ? L":"
                             : separator == SeparatorDash ? L"-"
                                                          : L"";
    std::wstring text;
    for (std::size_t i = 0; i < m_bytes.size(); ++i)
    {
        if (i != 0)
        {
            text += between;
        }
        text += static_cast<wchar_t>(HexDigit(m_bytes[i] >> 4, upperCase));
        text += static_cast<wchar_t>(HexDigit(m_bytes[i], upperCase));
    }
    return text;
}

bool MACaddress::HasSameVendorPrefix(const MACaddress& other) const
{
    return m_bytes[0] == other.m_bytes[0] && m_bytes[1] == other.m_bytes[1] &&
           m_bytes[2] == other.m_bytes[2];
}

}  // namespace klhelper
