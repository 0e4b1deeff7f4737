#pragma once

#include <optional>
#include <string>
#include <vector>

namespace klcustomizable
{

// Where a customised module learns which configuration it belongs to, and
// where that configuration's files lie. Main thread.

// The attribute of the bundle folder that may carry the configuration id
// ("idc" and the id); Linux keeps it in the "user." namespace.
constexpr const char* kConfigurationIdAttribute = "user.com.Kolmarinth.ConfigurationId";

// The configuration id: the last entry (in name order) of the bundle's
// "Contents/Library" whose name is "idc" followed by at least one character,
// without the prefix; else the bundle folder's attribute read the same way;
// else nothing.
std::optional<std::string> CustomConfigurationId(const std::string& bundlePath);

// The support session code: as the id, with the prefix "ids" and no
// attribute.
std::optional<std::string> SupportSessionCode(const std::string& bundlePath);

// The id names a folder and is part of the server's addresses, so it is taken
// only as one plain path component: not empty, no "/", "\" or NUL, not "."
// or "..".
bool IsUsableConfigurationId(const std::string& id);

// The folders of a configuration id, in reading order: the bundle's
// "Contents/Library" (delivered with the application), then the per-user
// "Custom Configurations/<id>" (written by the updater, created here with
// its parents on every call; a failure is ignored). With `writeSafeOnly`
// only the second. An id that is not usable (above) gives no per-user
// folder, an empty id the "Custom Configurations" folder itself, which
// callers only read.
std::vector<std::string> CustomConfigurationPaths(const std::string& id,
                                                  const std::string& bundlePath,
                                                  bool writeSafeOnly);

}  // namespace klcustomizable
