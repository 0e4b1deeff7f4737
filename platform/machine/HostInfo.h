#pragma once

#include <memory>
#include <string>

namespace klplatform
{

// The machine's own host name.
class HostInfo
{
public:
    virtual ~HostInfo() = default;

    // The host name as the system reports it (UTF-8), at most 255 bytes.
    // False, with `name` empty, when the system call fails.
    virtual bool ReadHostName(std::string& name) const = 0;

    static std::unique_ptr<HostInfo> Create();
};

}  // namespace klplatform
