#pragma once

#include <cstdint>
#include <memory>

#include "datatransfer/transceiver/DataTransceiverManager.h"

namespace kldatatransceiver
{

// A feature (the file box, send-file) adopts the partner's DT id `id`: its
// registration in the manager moves from the id in use (its instance's when
// it has one, else `featureId`) to `id` under `instanceClass`, and both the
// feature's record and the instance take `id`. Nothing changes when the id
// is the one in use or the manager is gone.
//
// Threads: called under the feature's mutex, which guards `featureId` and
// `instance`; the manager's registry has a lock of its own.
template <typename Instance>
void AdoptDataTransceiverId(const std::weak_ptr<DataTransceiverManager>& manager,
                            std::uint32_t instanceClass, std::uint32_t id, std::uint32_t& featureId,
                            const std::shared_ptr<Instance>& instance)
{
    const auto registry = manager.lock();
    if (!registry)
    {
        return;
    }
    const std::uint32_t current = instance ? instance->GetDataTransceiverId() : featureId;
    if (id == current)
    {
        return;
    }
    registry->UnregisterDataTransceiverId(current);
    featureId = id;
    if (instance)
    {
        instance->SetDataTransceiverId(id);
    }
    registry->RegisterDataTransceiverId(id, instanceClass);
}

}  // namespace kldatatransceiver
