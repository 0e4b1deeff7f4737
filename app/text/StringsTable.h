#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// One language's strings table (Localizable.strings in a language folder
// "<lang>.lproj"). The file is UTF-8 (a leading byte-order mark is skipped)
// and holds one entry per line, of the form
//
//   "IDS_OK" = "OK";
//
// with white space, "// …" line comments and "/* … */" comments between the
// entries (an entry does not continue on the next line).
// Inside the quotes, \" \\ \n \t and \r stand for their characters. An entry
// that is not of this form is skipped up to the end of its line and its
// line number noted; the entries around it still count. A later entry of the
// same identifier replaces an earlier one. Immutable once built; any thread.
class StringsTable
{
public:
    // The entries of a table text; the lines of skipped entries (counting
    // from 1) go to `badLines` when it is given.
    static StringsTable Parse(const std::string& content,
                              std::vector<std::size_t>* badLines = nullptr);
    // The table of a file; none when it cannot be read. Skipped entries are
    // logged (level 200) with the file's path.
    static std::optional<StringsTable> Load(const std::string& path);

    std::optional<std::wstring> Lookup(const std::wstring& id) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    std::unordered_map<std::wstring, std::wstring> m_entries;
};
