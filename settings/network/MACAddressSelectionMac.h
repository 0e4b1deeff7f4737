#pragma once

#include "core/identity/MACAddressSelection.h"

namespace klnetwork
{

// The adapter selection of this platform: it selects nothing, the identity
// source finds the primary interface itself. Belongs to the network start-up,
// which creates it with the machine identity.
class MACAddressSelectionMac final : public klhelper::MACAddressSelection
{
public:
    void SelectAdapters() override {}
};

}  // namespace klnetwork
