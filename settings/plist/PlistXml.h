#pragma once

#include <string>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

// The XML form of property lists, as the preference files hold it and as
// other tools (python's plistlib among them) read and write it.

// Parses a whole document: an optional XML declaration, document type and
// comments, then one value, normally inside <plist>. Rejects, with a reason
// in `error`, what is not well-formed, not valid UTF-8, nested more than
// kMaxPlistDepth containers deep, or holds an integer outside the signed
// 64-bit range. Never reads past the text.
bool ParsePlistXml(const std::string& xml, PlistValue& result, std::string& error);

constexpr int kMaxPlistDepth = 128;

// The document for a value, in the layout plistlib writes (tab indentation,
// data as Base64 lines). Control characters other than tab, line feed and
// carriage return cannot appear in XML 1.0 text and are written as '?'.
std::string WritePlistXml(const PlistValue& value);

}  // namespace klhelper
