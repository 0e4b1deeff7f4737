#pragma once

#include <functional>

#include "settings/records/TQualitySettingsStruct.h"

namespace klgui
{

// The back monitor's custom quality dialog: the custom-quality dialog as a
// plain window (no remote Windows options: the screen is this computer's),
// not waited for. `closed` gets the edited record once the person confirms
// it with OK; a cancelled dialog hands nothing. One such dialog at a time:
// opening another drops the one still open. Main thread.
void ShowBackMonitorQualityDialog(
    const klshared::TQualitySettingsStruct& settings,
    std::function<void(const klshared::TQualitySettingsStruct&)> closed);

}  // namespace klgui
