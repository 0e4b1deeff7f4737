#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klhelper
{
class BCommand;
}

namespace klmultimedia
{
class VoIPManager;
}

namespace klgui
{

class GuiTimerSource;

// What the audio-conference widget needs of the layers above the widget
// framework: the incoming sessions of the process and its voice. The
// program installs it at start-up (program); an empty entry does nothing
// and the caller logs what it could not do. Any thread.
struct AudioConferenceServices
{
    // Sends the command to every running incoming session that accepts it;
    // false when none took it.
    std::function<bool(const klhelper::BCommand&)> sendCommandToAllIncoming;
    // Passes a connection parameter to every incoming session.
    std::function<void(std::uint32_t key, std::int64_t value)> setSocketParameterForAll;
    // The process's voice (the incoming side's media context); empty before
    // the incoming side exists.
    std::function<std::shared_ptr<klmultimedia::VoIPManager>()> voipManager;
    // Where the requests' time-outs run; the I/O worker's timers when empty.
    std::shared_ptr<GuiTimerSource> timers;
};

void SetAudioConferenceServices(AudioConferenceServices services);
// A copy of the installed services.
AudioConferenceServices GetAudioConferenceServices();

}  // namespace klgui
