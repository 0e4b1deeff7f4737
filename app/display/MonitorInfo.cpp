#include "app/display/MonitorInfo.h"

#include <algorithm>
#include <limits>

#include "core/errors/CException.h"

namespace klshared
{
namespace
{

// The pieces of `text` between runs of the separators; empty ones skipped.
std::vector<std::wstring> SplitAtAny(const std::wstring& text, const wchar_t* separators)
{
    std::vector<std::wstring> pieces;
    std::wstring::size_type start = 0;
    while (start < text.size())
    {
        const auto end = text.find_first_of(separators, start);
        const auto stop = end == std::wstring::npos ? text.size() : end;
        if (stop > start)
        {
            pieces.push_back(text.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return pieces;
}

std::int32_t ModeNumber(const std::wstring& part)
{
    std::size_t at = 0;
    bool negative = false;
    if (at < part.size() && (part[at] == L'+' || part[at] == L'-'))
    {
        negative = part[at] == L'-';
        ++at;
    }
    if (at == part.size())
    {
        throw klhelper::CException("display mode: not a number");
    }
    std::int64_t value = 0;
    for (; at < part.size(); ++at)
    {
        if (part[at] < L'0' || part[at] > L'9')
        {
            throw klhelper::CException("display mode: not a number");
        }
        value = value * 10 + (part[at] - L'0');
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
        {
            throw klhelper::CException("display mode: number out of range");
        }
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
    {
        throw klhelper::CException("display mode: number out of range");
    }
    return static_cast<std::int32_t>(value);
}

_devicemode ParseDisplayMode(const std::wstring& piece)
{
    _devicemode mode;
    const std::vector<std::wstring> parts = SplitAtAny(piece, L"xX");
    if (parts.size() != 4)
    {
        return mode;
    }
    mode.width = ModeNumber(parts[0]);
    mode.height = ModeNumber(parts[1]);
    mode.bitsPerPixel = ModeNumber(parts[2]);
    mode.frequency = ModeNumber(parts[3]);
    return mode;
}

}  // namespace

int GetMonitorCount()
{
    return 1;
}

std::shared_ptr<std::vector<_devicemode>> CMonitorInfo::ParseDisplayModes(const std::wstring& text)
{
    auto modes = std::make_shared<std::vector<_devicemode>>();
    for (const std::wstring& piece : SplitAtAny(text, L",;"))
    {
        modes->push_back(ParseDisplayMode(piece));
    }
    std::stable_sort(modes->begin(), modes->end(),
                     [](const _devicemode& a, const _devicemode& b)
                     { return a.width != b.width ? a.width < b.width : a.height < b.height; });
    return modes;
}

}  // namespace klshared
