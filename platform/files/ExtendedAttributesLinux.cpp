#include "platform/files/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <vector>

namespace klplatform
{

std::optional<std::string> ExtendedAttribute(const std::string& path, const std::string& name)
{
    if (path.empty() || name.empty())
    {
        return std::nullopt;
    }
    // The size may change between the two calls; ERANGE asks again.
    for (int round = 0; round < 4; ++round)
    {
        const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size <= 0)
        {
            return std::nullopt;
        }
        std::vector<char> value(static_cast<std::size_t>(size));
        const ssize_t read = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (read > 0)
        {
            return std::string(value.data(), static_cast<std::size_t>(read));
        }
        if (read == 0 || errno != ERANGE)
        {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

int SetExtendedAttribute(const std::string& path, const std::string& name, const std::string& value)
{
    return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

}  // namespace klplatform
