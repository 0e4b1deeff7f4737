#pragma once

#include <pulse/mainloop-api.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/VoiceDevice.h"
#include "platform/audio/pulse/CaptureBlockAlignment.h"
#include "platform/audio/pulse/PlaybackDriftCorrector.h"
#include "platform/files/FileDescriptor.h"

struct pa_operation;
struct pa_stream;
struct pa_time_event;
struct timeval;

namespace klplatform
{

class PulseAudioHardware;

// The voice device on the sound server: a capture stream from the chosen
// source and a playback stream to the chosen sink, both 16 kHz mono float,
// the server resampling where a device runs at another rate. The capture
// stream paces the unit: each block it delivers (fragments of one block,
// about 20 ms) makes one cycle on the main loop's thread, the render handler
// first, its block written to the playback stream, then the input handler;
// so the voice path wakes once per block on each way. Blocks are cut where
// the server's fragments end (CaptureBlockAlignment): a block that waits for
// the first samples of the next fragment is late by its period. A render
// handler whose
// source answers later, from a thread of its own (the playback pipeline),
// gives nothing in the cycle: its samples are written when the source calls
// PlaybackReady instead of waiting a block for the next cycle. That call
// only wakes the loop (an event it watches, set without the loop's lock),
// which calls the handler again and writes what it gives: the loop wakes
// once more per block, and neither thread wakes to wait for the other's
// lock (measured: a write from the caller's thread with the lock held woke
// the loop, which then waited for the lock, a wakeup and more a block). The
// server's own messages about the playback wake the loop too, at the sink's
// moments and not the writes': its requests for data and, with shared
// memory (the client's setting), the return of each played block's memory,
// close to once a block whatever the buffer attributes, and the answers to
// the fill queries of the drift correction. The
// speakers' clock may run apart from the microphone's: a playback that keeps
// more than its target for a while loses the surplus at its next quiet
// blocks (or at once after a second without one), and one that runs
// dry waits for its start blocks. A source that sends
// nothing (the monitor of a sink that plays nothing) would stop the playback
// too: when no block came for ten blocks' time, a watchdog on the main loop
// runs the cycles with silence as the input, one per block, until the
// source sends again. A source or loop held up for a while makes the cycles
// catch up at once when it goes on, after the playback ran dry: the playback
// then takes what its target holds and drops the rest, so that the voice is
// not late by the hold-up from then on. A device that goes
// away moves its stream to the server's default, and the window log says so.
//
// Threads: as VoiceDevice. The handlers run on the main loop's thread with
// its lock held; a handler may
// stop or close the device or let go of its last owner (the cycle keeps it
// alive). The hardware outlives the device.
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
    void Close() override;
    bool RenderInput(float* into, std::uint32_t frames) override;
    void PlaybackReady() override;

private:
    // Main loop thread, its lock held.
    static void OnCaptured(pa_stream* stream, std::size_t bytes, void* self);
    static void OnMoved(pa_stream* stream, void* self);
    static void OnStreamState(pa_stream* stream, void* self);
    static void OnStarved(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                          void* self);
    static void OnPlaybackDry(pa_stream* stream, void* self);
    static void OnPlaybackStarted(pa_stream* stream, void* self);
    static void OnPlaybackTiming(pa_stream* stream, int success, void* self);
    static void OnPlaybackReady(pa_mainloop_api* api, pa_io_event* event, int descriptor,
                                pa_io_event_flags_t events, void* self);
    void ArmWatchdog(std::uint32_t blocks);
    void Cycle(const std::shared_ptr<const Handlers>& handlers);
    // One call of the render handler and the write of what it gave; false
    // when the device stopped in it, or when a call between the blocks got
    // nothing.
    bool Render(const Handlers& handlers, bool request);
    void Play(std::size_t bytes);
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
    // The watchdog runs the cycles (the source sent nothing for a while).
    bool m_starving = false;
    // The playback ran dry and the server has not started it again.
    bool m_playbackDry = false;
    // What was written since it last ran dry, in bytes.
    std::size_t m_writtenSinceDry = 0;
    // What the playback holds: the query in flight and the window of the
    // drift correction it belongs to.
    PlaybackDriftCorrector m_drift;
    pa_operation* m_fillQuery = nullptr;
    std::uint64_t m_fillQueryWindow = 0;
    // Counts the PlaybackReady calls of other threads; the loop watches it.
    FileDescriptor m_readyEvent;
    pa_io_event* m_readyWatch = nullptr;
    // The captured samples not yet handed to a cycle, and the block of the
    // cycle's input handler (empty outside it).
    std::vector<float> m_captured;
    CaptureBlockAlignment m_alignment;
    std::vector<float> m_renderBlock;
    const float* m_inputBlock = nullptr;
    std::uint32_t m_inputFrames = 0;
};

}  // namespace klplatform
