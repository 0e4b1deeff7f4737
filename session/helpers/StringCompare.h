#pragma once

#include <cstdint>
#include <locale>
#include <string>

namespace klshared
{

// A comparison predicate over wide strings by the collation of the user's
// native locale. Mode 1 answers "a sorts before b", mode 2 "a sorts after
// b", mode 4 "a does not sort after b"; every other mode answers false.
// The first predicate of the process logs the locale's name once.
//
// Any thread; a copy carries the locale and mode and fetches the
// collation again.
class StringCompare
{
public:
    static constexpr std::int32_t kBefore = 1;
    static constexpr std::int32_t kAfter = 2;
    static constexpr std::int32_t kNotAfter = 4;

    explicit StringCompare(std::int32_t mode);
    StringCompare(const StringCompare& other);
    StringCompare& operator=(const StringCompare&) = delete;

    bool operator()(const std::wstring& a, const std::wstring& b) const;

private:
    std::locale m_locale;
    std::int32_t m_mode;
    const std::collate<wchar_t>& m_collate;
};

// The "sorts before" predicate, as participant lists sort names.
StringCompare MakeStringCompare();

}  // namespace klshared
