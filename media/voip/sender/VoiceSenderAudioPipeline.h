#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "media/audio/capture/VoiceCaptureMac.h"
#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/voip/AudioFormat.h"
#include "media/voip/DataTypeAudioFrame.h"

namespace MultimediaPipeline
{
class IDataSupplier;
class IPipe;
class ThreadPool;
}  // namespace MultimediaPipeline

namespace klmultimedia
{

class NoiseGateHysteresis;
class PipelineFactory;
class SpeexPreprocessor;

// The voice format from the microphone to the encoders: 16000 Hz, one
// channel, 16-bit samples, 20-ms frames (320 samples, 640 bytes).
DataTypeAudioFramePCM MakeVoiceFormat();

// The capture half of the voice sender: capture source → capture pipe →
// noise gate → gate pipe → preprocessor → output pipe. What leaves the
// output pipe goes to the sender's tap.
//
// Threads: made, built, started, stopped and dismantled on the voice
// sender's strand. Frames come from the voice unit's thread, cross to the
// pool at the capture pipe and run the gate and the preprocessor there; the
// preprocessor's gain target is set from the sender's strand under a lock
// of its own, so it never races with a frame. The gate's read-outs are
// atomics (any thread).
class VoiceSenderAudioPipeline : public MultimediaPipeline::IActiveSource,
                                 public std::enable_shared_from_this<VoiceSenderAudioPipeline>
{
public:
    using LevelCallback = std::function<void(std::int32_t level)>;

    // `unit` gives the capture source its voice unit (the process's in the
    // product).
    static std::shared_ptr<VoiceSenderAudioPipeline> Create(
        std::shared_ptr<MultimediaPipeline::ThreadPool> pool,
        std::shared_ptr<PipelineFactory> factory, VoiceCaptureMac::UnitProvider unit);
    ~VoiceSenderAudioPipeline() override;
    VoiceSenderAudioPipeline(const VoiceSenderAudioPipeline&) = delete;
    VoiceSenderAudioPipeline& operator=(const VoiceSenderAudioPipeline&) = delete;

    void SetDevices(const AudioDeviceIdentifier& input, const AudioDeviceIdentifier& output);
    // Builds the stages; an input device that cannot be opened leaves the
    // pipeline without a capture source (no frames flow), which is no
    // failure. True.
    bool Build();
    void Start() override;
    void Stop() override;
    // Stops and drops every stage.
    void Dismantle();

    bool IsBuilt() const { return m_built; }
    bool HasCaptureSource() const { return m_capture != nullptr; }
    // Empty until built.
    std::shared_ptr<MultimediaPipeline::IPipe> GetOutputPipe() const { return m_outputPipe; }
    std::shared_ptr<NoiseGateHysteresis> GetNoiseGate() const { return m_gate; }
    // The gate's threshold and level on the meter's scale; 0 when not built.
    float GetGateThresholdMark() const;
    float GetGateLevelMark() const;

    void SetAgcTargetLevel(std::int32_t level);
    // Called at once with the current gain target and on every change.
    void SetLevelCallback(const LevelCallback& callback);
    // The capture side takes nothing from the receiver.
    void SetDataSupplier(const std::weak_ptr<MultimediaPipeline::IDataSupplier>&) {}

    const DataTypeAudioFramePCM& GetVoiceFormat() const { return m_voiceFormat; }

private:
    class GuardedPreprocessor;

    VoiceSenderAudioPipeline(std::shared_ptr<MultimediaPipeline::ThreadPool> pool,
                             std::shared_ptr<PipelineFactory> factory,
                             VoiceCaptureMac::UnitProvider unit);

    const DataTypeAudioFramePCM m_voiceFormat;
    const AudioFormat m_audioFormat;
    const std::uint32_t m_frameBytes;
    const std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    const std::shared_ptr<PipelineFactory> m_factory;
    const VoiceCaptureMac::UnitProvider m_unit;
    bool m_built = false;
    AudioDeviceIdentifier m_inputDevice;
    AudioDeviceIdentifier m_outputDevice;
    std::shared_ptr<VoiceCaptureMac> m_capture;
    std::shared_ptr<GuardedPreprocessor> m_preprocessor;
    std::shared_ptr<NoiseGateHysteresis> m_gate;
    std::shared_ptr<MultimediaPipeline::IPipe> m_capturePipe;
    std::shared_ptr<MultimediaPipeline::IPipe> m_gatePipe;
    std::shared_ptr<MultimediaPipeline::IPipe> m_outputPipe;
};

}  // namespace klmultimedia
