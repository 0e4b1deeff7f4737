#pragma once

#include <string>

namespace klplatform
{

// Roots under which the program's folders live (UTF-8, no trailing slash).
//
// "~/Library/…" is HomeRoot() + "/Library/…": $KL_HOME when it is set, else
// the user's home directory from the password database.
// "/Library/…" is SystemRoot() + "/Library/…" for root without KL_HOME, and
// maps to $KL_HOME/SystemLibrary/… otherwise, so that unprivileged runs and
// tests (which set KL_HOME) never touch the machine's system folders.
std::string HomeRoot();
// The folder that stands for the machine-wide "/Library".
std::string SystemLibraryRoot();

}  // namespace klplatform
