#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace klhelper
{

// Base64 with the standard alphabet (A-Z, a-z, 0-9, '+', '/') and '=' padding,
// without line breaks.
std::string Base64Encode(const std::uint8_t* bytes, std::size_t length);

// Whether the character is one of the alphabet's 64 (not the padding '=').
bool IsBase64Character(char c);

// Decodes from the start of the text up to the first '=' or the first
// character outside the alphabet; whatever follows is ignored. A final group
// of two or three characters gives one or two bytes, a lone character none.
std::string Base64Decode(const std::string& text);

// The tuple's bytes encoded, as a wide text.
std::wstring Base64Encode(const ByteArrayTuple& bytes);

// Decodes the UTF-8 form of the text into a new buffer; an empty result has
// length 0 and no buffer.
ByteArrayTuple Base64Decode(const std::wstring& text);

}  // namespace klhelper
