#pragma once

#include <cstdint>

namespace klhelper
{

// The feature masks an edition supports before the installation's settings
// adjust them (the static part of the "supported features" the network side
// announces). The Get forms compute the mask of the current product module
// (GetEdition) on their first call and keep it; call them only after the
// module is set. Any thread. The OfModule forms compute the same bits as the
// edition gates of ProductEdition.h give them, for any module number.

std::uint32_t EditionFeatureFlagsOfModule(std::uint32_t module);
std::uint32_t EditionFeatureFlags2OfModule(std::uint32_t module);
std::uint32_t GetEditionFeatureFlags();
std::uint32_t GetEditionFeatureFlags2();

}  // namespace klhelper
