#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "settings/plist/PlistValue.h"

namespace klhelper
{

// Conversions between the core's values (wide strings, vectors, byte arrays)
// and property-list values. All of them copy.

// Text toward the property list ends at the first zero character; characters
// that are not Unicode scalar values become '?'.
std::string WStringToPlistText(const std::wstring& text);
PlistValue PlistStringFromWString(const std::wstring& text);
// The text of a string value; the empty text for null or another type.
std::wstring PlistTextToWString(const PlistValue* value);
std::wstring Utf8PlistTextToWString(const std::string& text);

// The text in precomposed canonical form (Unicode normalisation form C).
std::wstring NormalizeWString(const std::wstring& text);

// Array builders convert every element in order; the readers skip elements
// of an unexpected type. Numbers are integers, reals and booleans; a real is
// truncated toward zero and saturated to the element's range.
PlistValue PlistArrayFromStringVector(const std::vector<std::wstring>& texts);
std::vector<std::wstring> StringVectorFromPlistArray(const PlistValue* array);
PlistValue PlistArrayFromIntVector(const std::vector<int>& numbers);
std::vector<int> IntVectorFromPlistArray(const PlistValue* array);
PlistValue PlistArrayFromUnsignedVector(const std::vector<std::uint32_t>& numbers);
std::vector<std::uint32_t> UnsignedVectorFromPlistArray(const PlistValue* array);
PlistValue PlistArrayFromBoolVector(const std::vector<bool>& flags);
std::vector<bool> BoolVectorFromPlistArray(const PlistValue* array);
PlistValue PlistArrayFromDataVector(const std::vector<ByteArrayTuple>& arrays);
std::vector<ByteArrayTuple> DataVectorFromPlistArray(const PlistValue* array);

PlistValue PlistDataFromByteArray(const ByteArrayTuple& bytes);
// A new shared byte array holding a copy; null or another type gives the
// empty array (length 0, no buffer).
ByteArrayTuple ByteArrayFromPlistData(const PlistValue* data);

// The property list stored in a file (binary or XML), whatever its type;
// nothing when the file is missing or cannot be parsed.
std::optional<PlistValue> ReadPropertyListFile(const std::string& path);

}  // namespace klhelper
