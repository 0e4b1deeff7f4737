#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klplatform
{

// One duplex voice device: playback and capture in one unit, both sides in a
// fixed format of 16 kHz mono 32-bit float whatever the caller's own format
// is. The caller opens it on an output and an input device (ids of
// AudioHardware), then starts it; from then on the device's thread calls the
// render handler for every block it plays and, after it, the input handler
// for every block it captured (render before input, as a voice-processing
// unit that cancels the echo of what it played must).
//
// Threads: Open, Start, Stop and Close on any thread, serialised by the
// caller. The handlers run on the device's thread (the pacing thread, or the
// thread that calls a stepped device's Step), the render handler's calls of a
// PlaybackReady too, one at a time, and must not block. They may
// stop or close the device, and a device owned by a shared pointer may lose
// its last owner in them: it ends once the handler returned. Nothing calls a
// handler after Stop returned.
class VoiceDevice
{
public:
    static constexpr std::uint32_t kSampleRate = 16000;

    // One block to play. The handler writes at most `capacityFrames` samples
    // to `samples` and sets `frames` to the count written; a shorter block is
    // not padded. `silence` marks a block that holds nothing to play (its
    // samples are zero). `request` is set in the call of each block the
    // output plays: the handler asks its source for what follows, and plays
    // what it has now. A call through PlaybackReady clears it: the handler
    // only hands over what came since, and asks for nothing.
    struct RenderBlock
    {
        float* samples = nullptr;
        std::uint32_t capacityFrames = 0;
        std::uint32_t frames = 0;
        bool silence = false;
        bool request = true;
    };
    using RenderHandler = std::function<void(RenderBlock& block)>;
    // A block of `frames` samples was captured: the handler fetches it with
    // RenderInput (inside the handler only).
    using InputHandler = std::function<void(std::uint32_t frames)>;

    virtual ~VoiceDevice() = default;

    // The block size of an input device in frames; false when the device has
    // no such property (an unknown device), so the device cannot be opened.
    virtual bool SetBufferFrameSize(std::uint32_t inputDeviceId, std::uint32_t frames) = 0;
    // Binds the unit to its devices and handlers (0 is no device: false).
    virtual bool Open(std::uint32_t outputDeviceId, std::uint32_t inputDeviceId,
                      RenderHandler render, InputHandler input) = 0;
    virtual bool Start() = 0;
    // Stops at once; the unit stays open and may be started again.
    virtual void Stop() = 0;
    bool IsRunning() const { return m_running; }
    // Stops and forgets devices and handlers.
    virtual void Close() = 0;
    // Copies the block being captured into `into` (`frames` samples); false
    // when called outside the input handler or for more than the block holds.
    virtual bool RenderInput(float* into, std::uint32_t frames) = 0;
    // The render handler's source has samples that came after the handler's
    // last call (a source that answers its request on a thread of its own): a
    // device that can play between its blocks calls the handler again at once
    // with `request` cleared and plays what it gives, so that they do not
    // wait a block; the others play them with their next block. Any thread;
    // from inside a handler it does nothing (the handler's own call takes
    // them).
    virtual void PlaybackReady() {}

    // The machine's voice device: on the sound server, or the stand-in without
    // one (platform/audio/pulse/SoundServerChoice.h).
    static std::shared_ptr<VoiceDevice> Create();

protected:
    // What Open binds.
    struct Handlers
    {
        RenderHandler render;
        InputHandler input;
    };

    // Between a Start and the Stop after it.
    std::atomic<bool> m_running{false};
};

}  // namespace klplatform
