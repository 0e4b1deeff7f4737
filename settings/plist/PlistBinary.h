#pragma once

#include <cstddef>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

// The binary form of property lists ("bplist00"), in which the platform's own
// preference writer keeps preference files and which python's plistlib writes
// with FMT_BINARY. This program reads it and writes XML.

// Whether the bytes start like a binary property list.
bool IsPlistBinary(const std::string& bytes);

// Parses a whole file: header, objects, offset table and trailer. Takes the
// kinds plistlib writes: booleans, integers (1, 2, 4 and 8 bytes, and the
// 16-byte form for -2^63 .. 2^64 - 1), reals of 4 and 8 bytes, dates (whole
// seconds, rounded down), data, ASCII and UTF-16 strings, arrays, and
// dictionaries with string keys; objects may be referred to more than once.
//
// Rejects, with a reason in `error`: anything outside the buffer, offsets
// outside the object area, objects that overlap, a reference cycle, nesting
// deeper than kMaxPlistDepth containers, values that would expand beyond
// kMaxPlistBinaryExpansion bytes, null, uid, set and fill objects, invalid
// UTF-16, a text with a character that XML 1.0 does not allow (the XML form
// could not keep it), and dates outside the years 1 to 9999. Never reads past
// the buffer.
bool ParsePlistBinary(const std::string& bytes, PlistValue& result, std::string& error);

// Preference files hold kilobytes. Objects referred to many times expand on
// every reference (an array of a thousand references to one megabyte of data
// is a gigabyte), so the values read from one file may take at most this much
// memory, counted as the size of each value plus its text or data.
constexpr std::size_t kMaxPlistBinaryExpansion = std::size_t{32} << 20;

}  // namespace klhelper
