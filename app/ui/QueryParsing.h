#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The query parameters of an address (the part after the first "?", up to
// a "#"). The address is outside text: nothing here reads past its end, and
// a "%" that starts no complete escape keeps its characters. No state; any
// thread.
namespace klui
{

// The value of the named parameter, or nothing. The query is split at "&",
// each part at "="; only parts with exactly one "=" count. A name matches
// ignoring case after its escapes are replaced (as UTF-8); the value comes
// back as sent with only its escapes replaced. When the name occurs more than
// once the last occurrence wins; "name=" gives the empty text.
std::optional<std::wstring> StringForQueryParameter(const std::wstring& url,
                                                    const std::wstring& name);

// Nothing when StringForQueryParameter gives nothing; else the integer value
// of that text (its leading sign and digits, 0 without any), so a value that
// is no number gives 0. Values beyond 64 bits saturate.
std::optional<std::int64_t> NumberForQueryParameter(const std::wstring& url,
                                                    const std::wstring& name);

}  // namespace klui
