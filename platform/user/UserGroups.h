#pragma once

#include <string>

namespace klplatform
{

// Whether the user of that id belongs to the named group, as primary group
// or as a listed member; false when the user or the group is unknown.
bool IsUserInGroup(unsigned userId, const std::string& groupName);

}  // namespace klplatform
