#pragma once

#include <memory>

namespace klplatform
{
class ComputerSoundSource;
}

namespace klmultimedia
{

// The platform's source of the computer's sound; the stand-in plays what
// the user setting "MultiMedia\StandInComputerSound" names (a tone by
// default). A value it cannot play is logged and leaves the default tone.
std::shared_ptr<klplatform::ComputerSoundSource> MakeComputerSoundStandIn();

}  // namespace klmultimedia
