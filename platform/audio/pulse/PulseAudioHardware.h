#pragma once

#include <memory>
#include <string>

#include "platform/audio/AudioHardware.h"

struct pa_context;
struct pa_threaded_mainloop;

namespace klplatform
{

// The machine's audio devices as the sound server (PulseAudio, or PipeWire
// speaking its protocol) lists them: its sources as input devices and its
// sinks as output devices, each with a stable UID (the server's name for it)
// and the description the user sees as its name. Volume element 0 is the
// loudest channel (setting it scales every channel alike, keeping the
// balance); elements 1 and 2 are the first two channels of a stereo device.
// Volumes are fractions of the server's normal volume, 0 to 1.
//
// One threaded main loop and one context; a subscription to the server's
// sink, source and server events keeps a copy of the lists that every read
// answers from, and reports what changed to the listeners on the main loop's
// thread. A change made through this object is reported on the thread that
// made it, once the server acknowledged it. Ids are given per UID and
// direction for the life of the object, so a device unplugged and plugged in
// again keeps its id.
//
// Threads: any; the object locks itself. Listeners run outside its lock and
// may read it; a set called from a listener is sent without waiting.
class PulseAudioHardware : public AudioHardware
{
public:
    // Connects to `server` (a server string as PULSE_SERVER takes it; empty
    // for the user's own server) and reads the lists; null, with the reason
    // in `error`, when no server answers. Never starts a server.
    static std::unique_ptr<PulseAudioHardware> Connect(const std::string& server,
                                                       std::string& error);
    ~PulseAudioHardware() override;

    // The server string the context connected to (for the streams of the
    // same server).
    const std::string& Server() const;
    // The one main loop and context, for the streams of this server: the
    // context is used only with the main loop's lock held (or on its thread).
    pa_threaded_mainloop* MainLoop() const;
    pa_context* Context() const;

    std::optional<std::vector<std::uint32_t>> DeviceIds() const override;
    std::optional<AudioDeviceInfo> Device(std::uint32_t deviceId) const override;
    std::uint32_t DefaultDevice(AudioDirection direction) const override;
    bool GetVolume(std::uint32_t deviceId, AudioDirection direction, std::uint32_t element,
                   float& volume) const override;
    bool SetVolume(std::uint32_t deviceId, AudioDirection direction, std::uint32_t element,
                   float volume) override;
    bool GetMute(std::uint32_t deviceId, AudioDirection direction, bool& mute) const override;
    bool SetMute(std::uint32_t deviceId, AudioDirection direction, bool mute) override;

    struct Impl;

private:
    explicit PulseAudioHardware(std::unique_ptr<Impl> impl);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace klplatform
