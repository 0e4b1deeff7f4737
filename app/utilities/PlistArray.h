#pragma once

#include <optional>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klgui
{

// An array as the text of an XML property list, and back: the form in which
// records that must outlive the process go into a text setting.

// The array's XML property-list document (UTF-8).
std::string PlistRepresentation(const klhelper::PlistValue::ArrayType& array);
// The array of the document; absent when the text is no property list or
// its value is not an array.
std::optional<klhelper::PlistValue::ArrayType> ArrayForPlistRepresentation(const std::string& text);

}  // namespace klgui
