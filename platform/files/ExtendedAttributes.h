#pragma once

#include <optional>
#include <string>

namespace klplatform
{

// The value of the extended attribute `name` of the file or folder at `path`
// (both UTF-8); nothing when either is empty or the attribute is absent or
// empty. A link is followed. Linux keeps attributes of ordinary programs in
// the "user." namespace, so callers pass that prefix. Any thread.
std::optional<std::string> ExtendedAttribute(const std::string& path, const std::string& name);

// Sets the attribute; the system error number, 0 on success.
int SetExtendedAttribute(const std::string& path, const std::string& name,
                         const std::string& value);

}  // namespace klplatform
