#pragma once

#include <string>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

// A measurement beside the property-list reader and writer: the same
// conversions through libplist, for the fuzz targets, the benchmark and the
// comparison of stored files. Nothing of the program uses them. Any thread.

bool ParsePlistXmlWithLibrary(const std::string& xml, PlistValue& result, std::string& error);
bool ParsePlistBinaryWithLibrary(const std::string& bytes, PlistValue& result, std::string& error);
// Empty when the value has no libplist form (a date beyond its 32-bit
// seconds).
std::string WritePlistXmlWithLibrary(const PlistValue& value);

}  // namespace klhelper
