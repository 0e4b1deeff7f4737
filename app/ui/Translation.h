#pragma once

#include <functional>
#include <string>
#include <vector>

namespace klplatform
{
struct HeadlessMenu;
class HeadlessView;
class HeadlessWindow;
}  // namespace klplatform

// The interface's own lookup of the texts its windows show. Windows and
// controls are built with IDS_ identifiers in place of words and translated
// once they are made; code that builds texts itself uses the same lookup,
// also for format texts whose placeholders are numbered in the core's style
// ("%1%"). No state of its own; any thread (the window functions on the
// thread that owns the windows).
namespace klui
{

// The text of the identifier in the user's language, else in English, else
// the identifier itself; a text that is no identifier passes unchanged and
// the empty text gives the empty text. Logs nothing.
std::wstring TLN(const std::wstring& identifier);
// The same for a constant identifier.
std::wstring TLC(const wchar_t* identifier);

// Every numbered placeholder "%N%" replaced by the positional specifier
// "%N$@" of the same index, for N = 1, 2, … up to the first index the text
// lacks: the indices must run on from 1, so "%1% %3%" converts only "%1%",
// and "%10%" converts only when "%1%" to "%9%" are all there. Every
// occurrence of an index is converted.
std::wstring StringByReplacingWFormatPlaceholders(const std::wstring& text);
// TLC of the identifier with its placeholders converted.
std::wstring StringByReplacingWFormatPlaceholdersInStringWithId(const wchar_t* identifier);

// The window layer's own menu texts (the Windows menu's title) are the
// program's texts from now on, looked up whenever a menu is built. The
// application delegate installs them. Any thread.
void InstallWindowMenuTexts();

// Fills a converted format text: "%N$@" takes the N-th argument (from 1),
// "%%" gives "%". A specifier whose index has no argument, and every other
// "%", stays as written, so that a translation with more placeholders than
// its caller fills shows the gap instead of reading past the arguments.
std::wstring FormatWithArguments(const std::wstring& format,
                                 const std::vector<std::wstring>& arguments);
// The translated text of the identifier with its placeholders filled: the
// first argument at placeholder 1, the second at placeholder 2, whatever
// their order in the text.
std::wstring StringWithFormatId(const wchar_t* identifier,
                                const std::vector<std::wstring>& arguments);

// The short code of the user's first preferred language: "zhTW" for
// "zh-Hant" and "zh-Hant_TW", "zhCN" for "zh-Hans", else the code before its
// first "-" ("de" of "de-AT"). "en" when no language is set.
std::wstring LanguageString();
// The same rule for one language code.
std::wstring LanguageStringOf(const std::wstring& preferredLanguage);

// Translates a window made with identifiers: its title, then the tool tips,
// button titles and field texts of its views, all the way down. A text that
// is no identifier is left as it is, so translating twice changes nothing.
void TranslateWindowStrings(klplatform::HeadlessWindow& window);
// The same for one view and everything inside it.
void TranslateViewStrings(klplatform::HeadlessView& view);
// The same for a menu: its title, then each entry's title in order.
void TranslateMenuStrings(klplatform::HeadlessMenu& menu);

}  // namespace klui
