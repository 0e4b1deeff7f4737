#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "media/audio/capture/VoiceCaptureUnit.h"
#include "media/pipeline/stages/IFilter.h"

namespace klmultimedia
{

// The head of the voice send chain: it drives the voice unit and pushes each
// captured mono frame, unchanged, into its output while it is started.
// Start and Stop only open and shut that door; the unit runs from Initialize
// to destruction, which stops it (and with it playback, which shares it).
//
// Threads: Start, Stop and SetOutput on the voice sender's strand; frames
// arrive on the unit's thread. The started flag and the output port are
// atomics, so the unit's thread never waits on a lock. The unit may still
// call back after destruction's stop was refused: the frame handler holds
// only shared state, never this object.
class VoiceCaptureMac : public MultimediaPipeline::IActiveSource, public MultimediaPipeline::IFilter
{
public:
    using UnitProvider = std::function<std::shared_ptr<IVoiceCaptureUnit>()>;

    // Touches no audio hardware. `unit` gives the voice unit at Initialize
    // (GetProcessVoiceCaptureUnit in the product); none fails Initialize.
    VoiceCaptureMac(AudioDeviceIdentifier inputDevice, AudioDeviceIdentifier outputDevice,
                    const AudioFormat& format, std::uint32_t frameBytes, UnitProvider unit);
    ~VoiceCaptureMac() override;
    VoiceCaptureMac(const VoiceCaptureMac&) = delete;
    VoiceCaptureMac& operator=(const VoiceCaptureMac&) = delete;

    // Registers the frame handler, hands the unit format, frame size and the
    // devices (output, then input) and starts it; false when it did not start.
    bool Initialize();

    void Start() override;
    void Stop() override;
    // Pushes a sender status with `status` when an output is set; nothing
    // in the product calls it.
    void SendSenderStatus(std::int32_t status);

    // The source takes no units.
    void Process(const MultimediaPipeline::DataPtr&) override {}
    void SetOutput(const MultimediaPipeline::PipeInputPortPtr& output) override;
    void Reset() override {}

    std::uint32_t GetFrameSamples() const { return m_frameSamples; }

private:
    // What the unit's thread touches.
    struct Door
    {
        std::atomic<bool> started{false};
        MultimediaPipeline::PipeInputPortPtr output;  // atomic_load / atomic_store only
    };

    std::shared_ptr<IVoiceCaptureUnit> m_unit;
    UnitProvider m_unitProvider;
    AudioDeviceIdentifier m_inputDevice;
    AudioDeviceIdentifier m_outputDevice;
    AudioFormat m_format;
    std::uint32_t m_frameBytes;
    std::uint32_t m_frameSamples;
    std::shared_ptr<Door> m_door;
};

}  // namespace klmultimedia
