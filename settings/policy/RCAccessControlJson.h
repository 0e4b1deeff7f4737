#pragma once

#include <string>

#include "settings/records/RCAccessControl.h"

namespace klclientbase
{

// What a policy text's "AccessType" member held.
enum class AccessTypeMember
{
    Missing,     // no such member, or the text is no JSON object
    NotInteger,  // present, but no JSON integer: the profile stays
    Applied      // an integer, applied to the record
};

// Fills an access record from a policy's JSON text (UTF-8, comments
// allowed). "AccessType" 0, 1 or 2 gives a fresh record of that profile, 3
// makes the record custom and keeps its values, any other integer gives the
// deny-all profile; an "AccessType" of another kind changes nothing. Then,
// whether or not the text named a profile, a record that is custom takes the
// item members, each only when it holds one of its valid integers, in a
// fixed order. Stateless; any thread; nothing throws.
AccessTypeMember ApplyAccessControlJson(const std::wstring& text, RCAccessControl& control);

// The same, answering only whether the text has an "AccessType" member.
bool ParseAccessControlJson(const std::wstring& text, RCAccessControl& control);

}  // namespace klclientbase
