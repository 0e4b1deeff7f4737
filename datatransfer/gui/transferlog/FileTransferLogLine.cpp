/*
 * Turns a text into a time-stamped line that ends in a line feed, and such a line back into UTF-8
 * label text without its ending.
 */
#include "datatransfer/gui/transferlog/FileTransferLogLine.h"

#include <cwchar>

#include "core/text/TextConversion.h"

namespace klgui
{

std::wstring TimeStampedLogLine(const std::wstring& text, std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t stamp[16];
    std::swprintf(stamp, sizeof(stamp) / sizeof(stamp[0]), L"%02d:%02d:%02d ", local.tm_hour,
                  local.tm_min, local.tm_sec);
    return stamp + text + L"\n";
}

std::string LogLineLabel(const std::wstring& line)
{
    std::wstring text = line;
    // Strips line ends of either kind in any number, but only at the tail: "a\nb\r\n" becomes
    // "a\nb".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
    {
        text.pop_back();
    }
    return klhelper::WStringToUtf8(text);
}

}  // namespace klgui
