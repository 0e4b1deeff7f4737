#include "app/text/ClientBaseText.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "settings/network/FeatureMasks.h"

namespace klclientbase
{
namespace
{
constexpr wchar_t LeftToRightEmbedding = L'\u202A';
constexpr wchar_t PopDirectionalFormatting = L'\u202C';

// Direction controls removed from typed IDs and passwords.
constexpr std::array<wchar_t, 7> RemovedDirectionControls = {
    L'\u202A', L'\u202B', L'\u202C', L'\u202D', L'\u202E', L'\u206E', L'\u206F'};

std::wstring TwoDigits(std::uint32_t value)
{
    return (value < 10 ? L"0" : L"") + std::to_wstring(value);
}

}  // namespace

std::wstring FormatByteSize(std::int64_t byteCount)
{
    if (byteCount < 10000)
    {
        return std::to_wstring(byteCount) + L" Bytes";
    }
    if (byteCount < 10000000)
    {
        return std::to_wstring(byteCount / 1000) + L" kB";
    }
    return std::to_wstring(byteCount / 1000000) + L" MB";
}

std::wstring FormatDuration(std::uint32_t start)
{
    return FormatDuration(start, static_cast<std::uint32_t>(klhelper::GetTickCount()));
}

std::wstring FormatDuration(std::uint32_t start, std::uint32_t now)
{
    const std::uint32_t elapsed = now - start;
    std::wstring text;
    const bool withHours = elapsed >= 3600000;
    if (withHours)
    {
        text = std::to_wstring(elapsed / 3600000) + L":";
    }
    const std::uint32_t seconds = (elapsed / 1000) % 3600;
    const std::uint32_t minutes = seconds / 60;
    text += withHours ? TwoDigits(minutes) : std::to_wstring(minutes);
    text += L":" + TwoDigits(seconds % 60);
    return text;
}

void WrapLeftToRightEmbedding(std::wstring& text)
{
    if (IsRightToLeftLayout())
    {
        text.insert(text.begin(), LeftToRightEmbedding);
        text.push_back(PopDirectionalFormatting);
    }
}

bool ReplaceForbiddenFileNameChars(const std::wstring& text, std::wstring& out)
{
    out = text;
    bool replaced = false;
    for (wchar_t& c : out)
    {
        if (c == L':')
        {
            c = L'_';
            replaced = true;
        }
    }
    return replaced;
}

void StripDirectionControls(std::wstring& text)
{
    std::replace(text.begin(), text.end(), L'\u00A0', L' ');
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](wchar_t c)
                              {
                                  return std::find(RemovedDirectionControls.begin(),
                                                   RemovedDirectionControls.end(),
                                                   c) != RemovedDirectionControls.end();
                              }),
               text.end());
}

void ReplaceAll(std::wstring& text, const std::wstring& what, const std::wstring& with)
{
    if (what.empty() || with.find(what) != std::wstring::npos)
    {
        return;
    }
    for (std::size_t at = text.find(what); at != std::wstring::npos; at = text.find(what))
    {
        text.replace(at, what.size(), with);
    }
}

std::wstring GetLoginUserPart(const std::wstring& name)
{
    const std::size_t backslash = name.find(L'\\');
    if (backslash != std::wstring::npos)
    {
        return name.substr(backslash + 1);
    }
    return name.substr(0, name.find(L'@'));
}

std::wstring GetLoginDomainPart(const std::wstring& name)
{
    const std::size_t backslash = name.find(L'\\');
    if (backslash != std::wstring::npos)
    {
        return name.substr(0, backslash);
    }
    const std::size_t at = name.find(L'@');
    return at == std::wstring::npos ? std::wstring() : name.substr(at + 1);
}

void getNativeLocale(std::locale& out)
{
    try
    {
        out = std::locale("");
    }
    catch (const std::runtime_error&)
    {
        klhelper::Log(L"getNativeLocale: No native locale found, falling back to classic locale.",
                      klhelper::LogLevelWarning);
        out = std::locale::classic();
    }
}

std::wstring GetModuleAbbreviation()
{
    // The modules with a short code of their own: the module code behind the
    // product's prefix.
    static constexpr std::array<std::uint32_t, 14> ModulesWithCode = {2,  3,  4,  5,  6,  10, 11,
                                                                      12, 17, 20, 21, 23, 24, 25};
    const std::uint32_t module = klhelper::GetEdition();
    if (std::find(ModulesWithCode.begin(), ModulesWithCode.end(), module) == ModulesWithCode.end())
    {
        return L"KL";
    }
    return L"KL" + klhelper::GetModuleCode();
}

std::wstring FormatNumber(std::int32_t value)
{
    return klhelper::IntToString(value);
}

}  // namespace klclientbase
