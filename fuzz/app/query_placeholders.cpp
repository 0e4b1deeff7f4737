// Outside texts of the interface: the query parameters of an address (from
// embedded web pages and scheme calls) and the placeholders of translated
// format texts. The first byte's low bits choose how long the parameter
// name is; the rest is the address (UTF-8). Nothing may crash or read past
// its text: a text without "%" passes the conversion and the formatting
// unchanged, a converted text keeps no placeholder 1, a found parameter
// also has a number, and filling a converted text never shows an argument
// at a specifier it does not hold.
#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/QueryParsing.h"
#include "app/ui/Translation.h"
#include "core/text/TextConversion.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    klfuzz::FuzzInput input(data, size);
    const std::size_t nameLength = input.TakeByte() % 8;
    const std::vector<std::uint8_t> nameBytes = input.TakeBytes(nameLength);
    const std::string name(nameBytes.begin(), nameBytes.end());
    const std::wstring text = klhelper::Utf8ToWString(input.TakeRestAsText());
    const std::wstring wideName = klhelper::Utf8ToWString(name);

    const auto value = klui::StringForQueryParameter(text, wideName);
    const auto number = klui::NumberForQueryParameter(text, wideName);
    Require(value.has_value() == number.has_value());

    const std::wstring converted = klui::StringByReplacingWFormatPlaceholders(text);
    if (text.find(L'%') == std::wstring::npos)
    {
        Require(converted == text);
        Require(klui::FormatWithArguments(text, {L"a"}) == text);
    }
    // Only for index 1: a later index may lose its percent sign to an
    // earlier neighbour ("%2%3%" converts to "%2$@3%") and end the loop.
    if (text.find(L"%1%") != std::wstring::npos)
    {
        Require(converted.find(L"%1%") == std::wstring::npos);
    }
    // An argument that no specifier takes never shows. Its specifier may
    // carry leading zeros ("%01$@" is argument 1 as well).
    const auto holdsArgumentOne = [&converted]
    {
        for (std::size_t at = converted.find(L'%'); at != std::wstring::npos;
             at = converted.find(L'%', at + 1))
        {
            const std::size_t digits = converted.find_first_not_of(L'0', at + 1);
            if (digits != std::wstring::npos && converted.compare(digits, 3, L"1$@") == 0)
            {
                return true;
            }
        }
        return false;
    };
    const std::wstring marker = L"\x1F\x1F";
    if (text.find(marker) == std::wstring::npos)
    {
        const std::wstring filled = klui::FormatWithArguments(converted, {marker});
        Require(filled.find(marker) == std::wstring::npos || holdsArgumentOne());
    }
    return 0;
}
