#pragma once

#include <cstdint>
#include <string>

#include "core/bytes/PropertyValue.h"

namespace klgui
{

// A settings value as a whole number (a flag as 0 or 1, a decimal rounded);
// `fallback` for a text, a list or none.
std::int64_t WholeNumberOf(const klhelper::PropertyValue& value, std::int64_t fallback = 0);
// `number` in the kind of `like` (a 64-bit one stays 64-bit, a flag a flag,
// a decimal a decimal); a 32-bit number otherwise.
klhelper::PropertyValue NumberLike(const klhelper::PropertyValue& like, std::int64_t number);
// The translation of a text identifier, as UTF-8.
std::string LocalisedText(const wchar_t* id);
// The shortest decimal text of `number` ("0.5", "0.12", "1").
std::string DecimalText(double number);
// The whole of `text` as a decimal number; false for anything else.
bool ParseDecimal(const std::string& text, double& number);

}  // namespace klgui
