#include "settings/InterProcessBase.h"

#include <atomic>

namespace klinterprocessbase
{
namespace
{
std::shared_ptr<InterProcessBase>& EndpointHolder()
{
    static std::shared_ptr<InterProcessBase> endpoint;
    return endpoint;
}
}  // namespace

std::shared_ptr<InterProcessBase> GetInterProcessBase()
{
    return std::atomic_load(&EndpointHolder());
}

void SetInterProcessBase(std::shared_ptr<InterProcessBase> endpoint)
{
    std::atomic_store(&EndpointHolder(), std::move(endpoint));
}

}  // namespace klinterprocessbase
