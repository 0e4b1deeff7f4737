#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klplatform
{

// UTF-8 as boost.locale's coder reads it, the reading of the core's text
// conversions as well. Any thread.

// Decodes the sequence at the start of the `length` bytes: its length (1 to
// 4) with the character in `codePoint`, or 0, `codePoint` untouched, when no
// well-formed sequence starts there (an overlong form, a surrogate, a value
// above U+10FFFF, a stray continuation byte or a sequence cut short).
std::size_t DecodeUtf8Sequence(const char* bytes, std::size_t length, std::uint32_t& codePoint);

// Whether the bytes are well-formed UTF-8, every sequence as above.
bool IsValidUtf8(const char* bytes, std::size_t length);
inline bool IsValidUtf8(const std::string& text)
{
    return IsValidUtf8(text.data(), text.size());
}

}  // namespace klplatform
