#include "platform/audio/pulse/PulseStreamWait.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "platform/audio/pulse/PulseAudioHardware.h"
#include "platform/machine/DesktopLog.h"

namespace klplatform
{

bool AwaitStreamsReady(PulseAudioHardware& hardware, std::initializer_list<pa_stream*> streams,
                       const std::string& failure)
{
    for (;;)
    {
        const bool failed = std::any_of(
            streams.begin(), streams.end(),
            [](pa_stream* stream) { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)); });
        if (failed)
        {
            WriteDesktopLog(DesktopLogLevel::Warning,
                            failure + ": " + pa_strerror(pa_context_errno(hardware.Context())));
            return false;
        }
        const bool ready = std::all_of(streams.begin(), streams.end(),
                                       [](pa_stream* stream)
                                       { return pa_stream_get_state(stream) == PA_STREAM_READY; });
        if (ready)
        {
            return true;
        }
        pa_threaded_mainloop_wait(hardware.MainLoop());
    }
}

}  // namespace klplatform
