#include "app/ui/Translation.h"

#include <cwctype>
#include <mutex>
#include <optional>
#include <utility>

#include "app/environment/StandardUserDefaults.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/menus/WindowsMenu.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/SegmentedView.h"
#include "platform/application/windows/views/TextFieldView.h"

namespace klui
{
namespace
{

std::wstring NumberedPlaceholder(std::size_t index)
{
    return L"%" + std::to_wstring(index) + L"%";
}

std::wstring PositionalSpecifier(std::size_t index)
{
    return L"%" + std::to_wstring(index) + L"$@";
}

void ReplaceEveryPlaceholder(std::wstring& text, const std::wstring& from, const std::wstring& to)
{
    for (std::size_t at = text.find(from); at != std::wstring::npos;
         at = text.find(from, at + to.size()))
    {
        text.replace(at, from.size(), to);
    }
}

// The index of a positional specifier "%N$@" at `at` (which holds the "%"),
// with the specifier's end; nothing when none starts there. At most nine
// digits, so that the index cannot overflow.
std::optional<std::pair<std::size_t, std::size_t>> SpecifierAt(const std::wstring& format,
                                                               std::size_t at)
{
    constexpr std::size_t kMaximumDigits = 9;
    std::size_t end = at + 1;
    std::size_t index = 0;
    while (end < format.size() && end - at - 1 < kMaximumDigits && format[end] >= L'0' &&
           format[end] <= L'9')
    {
        index = index * 10 + static_cast<std::size_t>(format[end] - L'0');
        ++end;
    }
    if (end == at + 1 || end + 1 >= format.size() || format[end] != L'$' || format[end + 1] != L'@')
    {
        return std::nullopt;
    }
    return std::make_pair(index, end + 2);
}

// One text of a window: translated when the lookup knows it.
std::string TranslatedText(const std::string& text)
{
    return klhelper::WStringToUtf8(TLN(klhelper::Utf8ToWString(text)));
}

}  // namespace

std::wstring TLN(const std::wstring& identifier)
{
    if (identifier.empty())
    {
        return identifier;
    }
    return TranslateWithEnglishFallback(identifier);
}

std::wstring TLC(const wchar_t* identifier)
{
    return TLN(identifier == nullptr ? std::wstring() : std::wstring(identifier));
}

void InstallWindowMenuTexts()
{
    klplatform::SetWindowsMenuTitleSource(
        [] { return klhelper::WStringToUtf8(TLC(L"IDS_WINDOWS_MENU_TITLE")); });
}

std::wstring StringByReplacingWFormatPlaceholders(const std::wstring& text)
{
    std::wstring converted = text;
    for (std::size_t index = 1;; ++index)
    {
        const std::wstring placeholder = NumberedPlaceholder(index);
        if (converted.find(placeholder) == std::wstring::npos)
        {
            break;
        }
        ReplaceEveryPlaceholder(converted, placeholder, PositionalSpecifier(index));
    }
    return converted;
}

std::wstring StringByReplacingWFormatPlaceholdersInStringWithId(const wchar_t* identifier)
{
    return StringByReplacingWFormatPlaceholders(TLC(identifier));
}

std::wstring FormatWithArguments(const std::wstring& format,
                                 const std::vector<std::wstring>& arguments)
{
    std::wstring result;
    result.reserve(format.size());
    std::size_t at = 0;
    while (at < format.size())
    {
        const std::size_t percent = format.find(L'%', at);
        if (percent == std::wstring::npos)
        {
            result.append(format, at, std::wstring::npos);
            break;
        }
        result.append(format, at, percent - at);
        if (percent + 1 < format.size() && format[percent + 1] == L'%')
        {
            result.push_back(L'%');
            at = percent + 2;
            continue;
        }
        const auto specifier = SpecifierAt(format, percent);
        if (specifier && specifier->first >= 1 && specifier->first <= arguments.size())
        {
            result += arguments[specifier->first - 1];
            at = specifier->second;
            continue;
        }
        result.push_back(L'%');
        at = percent + 1;
    }
    return result;
}

std::wstring StringWithFormatId(const wchar_t* identifier,
                                const std::vector<std::wstring>& arguments)
{
    return FormatWithArguments(StringByReplacingWFormatPlaceholdersInStringWithId(identifier),
                               arguments);
}

std::wstring LanguageStringOf(const std::wstring& preferredLanguage)
{
    if (preferredLanguage == L"zh-Hant" || preferredLanguage == L"zh-Hant_TW")
    {
        return L"zhTW";
    }
    if (preferredLanguage == L"zh-Hans")
    {
        return L"zhCN";
    }
    return preferredLanguage.substr(0, preferredLanguage.find(L'-'));
}

std::wstring LanguageString()
{
    const std::optional<std::vector<std::wstring>> languages =
        StandardUserDefaults::AppleLanguages();
    if (!languages || languages->empty())
    {
        return L"en";
    }
    return LanguageStringOf(languages->front());
}

void TranslateViewStrings(klplatform::HeadlessView& view)
{
    const std::string toolTip = view.GetToolTip();
    if (!toolTip.empty())
    {
        view.SetToolTip(TranslatedText(toolTip));
    }
    if (auto* const button = dynamic_cast<klplatform::ButtonView*>(&view))
    {
        button->SetTitle(TranslatedText(button->GetTitle()));
    }
    if (auto* const field = dynamic_cast<klplatform::TextFieldView*>(&view))
    {
        field->SetText(TranslatedText(field->GetText()));
    }
    for (const auto& subview : view.GetSubviews())
    {
        TranslateViewStrings(*subview);
    }
}

void TranslateMenuStrings(klplatform::HeadlessMenu& menu)
{
    menu.title = TranslatedText(menu.title);
    std::vector<std::string> items = menu.GetItems();
    for (std::string& item : items)
    {
        item = TranslatedText(item);
    }
    menu.SetItems(std::move(items));
}

void TranslateWindowStrings(klplatform::HeadlessWindow& window)
{
    const std::string title = window.GetTitle();
    const std::string translated = TranslatedText(title);
    if (translated != title)
    {
        window.SetTitle(translated);
    }
    if (const auto content = window.GetContentView())
    {
        TranslateViewStrings(*content);
    }
}

}  // namespace klui
