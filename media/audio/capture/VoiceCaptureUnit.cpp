/*
 * Adapts the concrete audio unit to the narrow interface that voice capture works with. The
 * adapter forwards each call unchanged and keeps nothing but a shared pointer, so two adapters
 * over one unit act on the same unit.
 */
#include "media/audio/capture/VoiceCaptureUnit.h"

#include "media/audio/devices/KLAudioUnit.h"

namespace klmultimedia
{

namespace
{

class KLAudioUnitForCapture : public IVoiceCaptureUnit
{
public:
    explicit KLAudioUnitForCapture(std::shared_ptr<KLAudioUnit> unit) : m_unit(std::move(unit)) {}

    void SetCaptureCallback(FrameCallback callback) override
    {
        m_unit->SetCaptureCallback(std::move(callback));
    }
    void SetFormat(const AudioDeviceFormat& format) override { m_unit->SetFormat(format); }
    void SetChunkSize(std::int32_t bytes) override { m_unit->SetChunkSize(bytes); }
    void SetOutputDevice(const AudioDeviceIdentifier& device) override
    {
        m_unit->SetOutputDevice(device);
    }
    void SetInputDevice(const AudioDeviceIdentifier& device) override
    {
        m_unit->SetInputDevice(device);
    }
    bool StartInput() override { return m_unit->StartInput(); }
    bool StopInput() override { return m_unit->StopInput(); }

private:
    std::shared_ptr<KLAudioUnit> m_unit;
};

}  // namespace

std::shared_ptr<IVoiceCaptureUnit> MakeVoiceCaptureUnit(std::shared_ptr<KLAudioUnit> unit)
{
    // A null unit gives a null adapter. The forwarding methods rely on this: they dereference
    // m_unit without a check.
    if (!unit)
        return nullptr;
    return std::make_shared<KLAudioUnitForCapture>(std::move(unit));
}

std::shared_ptr<IVoiceCaptureUnit> GetProcessVoiceCaptureUnit()
{
    // Each call wraps the instance in a new adapter.
    return MakeVoiceCaptureUnit(KLAudioUnit::GetInstance());
}

}  // namespace klmultimedia
