#include "core/identity/VersionNumber.h"

#include <cwctype>
#include <limits>
#include <tuple>
#include <vector>

namespace klhelper
{

namespace
{

bool IsDecimalDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// The piece as a number; 0 for an empty piece, one with other characters or
// one too large for 32 bits.
std::uint32_t PieceNumber(const std::wstring& piece)
{
    if (piece.empty())
    {
        return 0;
    }
    std::uint64_t value = 0;
    for (const wchar_t c : piece)
    {
        if (!IsDecimalDigit(c))
        {
            return 0;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - L'0');
        if (value > std::numeric_limits<std::uint32_t>::max())
        {
            return 0;
        }
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

VersionNumber::VersionNumber(const std::wstring& versionText) : text(versionText)
{
    std::wstring copy = versionText;
    const std::size_t slash = copy.find(L'/');
    if (slash != std::wstring::npos)
    {
        if (copy.find(L"/SecHigh") != std::wstring::npos)
        {
            securityLevel = 2;
        }
        else if (copy.find(L"/SecCritical") != std::wstring::npos)
        {
            securityLevel = 3;
        }
        else if (copy.find(L"/SecExtreme") != std::wstring::npos)
        {
            securityLevel = 4;
        }
        copy.resize(slash);
        text.clear();
    }
    std::size_t first = 0;
    while (first < copy.size() && !IsDecimalDigit(copy[first]))
    {
        ++first;
    }
    std::size_t last = copy.size();
    while (last > first && !IsDecimalDigit(copy[last - 1]))
    {
        --last;
    }
    const std::wstring part = copy.substr(first, last - first);
    if (part.empty())
    {
        return;
    }
    std::vector<std::wstring> pieces(1);
    for (const wchar_t c : part)
    {
        if (c == L'.')
        {
            pieces.emplace_back();
        }
        else
        {
            pieces.back().push_back(c);
        }
    }
    std::uint32_t* const fields[] = {&major, &minor, &build};
    for (std::size_t index = 0; index < 3 && index < pieces.size(); ++index)
    {
        *fields[index] = PieceNumber(pieces[index]);
    }
}

bool VersionNumber::operator<(const VersionNumber& other) const
{
    return std::tie(major, minor, build) < std::tie(other.major, other.minor, other.build);
}

}  // namespace klhelper
