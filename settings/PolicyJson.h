#pragma once

#include <optional>
#include <string>

#include <json/value.h>

namespace klhelper
{

// Reading of the JSON texts that settings policies carry. Stateless; any
// thread; nothing throws.

// The text (wide, read as UTF-8, comments allowed) as a JSON object; nothing
// when it does not parse or its top level is not an object.
std::optional<Json::Value> ParsePolicyJsonObject(const std::wstring& text);

// A JSON integer held as a signed number that fits in 32 bits.
bool IsPolicyJsonInt(const Json::Value& value);

}  // namespace klhelper
