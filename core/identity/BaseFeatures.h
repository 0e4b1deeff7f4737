#pragma once

#include <cstdint>

namespace klhelper
{

// The feature masks an edition supports before the installation's settings
// adjust them. The Get forms compute the mask of the current product module
// (GetEdition) on their first call and keep it; call them only after the
// module is set. Any thread.

std::uint32_t BaseFeaturesOfModule(std::uint32_t module);
std::uint32_t BaseFeatures2OfModule(std::uint32_t module);
std::uint32_t GetBaseFeatures();
std::uint32_t GetBaseFeatures2();

}  // namespace klhelper
