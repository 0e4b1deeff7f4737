#pragma once

#include <optional>
#include <string>

namespace klshared
{

// Hands the defaults of one preferences domain over to another: the source
// domain is the file name alone without a folder, else the folder with the
// file name appended as a path component; the target's defaults are
// replaced with the source's (through the migration file of the user
// defaults). Reports nothing; the hand-over is written when it returns. Any
// thread.
void ReplaceDefaultsFromDomain(const std::optional<std::string>& folder,
                               const std::string& fileName, const std::string& targetDomain);

}  // namespace klshared
