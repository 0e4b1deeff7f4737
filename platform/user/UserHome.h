#pragma once

#include <string>

namespace klplatform
{

// Home directory the password database records for the user id (UTF-8);
// empty when it has no entry. Any thread.
std::string HomeDirectoryOfUser(unsigned userId);

}  // namespace klplatform
