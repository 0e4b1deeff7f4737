#pragma once

#include <optional>
#include <ostream>

namespace klapp
{

// The program's own options, read before anything starts: "--help" prints
// the usage (the options, how settings are given on the command line and
// the standard-input verbs, one line each) on `out`, "--version" the
// version, and either ends the run with status 0; "--headless" is left to
// ChooseDesktopView. Any other argument that starts with "--" is unknown:
// it is named on `err` and the run ends with status 2. A "-Key value" pair
// is a setting (its value is skipped, so a value that starts with "--" is no
// option) and an argument without a dash is handed on (a URL).
//
// Returns the exit status when the run ends here, nothing when it goes on.
// Main thread, before the application runs.
std::optional<int> HandleProgramOptions(int argc, const char* const* argv, std::ostream& out,
                                        std::ostream& err);

}  // namespace klapp
