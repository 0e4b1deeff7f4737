#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/signal.hpp>

#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace MultimediaPipeline
{
class Clock;
}

namespace klhelper
{
class IOStrand;
}

namespace klmultimedia
{

class CAudioDriver;
class IPipelineSinkBuffer;
class IPlaybackBufferSizeEstimator;

// What the playout sink is doing; the values are those its observers store.
enum class AudioSinkState : std::int32_t
{
    Idle = 0,     // no playback buffer set up yet
    Error = 1,    // set-up or writing failed
    Stopped = 2,  // buffer running, not playing
    Playing = 3,
};

// The end of the voice receive pipeline: it writes the mixed mono frames into
// a playback buffer that feeds the output device (which in turn paces the
// pipeline's clock), keeps that buffer near the size its estimator chooses,
// and reports its state and the playback volume to observers.
//
// Threads: every setter and observer connection is handed to the strand
// given at creation (dispatched, so a caller already on it runs at once), and
// Process must be delivered on that same strand (the pipe in front of the
// sink runs on it): buffer, devices, volume and play state are then only
// touched there, and the sink needs no lock. Without a strand everything runs
// in the caller's thread, and the caller serialises the setters with Process.
// Observers are called on the strand; they may call the sink's setters but
// must not drop the last reference to it. Posted setters hold the sink, so
// it may end on the strand.
class AudioSinkFilter : public MultimediaPipeline::ISinkFilter,
                        public std::enable_shared_from_this<AudioSinkFilter>
{
public:
    using StateSignal = boost::signals2::signal<void(AudioSinkState)>;
    using VolumeSignal = boost::signals2::signal<void(int)>;
    // Makes the playback buffer for a format and a chunk duration (ms); the
    // default makes the voice unit's push buffer.
    using BufferFactory = std::function<std::shared_ptr<IPipelineSinkBuffer>(
        const AudioDeviceFormat& format, double frameMilliseconds)>;

    // The playout sink of a pipeline paced by `clock`, for frames of
    // `format`; the sink keeps copies of both.
    static std::shared_ptr<AudioSinkFilter> Create(
        const std::shared_ptr<MultimediaPipeline::Clock>& clock,
        const DataTypeAudioFramePCM& format, std::shared_ptr<klhelper::IOStrand> strand,
        BufferFactory bufferFactory = {});

    // Use Create. Reads the selected devices through the audio driver.
    AudioSinkFilter(const std::shared_ptr<MultimediaPipeline::Clock>& clock,
                    const DataTypeAudioFramePCM& format, std::shared_ptr<klhelper::IOStrand> strand,
                    BufferFactory bufferFactory);
    // Stops and releases a remaining buffer.
    ~AudioSinkFilter() override;
    AudioSinkFilter(const AudioSinkFilter&) = delete;
    AudioSinkFilter& operator=(const AudioSinkFilter&) = delete;

    // Enabling sets up a buffer on the current devices; disabling only
    // stores the flag.
    void SetEnabled(bool enabled);
    // Stored; while enabled the buffer is set up again on them.
    void SetDevices(const AudioDeviceIdentifier& outputDevice,
                    const AudioDeviceIdentifier& inputDevice);
    // While enabled and without an error: Playing or Stopped.
    void SetPlay(bool play);
    // While enabled and without an error it reaches the buffer and the
    // volume observers.
    void SetVolume(int volume);
    // Each new observer is told the present value at once (the signal is
    // raised for every observer).
    boost::signals2::connection ConnectStateObserver(const StateSignal::slot_type& slot);
    boost::signals2::connection ConnectVolumeObserver(const VolumeSignal::slot_type& slot);
    void SetLogPrefix(const std::wstring& prefix);

    // Mono PCM frames while Playing, and the sender's status; the rest is
    // dropped.
    void Process(const MultimediaPipeline::DataPtr& unit) override;
    // The pipeline's prefix and the stage's name: the sink logs with the
    // prefix alone.
    void SetLogPrefix(const std::wstring& prefix, const std::wstring& name) override;
    void Reset() override {}

private:
    // Runs `work` on the strand (at once without one), holding the sink.
    void RunOnStrand(std::function<void(AudioSinkFilter&)> work);

    void SetEnabledInternal(bool enabled);
    void SetDevicesInternal(const AudioDeviceIdentifier& outputDevice,
                            const AudioDeviceIdentifier& inputDevice);
    void SetPlayInternal(bool play);
    void SetVolumeInternal(int volume);
    void SetLogPrefixInternal(const std::wstring& prefix);
    void OnBufferVolume(int volume);

    void SetupAudioBuffer();
    void ReleaseBuffer();
    void SetSinkState(AudioSinkState state);
    void ApplyPlay();
    void ApplyVolume();
    void AdjustBufferSize();
    void ProcessFrame(const MultimediaPipeline::Data& unit);
    void ProcessSenderStatus(const MultimediaPipeline::Data& unit);

    std::shared_ptr<CAudioDriver> m_driver;
    std::shared_ptr<IPipelineSinkBuffer> m_buffer;
    std::shared_ptr<MultimediaPipeline::Clock> m_clock;
    std::shared_ptr<klhelper::IOStrand> m_strand;
    BufferFactory m_bufferFactory;
    DataTypeAudioFramePCM m_format;
    std::uint32_t m_samplesPerFrame;
    double m_frameDuration;
    std::unique_ptr<IPlaybackBufferSizeEstimator> m_estimator;
    bool m_enabled = false;
    bool m_playRequested = false;
    int m_volume = 0;
    AudioDeviceIdentifier m_outputDeviceUid;
    AudioDeviceIdentifier m_inputDeviceUid;
    bool m_senderActive = false;
    AudioSinkState m_state = AudioSinkState::Idle;
    VolumeSignal m_volumeChanged;
    StateSignal m_stateChanged;
    std::wstring m_logPrefix;
    std::wstring m_bufferLogPrefix;
};

}  // namespace klmultimedia
