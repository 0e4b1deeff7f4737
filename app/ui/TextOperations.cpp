#include "app/ui/TextOperations.h"

#include <cwctype>
#include <vector>

#include "core/system/SystemInformation.h"
#include "core/text/PasteboardText.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"

namespace klui
{
namespace
{

std::wstring ReplaceEvery(const std::wstring& text, const std::wstring& from,
                          const std::wstring& to)
{
    std::wstring result;
    result.reserve(text.size());
    std::size_t at = 0;
    for (std::size_t found = text.find(from); found != std::wstring::npos;
         found = text.find(from, at))
    {
        result.append(text, at, found - at);
        result += to;
        at = found + from.size();
    }
    result.append(text, at, std::wstring::npos);
    return result;
}

// The part of that index (from 0) of the text split at ".", if it has one.
bool VersionPart(const std::wstring& version, std::size_t index, std::wstring& part)
{
    std::size_t start = 0;
    for (std::size_t each = 0; each < index; ++each)
    {
        const std::size_t dot = version.find(L'.', start);
        if (dot == std::wstring::npos)
        {
            return false;
        }
        start = dot + 1;
    }
    part = version.substr(start, version.find(L'.', start) - start);
    return true;
}

// The platform's integer value of a text: blanks, an optional sign and the
// leading digits; 0 without digits.
std::uint32_t VersionPartInteger(const std::wstring& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
    {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
    {
        negative = text[at] == L'-';
        ++at;
    }
    std::uint32_t value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
    {
        value = value * 10u + static_cast<std::uint32_t>(text[at] - L'0');
    }
    return negative ? 0u - value : value;
}

std::uint32_t VersionPartValue(const std::wstring& version, std::size_t index)
{
    std::wstring part;
    return VersionPart(version, index, part) ? VersionPartInteger(part) : 0;
}

}  // namespace

std::wstring StringByReplacingWindowsNewlinesWithUnixNewlines(const std::wstring& text)
{
    return ReplaceEvery(text, L"\r\n", L"\n");
}

std::wstring StringByReplacingUnixNewlinesWithWindowsNewLines(const std::wstring& text)
{
    return ReplaceEvery(StringByReplacingWindowsNewlinesWithUnixNewlines(text), L"\n", L"\r\n");
}

std::wstring StringByAppendingNullCharacter(const std::wstring& text)
{
    std::wstring result = text;
    result.push_back(L'\0');
    return result;
}

std::wstring BinaryStringWithInteger(std::uint32_t value)
{
    std::wstring digits;
    for (int bit = 31; bit >= 0; --bit)
    {
        digits.push_back((value >> bit) & 1u ? L'1' : L'0');
        if (bit % 8 == 0 && bit != 0)
        {
            digits.push_back(L' ');
        }
    }
    return digits;
}

void CopyToClipboard(const std::wstring& text)
{
    CopyToClipboard(text, klplatform::MainLoop::Instance());
}

void CopyToClipboard(const std::wstring& text, klplatform::MainLoop& loop)
{
    loop.Post([text]()
              { klhelper::CopyTextToPasteboard(klplatform::Pasteboard::General(), text); });
}

bool OpenAsURL(const std::wstring& text)
{
    return klhelper::OpenURL(text);
}

std::uint32_t MajorVersion(const std::wstring& version)
{
    return VersionPartValue(version, 0);
}

std::uint32_t MinorVersion(const std::wstring& version)
{
    return VersionPartValue(version, 1);
}

std::uint32_t BuildNumber(const std::wstring& version)
{
    return VersionPartValue(version, 2);
}

}  // namespace klui
