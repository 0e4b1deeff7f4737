#pragma once

#include <string>

namespace klplatform
{

// Name of the user's locale as the environment gives it (LC_ALL, else
// LC_MESSAGES, else LANG), for example "en_US.UTF-8"; empty when none is set.
std::string UserLocaleName();

}  // namespace klplatform
