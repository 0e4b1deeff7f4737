/*
 * Plays decoded mono frames through a device buffer that it creates, sizes and replaces as needed.
 * The public setters hand their work to the strand through RunOnStrand, and the matching internal
 * methods change the state there; Process works on the same members directly on its caller's
 * thread. SetupAudioBuffer builds the buffer when the sink is enabled or its devices change, then
 * applies the remembered play request and volume. Incoming frames update a size estimate, and
 * AdjustBufferSize re-makes the buffer when its fill strays too far from that. Observers hear of
 * state and volume changes through signals.
 */
#include "media/voip/playout/AudioSinkFilter.h"

#include <algorithm>

#include "core/io/IOStrand.h"
#include "core/logging/Logging.h"
#include "media/audio/devices/CoreAudioPushAudioBuffer.h"
#include "media/audio/devices/IPipelineSinkBuffer.h"
#include "media/audio/hub/CAudioDriver.h"
#include "media/pipeline/threads/Clock.h"
#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/playout/PlaybackBufferSizeEstimator.h"

namespace klmultimedia
{

namespace
{

// How far, in samples, the buffered amount may stray from the target before
// the buffer is re-made: one 20-ms frame at 16 kHz.
constexpr std::uint32_t kSizeTolerance = 320;

void LogVerbose(const klhelper::LogFormat& format)
{
    // Lower levels are more detailed, so verbose text is logged only when the level is at or below
    // verbose.
    if (klhelper::GetLogLevel() <= klhelper::LogLevelVerbose)
    {
        klhelper::Log(format, klhelper::LogLevelVerbose);
    }
}

AudioSinkFilter::BufferFactory PushBufferFactory()
{
    return [](const AudioDeviceFormat& format, double frameMilliseconds)
    {
        return std::shared_ptr<IPipelineSinkBuffer>(
            CoreAudioPushAudioBuffer::Create(format, frameMilliseconds));
    };
}

}  // namespace

std::shared_ptr<AudioSinkFilter> AudioSinkFilter::Create(
    const std::shared_ptr<MultimediaPipeline::Clock>& clock, const DataTypeAudioFramePCM& format,
    std::shared_ptr<klhelper::IOStrand> strand, BufferFactory bufferFactory)
{
    // The sink must be owned by a shared_ptr, because shared_from_this and weak_from_this are used
    // later.
    return std::make_shared<AudioSinkFilter>(clock, format, std::move(strand),
                                             std::move(bufferFactory));
}

AudioSinkFilter::AudioSinkFilter(const std::shared_ptr<MultimediaPipeline::Clock>& clock,
                                 const DataTypeAudioFramePCM& format,
                                 std::shared_ptr<klhelper::IOStrand> strand,
                                 BufferFactory bufferFactory)
    : m_driver(CAudioDriver::GetInstance()),
      m_clock(clock),
      m_strand(std::move(strand)),
      m_bufferFactory(bufferFactory ? std::move(bufferFactory) : PushBufferFactory()),
      m_format(format),
      m_samplesPerFrame(format.GetSamplesPerFrame()),
      m_frameDuration(format.GetFrameDuration()),
      m_estimator(std::make_unique<PlaybackBufferSizeEstimator>(m_samplesPerFrame)),
      m_outputDeviceUid(m_driver->GetCurrentOutputDevice()),
      m_inputDeviceUid(m_driver->GetCurrentInputDevice())
{
    // The internal method is called directly, since shared_from_this, which RunOnStrand needs with
    // a strand, doesn't work until construction is over.
    SetLogPrefixInternal(L"");
}

AudioSinkFilter::~AudioSinkFilter()
{
    if (m_buffer)
    {
        m_buffer->SetPlaying(false);
    }
}

void AudioSinkFilter::RunOnStrand(std::function<void(AudioSinkFilter&)> work)
{
    if (!m_strand)
    {
        // Without a strand the work runs at once on the caller's thread, so the caller has to keep
        // calls from overlapping.
        work(*this);
        return;
    }
    // The queued work holds a strong reference, so the sink outlives it even if its owner lets go
    // in the meantime.
    auto self = shared_from_this();
    m_strand->Dispatch([self, work = std::move(work)] { work(*self); });
}

void AudioSinkFilter::SetEnabled(bool enabled)
{
    RunOnStrand([enabled](AudioSinkFilter& sink) { sink.SetEnabledInternal(enabled); });
}

void AudioSinkFilter::SetDevices(const AudioDeviceIdentifier& outputDevice,
                                 const AudioDeviceIdentifier& inputDevice)
{
    RunOnStrand([outputDevice, inputDevice](AudioSinkFilter& sink)
                { sink.SetDevicesInternal(outputDevice, inputDevice); });
}

void AudioSinkFilter::SetPlay(bool play)
{
    RunOnStrand([play](AudioSinkFilter& sink) { sink.SetPlayInternal(play); });
}

void AudioSinkFilter::SetVolume(int volume)
{
    RunOnStrand([volume](AudioSinkFilter& sink) { sink.SetVolumeInternal(volume); });
}

boost::signals2::connection AudioSinkFilter::ConnectStateObserver(
    const StateSignal::slot_type& slot)
{
    // Connecting before the current state is sent means no later change is missed. The signal goes
    // to all connected observers, so earlier ones hear the state again.
    auto connection = m_stateChanged.connect(slot);
    RunOnStrand([](AudioSinkFilter& sink) { sink.m_stateChanged(sink.m_state); });
    return connection;
}

boost::signals2::connection AudioSinkFilter::ConnectVolumeObserver(
    const VolumeSignal::slot_type& slot)
{
    auto connection = m_volumeChanged.connect(slot);
    RunOnStrand([](AudioSinkFilter& sink) { sink.m_volumeChanged(sink.m_volume); });
    return connection;
}

void AudioSinkFilter::SetLogPrefix(const std::wstring& prefix)
{
    RunOnStrand([prefix](AudioSinkFilter& sink) { sink.SetLogPrefixInternal(prefix); });
}

void AudioSinkFilter::SetLogPrefix(const std::wstring& prefix, const std::wstring& /*name*/)
{
    SetLogPrefix(prefix);
}

void AudioSinkFilter::SetEnabledInternal(bool enabled)
{
    const bool wasEnabled = m_enabled;
    m_enabled = enabled;
    // Only the step from off to on builds a buffer. Disabling leaves the existing one in place,
    // and enabling again replaces it.
    if (enabled && !wasEnabled)
    {
        SetupAudioBuffer();
    }
}

void AudioSinkFilter::SetDevicesInternal(const AudioDeviceIdentifier& outputDevice,
                                         const AudioDeviceIdentifier& inputDevice)
{
    m_outputDeviceUid = outputDevice;
    m_inputDeviceUid = inputDevice;
    // While disabled the devices are only stored; SetEnabledInternal picks them up later through
    // SetupAudioBuffer.
    if (m_enabled)
    {
        SetupAudioBuffer();
    }
}

void AudioSinkFilter::SetPlayInternal(bool play)
{
    // A repeated request is ignored only while enabled. While disabled the value is just kept for
    // the next SetupAudioBuffer.
    if (m_enabled && play == m_playRequested)
    {
        return;
    }
    m_playRequested = play;
    if (m_enabled)
    {
        ApplyPlay();
    }
}

void AudioSinkFilter::SetVolumeInternal(int volume)
{
    if (m_enabled && volume == m_volume)
    {
        return;
    }
    m_volume = volume;
    if (m_enabled)
    {
        ApplyVolume();
    }
}

void AudioSinkFilter::SetLogPrefixInternal(const std::wstring& prefix)
{
    m_logPrefix = prefix;
    m_bufferLogPrefix = (klhelper::LogFormat(L"%1%Playback buffer: ") % prefix).Str();
}

void AudioSinkFilter::OnBufferVolume(int volume)
{
    // The value came from the buffer, so it is passed on to observers but not set on the buffer
    // again, which could echo back and forth.
    m_volume = volume;
    if (m_enabled)
    {
        m_volumeChanged(volume);
    }
}

void AudioSinkFilter::ReleaseBuffer()
{
    if (!m_buffer)
    {
        return;
    }
    m_buffer->SetSenderActive(false);
    m_buffer->SetPlaying(false);
    klhelper::Log(klhelper::LogFormat(L"%1%SetupAudioBuffer stop buffer %2%") % m_bufferLogPrefix %
                      static_cast<const void*>(m_buffer.get()),
                  klhelper::LogLevelInfo);
    m_buffer.reset();
}

void AudioSinkFilter::SetupAudioBuffer()
{
    // The old buffer is stopped and let go before its successor is created. If creating or
    // starting the new one fails, m_buffer stays null and the state is Error until another setup
    // succeeds.
    ReleaseBuffer();
    auto buffer = m_bufferFactory(m_format.GetDeviceFormat(), m_frameDuration);
    if (!buffer)
    {
        SetSinkState(AudioSinkState::Error);
        return;
    }
    buffer->SetLogPrefix(m_logPrefix);
    buffer->SetClock(m_clock);
    // The buffer reports from its own thread; the sink takes it on the strand.
    std::weak_ptr<AudioSinkFilter> weak = weak_from_this();
    // The sink owns the buffer and the buffer may hold this callback, so a strong reference here
    // could keep both alive forever. A volume report that arrives after the sink is gone is
    // dropped.
    buffer->SetControlValueCallback(
        [weak](int volume)
        {
            if (auto sink = weak.lock())
            {
                sink->RunOnStrand([volume](AudioSinkFilter& self) { self.OnBufferVolume(volume); });
            }
        });
    if (!buffer->Start(m_outputDeviceUid, m_inputDeviceUid))
    {
        SetSinkState(AudioSinkState::Error);
        return;
    }
    // Must come before AdjustBufferSize, which uses m_buffer without a null check.
    m_buffer = std::move(buffer);
    AdjustBufferSize();
    m_buffer->SetSenderActive(m_senderActive);
    klhelper::Log(klhelper::LogFormat(L"%1%SetupAudioBuffer start buffer %2%") % m_bufferLogPrefix %
                      static_cast<const void*>(m_buffer.get()),
                  klhelper::LogLevelInfo);
    // Leaves a possible Error state first; ApplyPlay and ApplyVolume return early in that state,
    // and the stored request and volume would not be applied.
    SetSinkState(AudioSinkState::Stopped);
    ApplyPlay();
    ApplyVolume();
}

void AudioSinkFilter::SetSinkState(AudioSinkState state)
{
    LogVerbose(klhelper::LogFormat(L"%1%SetSinkState %2%") % m_bufferLogPrefix %
               static_cast<std::int32_t>(state));
    m_state = state;
    // The buffer is switched before the signal goes out, so observers are told of a state that is
    // already in effect. In the Error state this also stops playback.
    if (m_buffer)
    {
        m_buffer->SetPlaying(state == AudioSinkState::Playing);
    }
    m_stateChanged(state);
}

void AudioSinkFilter::ApplyPlay()
{
    if (m_state == AudioSinkState::Error)
    {
        return;
    }
    const AudioSinkState wanted =
        m_playRequested ? AudioSinkState::Playing : AudioSinkState::Stopped;
    // Skipping an unchanged state keeps observers from getting a needless signal.
    if (m_state != wanted)
    {
        SetSinkState(wanted);
    }
}

void AudioSinkFilter::ApplyVolume()
{
    if (m_state == AudioSinkState::Error || !m_buffer)
    {
        return;
    }
    m_buffer->SetControlValue(m_volume);
    m_volumeChanged(m_volume);
}

void AudioSinkFilter::AdjustBufferSize()
{
    const std::uint32_t buffered = m_buffer->GetBufferedSampleCount();
    const std::uint32_t target = m_estimator->GetSize();
    const wchar_t* change = nullptr;
    // With a target of 960 samples, 600 buffered expands because 600 + 320 is below 960, while 700
    // is left alone. Fewer than 320 buffered samples expand whatever the target is.
    if (buffered < kSizeTolerance || buffered + kSizeTolerance < target)
    {
        change = L"%1%Expand buffer to size %2%";
    }
    else if (buffered > target + kSizeTolerance)
    {
        change = L"%1%Shrink buffer to size %2%";
    }
    if (!change)
    {
        return;
    }
    // The target counts samples; the buffer is made in bytes.
    m_buffer->CreateBuffer(target * std::max<std::uint32_t>(m_format.GetBytesPerSample(), 1));
    // The size logged is what the buffer reports after being re-made, which need not equal the
    // target.
    LogVerbose(klhelper::LogFormat(change) % m_bufferLogPrefix %
               m_buffer->GetBufferedSampleCount());
}

void AudioSinkFilter::Process(const MultimediaPipeline::DataPtr& unit)
{
    // The null check here is what lets ProcessFrame and ProcessSenderStatus use m_buffer directly.
    // After an error units are dropped until a new setup leaves that state and play is requested.
    if (!unit || m_state != AudioSinkState::Playing || !m_buffer)
    {
        return;
    }
    switch (unit->GetKind())
    {
        case MultimediaPipeline::DataKindMonoPCMFrame:
            ProcessFrame(*unit);
            break;
        case MultimediaPipeline::DataKindSenderStatus:
            ProcessSenderStatus(*unit);
            break;
        default:
            break;
    }
}

void AudioSinkFilter::ProcessFrame(const MultimediaPipeline::Data& unit)
{
    // The kind is only a tag, so the real type is checked before the samples are read; a mismatch
    // drops the unit.
    const auto* mono = dynamic_cast<const AudioFrameMonoPCMInt16*>(&unit);
    if (!mono)
    {
        return;
    }
    const auto& frame = *mono;
    // A negative count becomes 0; converted directly to unsigned it would turn into a huge length.
    const auto count = static_cast<std::uint32_t>(std::max(frame.GetSampleCount(), 0));
    bool written = m_buffer->Push(frame.GetSamples(), count);
    const bool underrun = m_buffer->GetUnderrunCount() != 0;
    // The estimator hears about every frame, with or without an underrun, and must be updated
    // before AdjustBufferSize reads its new target.
    m_estimator->Update(underrun);
    if (underrun)
    {
        AdjustBufferSize();
        // The same frame once more: the buffer gains a frame. Never more
        // samples than the frame holds.
        written = m_buffer->Push(frame.GetSamples(), std::min(count, m_samplesPerFrame)) && written;
    }
    // Both pushes have to succeed. The second stands to the left of &&, so it runs even when the
    // first has failed.
    if (!written)
    {
        SetSinkState(AudioSinkState::Error);
    }
}

void AudioSinkFilter::ProcessSenderStatus(const MultimediaPipeline::Data& unit)
{
    const auto* status = dynamic_cast<const MultimediaPipeline::ControlDataSenderStatus*>(&unit);
    if (!status)
    {
        return;
    }
    const bool active = status->GetStatus() != 0;
    if (active)
    {
        // The size is corrected when the sender becomes active, before the buffer is told about
        // it.
        AdjustBufferSize();
    }
    m_buffer->SetSenderActive(active);
    // Remembered so that SetupAudioBuffer can pass it to a replacement buffer.
    m_senderActive = active;
    // A rate below 1 kHz would divide by 0.
    const std::uint32_t samplesPerMs = std::max<std::uint32_t>(m_format.GetSampleRate() / 1000, 1);
    // At 16000 Hz there are 16 samples per millisecond, so 960 samples are logged as 60 ms.
    LogVerbose(klhelper::LogFormat(L"%1%current-size = %2%ms, target-size = %3%ms") %
               m_bufferLogPrefix % (m_buffer->GetBufferedSampleCount() / samplesPerMs) %
               (m_estimator->GetSize() / samplesPerMs));
}

}  // namespace klmultimedia
