#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

// The XML form of property lists, as the preference files hold it and as
// other tools (python's plistlib among them) read and write it.

// Parses a whole document: an optional XML declaration, document type and
// comments, then one value, normally inside <plist>. Rejects, with a reason
// in `error`, what is not well-formed, not valid UTF-8, holds a character
// that XML 1.0 does not allow (a control character other than tab, line feed
// and carriage return, U+FFFE or U+FFFF; raw or as a character reference),
// is nested more than kMaxPlistDepth containers deep, or holds an integer
// outside -2^63 .. 2^64 - 1. Never reads past the text.
bool ParsePlistXml(const std::string& xml, PlistValue& result, std::string& error);

constexpr int kMaxPlistDepth = 128;

// Whether XML 1.0 allows the character: tab, line feed, carriage return and
// everything from U+0020 up except surrogates, U+FFFE and U+FFFF. Readers of
// the other forms take no text that the XML form could not keep.
bool IsXmlCharacter(std::uint32_t codePoint);
// Bytes of the character at `pos` of UTF-8 text when XML forbids it, else 0.
// Of valid UTF-8 only a C0 control and U+FFFE/U+FFFF can be forbidden.
std::size_t ForbiddenXmlCharacterLength(const std::string& text, std::size_t pos);

// The document for a value, in the layout plistlib writes (tab indentation,
// data as Base64 lines). The characters that XML 1.0 does not allow (see
// above) cannot appear in the document and are written as '?'.
std::string WritePlistXml(const PlistValue& value);

}  // namespace klhelper
