#pragma once

#include "settings/store/SettingsValueRange.h"

namespace klshared::UserSettingsRanges
{

// The numbers of the per-user settings that the options window lets a
// person type, as stored; the key table registers them, so that a stored
// value passes the same check as a typed one.

// "MultiMedia\NoiseGateThresholdV3": the window shows and takes 0 to 1, stored
// as hundredths.
constexpr klhelper::SettingsValueRange kNoiseGateThreshold{0, 100};

}  // namespace klshared::UserSettingsRanges
