#pragma once

#include <string>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

// A whole property list in either stored form: binary when it starts with
// "bplist00" (see PlistBinary.h), XML otherwise (see PlistXml.h). Files are
// always written as XML.
bool ParsePlist(const std::string& bytes, PlistValue& result, std::string& error);

}  // namespace klhelper
