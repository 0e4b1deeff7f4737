/*
 * Carries captured voice frames from a voice unit into the send pipeline. Initialize fetches the
 * unit from the provider, installs the frame handler, configures the unit and starts it; from then
 * on the handler checks a flag for each frame and drops frames while that flag is off. Handler,
 * control calls and destructor meet only in one shared block, which the handler co-owns.
 */
#include "media/audio/capture/VoiceCaptureMac.h"

#include "media/pipeline/units/AudioFrameMonoPCMInt16.h"
#include "media/pipeline/units/ControlData.h"

namespace klmultimedia
{

// Samples are 16 bits wide, so 960 bytes per frame give 480 samples; an odd byte count rounds
// down.
VoiceCaptureMac::VoiceCaptureMac(AudioDeviceIdentifier inputDevice,
                                 AudioDeviceIdentifier outputDevice, const AudioFormat& format,
                                 std::uint32_t frameBytes, UnitProvider unit)
    : m_unitProvider(std::move(unit)),
      m_inputDevice(std::move(inputDevice)),
      m_outputDevice(std::move(outputDevice)),
      m_format(format),
      m_frameBytes(frameBytes),
      m_frameSamples(frameBytes >> 1),
      m_door(std::make_shared<Door>())
{
}

VoiceCaptureMac::~VoiceCaptureMac()
{
    // Null when Initialize never ran or the provider gave no unit.
    if (m_unit)
        m_unit->StopInput();
    std::atomic_store(&m_door->output, MultimediaPipeline::PipeInputPortPtr());
}

bool VoiceCaptureMac::Initialize()
{
    m_unit = m_unitProvider ? m_unitProvider() : nullptr;
    if (!m_unit)
        return false;
    m_unit->SetCaptureCallback(
        [door = m_door](const std::shared_ptr<AudioFrameMonoPCMInt16>& frame)
        {
            if (!door->started.load(std::memory_order_acquire))
                return;
            // The local copy keeps the port alive through Push, even if SetOutput swaps it
            // meanwhile.
            if (const auto output = std::atomic_load(&door->output))
                output->Push(frame);
        });
    m_unit->SetFormat(m_format);
    m_unit->SetChunkSize(static_cast<std::int32_t>(m_frameBytes));
    m_unit->SetOutputDevice(m_outputDevice);
    m_unit->SetInputDevice(m_inputDevice);
    return m_unit->StartInput();
}

void VoiceCaptureMac::Start()
{
    m_door->started.store(true, std::memory_order_release);
}

void VoiceCaptureMac::Stop()
{
    m_door->started.store(false, std::memory_order_release);
}

void VoiceCaptureMac::SendSenderStatus(std::int32_t status)
{
    // The started flag is not consulted here, so a status also passes while frames are held back.
    const auto output = std::atomic_load(&m_door->output);
    if (!output)
        return;
    auto unit = std::make_shared<MultimediaPipeline::ControlDataSenderStatus>();
    unit->SetStatus(status);
    output->Push(unit);
}

void VoiceCaptureMac::SetOutput(const MultimediaPipeline::PipeInputPortPtr& output)
{
    std::atomic_store(&m_door->output, output);
}

}  // namespace klmultimedia
