#pragma once

#include <memory>

namespace klplatform
{
class ComputerSoundSource;
class HeadlessComputerSound;
}  // namespace klplatform

namespace klmultimedia
{

// The platform's source of the computer's sound; the stand-in plays what
// the user setting "MultiMedia\StandInComputerSound" names (a tone by
// default; "paused" pauses it) and follows the setting while the source
// lives. A value it cannot play is logged and leaves what played before.
// `standIn` replaces the platform's stand-in (tests step their own).
std::shared_ptr<klplatform::ComputerSoundSource> MakeComputerSoundStandIn(
    std::shared_ptr<klplatform::HeadlessComputerSound> standIn = nullptr);

}  // namespace klmultimedia
