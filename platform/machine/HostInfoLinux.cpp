#include <unistd.h>

#include <cstring>

#include "platform/machine/HostInfo.h"

namespace klplatform
{
namespace
{

class HostInfoLinux final : public HostInfo
{
public:
    bool ReadHostName(std::string& name) const override
    {
        char buffer[256] = {};
        const bool ok = gethostname(buffer, sizeof buffer) == 0;
        // A name that fills the buffer has no terminator; never read past it.
        name = ok ? std::string(buffer, strnlen(buffer, sizeof buffer)) : std::string();
        return ok;
    }
};

}  // namespace

std::unique_ptr<HostInfo> HostInfo::Create()
{
    return std::make_unique<HostInfoLinux>();
}

}  // namespace klplatform
