#pragma once

#include <string>

#include "settings/records/TQualitySettingsStruct.h"

namespace klshared
{

// The display parameters of a quality policy text: starts from the defaults
// and takes "Mode" (0 to 4), "Colors" (0, 1, 2, 3 for 4, 8, 16, 32 bits per
// pixel), "TrueColorQuality" (0 to 100) and the bools "UseHooks", "UseAero",
// "DisableGUIAnimations" and "UseVideoCodec". Values out of range, members of
// another kind and text that is no JSON object leave the defaults. Never fails.
TQualitySettingsStruct DisplayParamsFromJson(const std::wstring& text);

}  // namespace klshared
