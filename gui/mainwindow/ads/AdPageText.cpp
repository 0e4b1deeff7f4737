#include "gui/mainwindow/ads/AdPageText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "core/text/TextConversion.h"
#include "platform/application/webview/HeadlessWebView.h"

namespace klgui
{
namespace
{

// Elements whose content is no text of the page.
const char* const kSkippedElements[] = {"script", "style", "head", "title", "noscript"};
// Elements that start a line of their own.
const char* const kBlockElements[] = {"p",  "div", "li", "ul", "ol", "tr",      "table", "h1",
                                      "h2", "h3",  "h4", "h5", "h6", "section", "hr"};
// A line break is a line of its own: several make empty lines.
// The longest character reference read ("&#x10FFFF;" and the named ones).
constexpr std::size_t kLongestReference = 10;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool IsOneOf(const std::string& name, const char* const* begin, const char* const* end)
{
    return std::any_of(begin, end, [&name](const char* known) { return name == known; });
}

// The element's name of the tag from `open` ('<') to `close` ('>'),
// lower case, without the '/' of an end tag.
std::string TagName(const std::string& html, std::size_t open, std::size_t close, bool& endTag)
{
    std::size_t at = open + 1;
    endTag = at < close && html[at] == '/';
    if (endTag)
    {
        ++at;
    }
    std::size_t end = at;
    while (end < close && std::isalnum(static_cast<unsigned char>(html[end])))
    {
        ++end;
    }
    return Lower(html.substr(at, end - at));
}

// The character `reference` stands for ("amp", "#60", "#x3C"), as UTF-8;
// empty when it names none.
std::string DecodeReference(const std::string& reference)
{
    static const struct
    {
        const char* name;
        const char* text;
    } kNamed[] = {{"amp", "&"},  {"lt", "<"},   {"gt", ">"},          {"quot", "\""},
                  {"apos", "'"}, {"nbsp", " "}, {"copy", "\xC2\xA9"}, {"reg", "\xC2\xAE"}};
    for (const auto& named : kNamed)
    {
        if (reference == named.name)
        {
            return named.text;
        }
    }
    if (reference.size() < 2 || reference[0] != '#')
    {
        return std::string();
    }
    const bool hex = reference[1] == 'x' || reference[1] == 'X';
    const std::string digits = reference.substr(hex ? 2 : 1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(),
                     [hex](unsigned char c) { return hex ? std::isxdigit(c) : std::isdigit(c); }))
    {
        return std::string();
    }
    const unsigned long value = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // No NUL, no surrogate halves, nothing beyond the last code point.
    if (value == 0 || value > kLastCodePoint || (value >= 0xD800 && value <= 0xDFFF))
    {
        return std::string();
    }
    return klhelper::WStringToUtf8(std::wstring(1, static_cast<wchar_t>(value)));
}

// Appends `html[from, to)` with its character references decoded.
void AppendDecoded(const std::string& html, std::size_t from, std::size_t to, std::string& out)
{
    for (std::size_t i = from; i < to; ++i)
    {
        if (html[i] == '&')
        {
            const std::size_t limit = std::min(to, i + 2 + kLongestReference);
            const std::size_t semicolon = html.find(';', i + 1);
            if (semicolon != std::string::npos && semicolon < limit)
            {
                const std::string decoded = DecodeReference(html.substr(i + 1, semicolon - i - 1));
                if (!decoded.empty())
                {
                    out += decoded;
                    i = semicolon;
                    continue;
                }
            }
        }
        out += html[i];
    }
}

// Blanks collapsed into one space, no blank at a line's ends, no empty
// line at the ends and never two in a row.
std::string Tidy(const std::string& raw)
{
    std::string out;
    bool blank = false;
    int newlines = 0;
    for (const char c : raw)
    {
        if (c == '\n')
        {
            blank = false;
            newlines = out.empty() ? 0 : std::min(newlines + 1, 2);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c)))
        {
            blank = newlines == 0 && !out.empty();
            continue;
        }
        if (newlines > 0)
        {
            out.append(static_cast<std::size_t>(newlines), '\n');
            newlines = 0;
        }
        else if (blank)
        {
            out += ' ';
        }
        blank = false;
        out += c;
    }
    return out;
}

// `text` cut to at most `limit` bytes, at the start of a UTF-8 character.
void CutAtCharacter(std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
    {
        return;
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
    {
        --end;
    }
    text.resize(end);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    {
        text.pop_back();
    }
}

}  // namespace

AdPageText AdPageText::Read(const std::string& html)
{
    AdPageText page;
    const std::string title = klplatform::HeadlessWebView::TitleOfPage(html);
    AppendDecoded(title, 0, title.size(), page.title);
    CutAtCharacter(page.title, kMaximumText);

    const std::string lower = Lower(html);
    std::string raw;
    std::size_t at = 0;
    while (at < html.size() && raw.size() < 2 * kMaximumText)
    {
        const std::size_t open = html.find('<', at);
        const std::size_t close = open == std::string::npos ? open : html.find('>', open);
        if (close == std::string::npos)
        {
            // No more tags: the rest is text.
            AppendDecoded(html, at, html.size(), raw);
            break;
        }
        AppendDecoded(html, at, open, raw);
        bool endTag = false;
        const std::string name = TagName(html, open, close, endTag);
        at = close + 1;
        if (!endTag && IsOneOf(name, std::begin(kSkippedElements), std::end(kSkippedElements)) &&
            html[close - 1] != '/')
        {
            // A script's "<" is no tag: the element ends at its end tag alone.
            at = lower.find("</" + name, at);
            if (at == std::string::npos)
            {
                break;
            }
            at = html.find('>', at);
            at = at == std::string::npos ? html.size() : at + 1;
        }
        else if (name == "br")
        {
            raw += '\n';
        }
        else if (IsOneOf(name, std::begin(kBlockElements), std::end(kBlockElements)))
        {
            // A block starts a line; blocks that meet start only one.
            if (raw.empty() || raw.back() != '\n')
            {
                raw += '\n';
            }
        }
        else if (name == "td" || name == "th")
        {
            raw += ' ';
        }
    }
    page.text = Tidy(raw);
    CutAtCharacter(page.text, kMaximumText);
    return page;
}

}  // namespace klgui
