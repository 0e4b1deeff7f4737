#include "app/dispatch/CancelCommandCallbacks.h"

#include "app/dispatch/CBCommandCallback.h"
#include "app/dispatch/CTimedCallback.h"

namespace klclientbase
{

void CancelCommandCallbacks(CTimedCallback& registry, std::uint32_t processMask)
{
    // Taking them out in one step leaves no moment in which the answer or the
    // time-out could reach an entry that is being cancelled.
    const auto cancelled = registry.TakeGroupIf(
        kIpcCallbackGroup,
        [processMask](const CTimedCallbackBase& callback)
        {
            const auto* command = dynamic_cast<const CBCommandCallback*>(&callback);
            return command != nullptr && (command->GetDestinationMask() & processMask) != 0;
        });
    for (const CTimedCallback::GroupEntry& entry : cancelled)
    {
        DeliverCancel(*entry.first);
    }
}

void CancelCommandCallbacks(std::uint32_t processMask)
{
    CancelCommandCallbacks(GetProcessTimedCallbacks(), processMask);
}

}  // namespace klclientbase
