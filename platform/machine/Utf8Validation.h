#pragma once

#include <cstddef>
#include <string>

namespace klplatform
{

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short. Any thread.
bool IsValidUtf8(const char* bytes, std::size_t length);
inline bool IsValidUtf8(const std::string& text)
{
    return IsValidUtf8(text.data(), text.size());
}

}  // namespace klplatform
