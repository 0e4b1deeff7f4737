#pragma once

#include <string>

namespace Json
{
class Value;
}

namespace klshared
{

// Reading the JSON texts of settings policies. A text is read as UTF-8 with
// comments allowed; only a JSON object is accepted, since every policy text
// is one. The member readers never throw: a missing member or one of another
// kind leaves the output untouched and answers false.
bool ParsePolicyJsonObject(const std::wstring& text, Json::Value& object);
bool ReadIntMember(const Json::Value& object, const char* name, int& value);
bool ReadBoolMember(const Json::Value& object, const char* name, bool& value);
bool ReadStringMember(const Json::Value& object, const char* name, std::wstring& value);

}  // namespace klshared
