#pragma once

#include <string>

namespace klplatform
{

// Gives the file the owner and group of the folder. False when the folder
// cannot be examined or the owner cannot be changed (an unprivileged process
// can only keep its own user and choose among its groups).
bool CopyOwnershipFromFolder(const std::string& folder, const std::string& file);

}  // namespace klplatform
