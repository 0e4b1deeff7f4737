#pragma once

#include <string>

namespace Json
{
class Value;
}

namespace klhelper
{

// Reading the JSON texts of settings policies. Stateless; any thread; nothing
// throws. A text is read as UTF-8 with comments allowed; only a JSON object is
// accepted, since every policy text is one.
bool ParsePolicyJsonObject(const std::wstring& text, Json::Value& object);

// A policy text of the kind that names its access type: the object and its
// "AccessType". False when the text is no object or has no "AccessType";
// false, with "<reader>: AccessType is not an integer" logged at the error
// level, when that member is no integer.
bool ParseAccessTypePolicy(const std::wstring& text, const wchar_t* reader, Json::Value& object,
                           int& accessType);

// A JSON integer held as a signed number that fits in 32 bits (1.0 or "1" is not one).
bool IsPolicyJsonInt(const Json::Value& value);

// A missing member or one of another kind leaves the output untouched and answers false.
bool ReadIntMember(const Json::Value& object, const char* name, int& value);
bool ReadBoolMember(const Json::Value& object, const char* name, bool& value);
bool ReadStringMember(const Json::Value& object, const char* name, std::wstring& value);

}  // namespace klhelper
