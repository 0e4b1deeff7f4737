#pragma once

#include <optional>
#include <string>
#include <vector>

// The process's standard user defaults as far as the shell reads them: the
// argument domain (pairs "-Key value" of the command line that the entry
// point recorded; a later pair wins over an earlier one) in front of the
// user's language list of the system. Nothing is cached: every call reads
// the current arguments and environment. Any thread.
class StandardUserDefaults
{
public:
    // The value of "-key" on the command line, as given (UTF-8).
    static std::optional<std::string> ArgumentForKey(const std::string& key);
    static std::optional<std::wstring> StringForKey(const std::string& key);
    // "YES" and "true" (any case) are true, "NO" and "false" false, another
    // text is true when it starts with a non-zero integer; false when absent.
    static bool BoolForKey(const std::string& key);
    // "AppleLanguages": the argument as a list ("(de, en)" or one tag) when
    // given, else the system's preferred languages; none when neither names
    // any.
    static std::optional<std::vector<std::wstring>> AppleLanguages();

    // The entries of a list text such as "(de, \"en-US\")" or "de": blanks and
    // quotes around an entry are removed, empty entries dropped.
    static std::vector<std::wstring> ParseListText(const std::string& text);
};
