#pragma once

#include <filesystem>
#include <vector>

#include "settings/plist/PlistValue.h"

// The core's list of file-system paths from an array of path strings: each
// string element in order, other elements skipped; anything but an array
// gives an empty list. Paths carry the file system's UTF-8 form.
std::vector<std::filesystem::path> PathVector(const klhelper::PlistValue& array);
