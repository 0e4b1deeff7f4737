#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>

#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/voip/AudioFormat.h"

namespace klplatform
{
class MirroredRingBuffer;
}

namespace klmultimedia
{

class AudioFrameMonoPCMInt16;

// The base of the voice unit: format, chunking, devices, the playback and
// capture ring buffers and the two callbacks, which the device's thread
// calls (they must not block; they may let go of the unit's last owner).
//
// Threads: the setters before a start, from the thread that starts the unit.
// PushPlaybackSamples from one producer thread at a time (the playback
// pipeline's) while the device's thread consumes; the ring between them
// takes no lock. Replacing a ring buffer (Create...Buffer, also while the
// device runs) excludes both sides for the swap; the device's thread never
// waits for it: a block that meets a swap plays silence or is dropped.
class KLAudioBase
{
public:
    // One captured chunk of 16-bit mono samples in the unit's format, stamped
    // with the capture time in microseconds.
    using CaptureCallback =
        std::function<void(const std::shared_ptr<AudioFrameMonoPCMInt16>& frame)>;
    // The device is about to consume this many playback bytes.
    using DataRequestCallback = std::function<void(std::uint32_t bytes)>;

    KLAudioBase();
    virtual ~KLAudioBase();
    KLAudioBase(const KLAudioBase&) = delete;
    KLAudioBase& operator=(const KLAudioBase&) = delete;

    void SetFormat(const AudioDeviceFormat& format) { m_format = format; }
    const AudioDeviceFormat& GetFormat() const { return m_format; }
    // Bytes of one capture or playback chunk of 16-bit mono samples.
    void SetChunkSize(std::int32_t bytes);
    std::int32_t GetChunkBytes() const { return m_chunkBytes; }
    std::int32_t GetChunkSamples() const { return m_chunkSamples; }

    void SetOutputDevice(const AudioDeviceIdentifier& device) { m_outputDevice = device; }
    void SetInputDevice(const AudioDeviceIdentifier& device) { m_inputDevice = device; }
    const AudioDeviceIdentifier& GetOutputDevice() const { return m_outputDevice; }
    const AudioDeviceIdentifier& GetInputDevice() const { return m_inputDevice; }

    // A new callback replaces the old one, also while the device runs (the
    // unit is shared): a call in progress keeps the callback it began with.
    void SetCaptureCallback(CaptureCallback callback);
    void SetDataRequestCallback(DataRequestCallback callback);

    // Discard the direction's ring buffer and make one of at least `bytes`
    // bytes; false when it cannot be mapped (pushes are then refused).
    bool CreateCaptureBuffer(std::uint32_t bytes);
    bool CreatePlaybackBuffer(std::uint32_t bytes);
    // Writes all `count` samples or none: false without a playback buffer or
    // with less free room.
    bool PushPlaybackSamples(const std::int16_t* samples, std::uint32_t count);
    // Bytes held in the playback buffer, 0 without one.
    std::uint32_t GetPlaybackFill() const;

    // The device id of an identifier: the markers resolve to the default
    // devices or to 0; any other text through the device's UID, 0 when unknown.
    static std::uint32_t GetDeviceId(const AudioDeviceIdentifier& device);

    virtual bool StartInput() = 0;
    virtual bool StartOutput() = 0;
    virtual bool StopInput() = 0;
    virtual bool StopOutput() = 0;
    virtual bool IsInputRunning() = 0;
    virtual bool IsOutputRunning() = 0;

protected:
    AudioDeviceFormat m_format;
    std::int32_t m_chunkBytes = 0;
    std::int32_t m_chunkSamples = 0;
    AudioDeviceIdentifier m_inputDevice;
    AudioDeviceIdentifier m_outputDevice;
    // Shared by the ring's users, exclusive for replacing a ring.
    mutable std::shared_mutex m_ringSwapMutex;
    std::unique_ptr<klplatform::MirroredRingBuffer> m_playbackBuffer;
    std::unique_ptr<klplatform::MirroredRingBuffer> m_captureBuffer;
    // Read by the device's thread with std::atomic_load, replaced with
    // std::atomic_store: the function a call runs lives until it returned.
    std::shared_ptr<const CaptureCallback> m_captureCallback;
    std::shared_ptr<const DataRequestCallback> m_dataRequestCallback;
};

}  // namespace klmultimedia
