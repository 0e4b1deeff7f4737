#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/audio/hub/CAudioOSX.h"
#include "media/audio/hub/IAudioPlaybackInstance.h"
#include "media/audio/hub/IAudioPlaybackListener.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{

class CAudioBuffer;
class CMediaManager;

// Mixes every player registered for one device format into one stream and
// owns the output queue that plays it. The audio driver keeps one hub per
// format; several players (a session's remote sound, meeting voices) then
// sound at once through one device.
//
// Threads: GetAudioData runs on the output queue's thread and only tries the
// source lock, so it never waits for a player being added or removed (it
// answers that buffer with silence). The other operations come from any
// thread; adding, removing, starting, stopping and a device change take the
// source lock, and replacing or releasing the output waits for the main
// thread to dispose of the old queue, so none of them may run on the main
// thread while the main thread waits for the caller. Players are not owned:
// a player stays alive until it was removed.
class CAudioDataHub : public IAudioPlaybackInstance
{
public:
    explicit CAudioDataHub(const AudioDeviceFormat& format,
                           CAudioOSX::MainThread mainThread = CAudioOSX::MainLoopThread());
    // Releases the output (which stops and disposes of its queue).
    ~CAudioDataHub() override;
    CAudioDataHub(const CAudioDataHub&) = delete;
    CAudioDataHub& operator=(const CAudioDataHub&) = delete;

    // The mix of all players (the newest fills first); then every listener
    // sees the result.
    void GetAudioData(AudioPlaybackRequest& request) override;
    void Reset() override;

    // False, leaving no trace, for another format, a buffer size that is not
    // a multiple of 8, or a device the output cannot use ("InvalidDevice").
    // The output is built (or rebuilt for another device) but not started.
    bool AddSource(const AudioDeviceIdentifier& outputDevice, IAudioPlaybackInstance* player,
                   const AudioDeviceFormat& format, std::uint32_t bufferBytes);
    // Every entry of the player (of every player for null); the output stops
    // and goes with the last one, and event 261 (0) is published.
    void RemoveSource(IAudioPlaybackInstance* player);
    // Only for a registered player, while an output exists.
    void StartPlayback(IAudioPlaybackInstance* player);
    void StopPlayback(IAudioPlaybackInstance* player);
    void AddListener(const std::weak_ptr<IAudioPlaybackListener>& listener);

    AudioDeviceIdentifier GetOutputDevice() const;
    AudioDeviceIdentifier GetInputDevice() const;
    void SetInputDevice(const AudioDeviceIdentifier& device);
    // A new output on the device (also when there was none), started when
    // the old one was running.
    void SetOutputDevice(const AudioDeviceIdentifier& device);
    bool IsOnlySource(IAudioPlaybackInstance* player) const;
    // Stored and published as media event 6.
    void SetOutputLevel(std::int32_t value);

    // Two samples of a mix, clipped to 16 bits: of the same sign they add
    // less than their sum (their product over full scale is taken off, so
    // full scale stays full scale), of opposite signs plainly.
    static std::int16_t MixSamples(std::int16_t a, std::int16_t b);

    const AudioDeviceFormat& GetFormat() const { return m_format; }
    // The output, while one exists (tests step its headless queue).
    std::shared_ptr<CAudioBuffer> GetOutput() const;

private:
    bool HoldsSource(IAudioPlaybackInstance* player) const;
    // Under the source lock; the old output is handed back, to be released
    // after the lock.
    std::shared_ptr<CAudioBuffer> BuildOutput(const AudioDeviceIdentifier& device,
                                              std::uint32_t bufferBytes);
    void MixSources(AudioPlaybackRequest& request);
    void NotifyListeners(AudioPlaybackRequest& request);

    std::mutex m_listenerMutex;
    std::set<std::weak_ptr<IAudioPlaybackListener>,
             std::owner_less<std::weak_ptr<IAudioPlaybackListener>>>
        m_listeners;
    std::shared_ptr<CMediaManager> m_mediaManager;
    CAudioOSX::MainThread m_mainThread;
    // Guards the members below, and the output's start and stop.
    mutable std::mutex m_sourceMutex;
    std::list<IAudioPlaybackInstance*> m_sources;  // newest first; repeats allowed
    std::shared_ptr<CAudioBuffer> m_output;
    // The mix's working area, grown (under the source lock) before a request
    // can need it, so the queue's thread never allocates.
    std::vector<std::int16_t> m_scratch;
    const AudioDeviceFormat m_format;
    AudioDeviceIdentifier m_inputDevice;
    AudioDeviceIdentifier m_outputDevice;
    std::uint32_t m_bufferBytes = 0;
    // Read by the listeners' dispatch without the source lock.
    std::atomic<std::int32_t> m_outputLevel{9};
};

}  // namespace klmultimedia
