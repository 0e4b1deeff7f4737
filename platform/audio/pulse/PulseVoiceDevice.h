#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/VoiceDevice.h"

struct pa_stream;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace klplatform
{

class PulseAudioHardware;

// The voice device on the sound server: a capture stream from the chosen
// source and a playback stream to the chosen sink, both 16 kHz mono float,
// the server resampling where a device runs at another rate. Each stream
// keeps the pace of its own device, whose clock may run a little apart from
// the other's: each block the capture delivers (fragments of one block,
// about 20 ms) goes to the input handler, and each block the playback's sink
// asks for is taken from the render handler, both on the main loop's thread;
// so the voice path wakes once per block on each way, and the speakers get
// what they play, neither more (a delay that would grow for as long as the
// meeting lasts) nor less (a stream that would run dry), whatever the
// microphone's clock. Where the partner's voice comes faster or slower than
// that, the jitter buffer before the render handler evens it out. A source
// that sends nothing (the monitor of a sink that plays nothing): when no
// block came for ten blocks' time, a watchdog on the main loop hands blocks
// of silence to the input handler, one per block, until the source sends
// again. A device that goes away moves its stream to the server's default,
// and the window log says so.
//
// Threads: as VoiceDevice. The handlers run on the main loop's thread with
// its lock held; a handler may stop or close the device or let go of its last
// owner (the call keeps it alive). The hardware outlives the device.
class PulseVoiceDevice : public VoiceDevice, public std::enable_shared_from_this<PulseVoiceDevice>
{
public:
    explicit PulseVoiceDevice(PulseAudioHardware& hardware);
    ~PulseVoiceDevice() override;
    PulseVoiceDevice(const PulseVoiceDevice&) = delete;
    PulseVoiceDevice& operator=(const PulseVoiceDevice&) = delete;

    bool SetBufferFrameSize(std::uint32_t inputDeviceId, std::uint32_t frames) override;
    bool Open(std::uint32_t outputDeviceId, std::uint32_t inputDeviceId, RenderHandler render,
              InputHandler input) override;
    bool Start() override;
    void Stop() override;
    bool IsRunning() const override;
    void Close() override;
    bool RenderInput(float* into, std::uint32_t frames) override;

private:
    struct Handlers
    {
        RenderHandler render;
        InputHandler input;
    };

    // Main loop thread, its lock held.
    static void OnCaptured(pa_stream* stream, std::size_t bytes, void* self);
    static void OnMoved(pa_stream* stream, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStarved(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                          void* self);
    static void OnPlaybackWanted(pa_stream* stream, std::size_t bytes, void* self);
    void ArmWatchdog(std::uint32_t blocks);
    void RenderOne(const std::shared_ptr<const Handlers>& handlers);
    void HandOverCaptured(const std::shared_ptr<const Handlers>& handlers);
    void StopLocked();
    pa_stream* MakeStream(const char* name);

    PulseAudioHardware& m_hardware;
    std::uint32_t m_bufferFrames = 320;
    std::string m_sinkName;
    std::string m_sourceName;
    std::shared_ptr<const Handlers> m_handlers;
    pa_stream* m_capture = nullptr;
    pa_stream* m_playback = nullptr;
    pa_time_event* m_watchdog = nullptr;
    std::uint64_t m_watchdogDue = 0;  // the main loop's clock, in microseconds
    // A late watchdog looks again once per arming: on a loop that is late
    // every time, the second look starves the silent source as it should.
    bool m_watchdogDeferred = false;
    // The watchdog hands over the blocks (the source sent nothing for a while).
    bool m_starving = false;
    std::atomic<bool> m_running{false};
    // The captured samples not yet handed over, and the block of the input
    // handler (empty outside it).
    std::vector<float> m_captured;
    std::vector<float> m_renderBlock;
    const float* m_inputBlock = nullptr;
    std::uint32_t m_inputFrames = 0;
};

}  // namespace klplatform
