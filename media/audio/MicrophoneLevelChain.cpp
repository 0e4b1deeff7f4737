#include "media/audio/MicrophoneLevelChain.h"

#include "core/logging/Logging.h"
#include "media/audio/NoiseGateHysteresis.h"
#include "media/audio/VoiceSenderMonitor.h"
#include "media/pipeline/stages/PipeInputPort.h"
#include "media/voip/AudioFormat.h"

namespace klmultimedia
{
namespace
{

// The voice sender's capture format: 16 kHz mono, 20-ms frames.
constexpr std::uint32_t kSampleRate = 16000;
constexpr std::uint32_t kFrameBytes = 640;

}  // namespace

MicrophoneLevelChain::MicrophoneLevelChain(std::shared_ptr<IMediaCallbackPoster> manager,
                                           VoiceCaptureMac::UnitProvider unit)
    : m_manager(std::move(manager)), m_unit(std::move(unit))
{
}

MicrophoneLevelChain::~MicrophoneLevelChain()
{
    Stop();
}

bool MicrophoneLevelChain::Start(const AudioDeviceIdentifier& input)
{
    Stop();
    auto gate = std::make_shared<NoiseGateHysteresis>(kSampleRate);
    gate->ConnectSettings();
    // Nothing is sent: what passes the gate ends here.
    gate->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
        [](const MultimediaPipeline::DataPtr&) {}));
    auto capture =
        std::make_unique<VoiceCaptureMac>(input, AudioDeviceIdentifier::DefaultOutputDevice(),
                                          AudioFormat(kSampleRate, 16, 1), kFrameBytes, m_unit);
    capture->SetOutput(std::make_shared<MultimediaPipeline::PipeInputPort>(
        [gate](const MultimediaPipeline::DataPtr& unit) { gate->Process(unit); }));
    if (!capture->Initialize())
    {
        klhelper::Log(L"MicrophoneLevelChain: the voice unit did not start; no microphone level",
                      klhelper::LogLevelWarning);
        return false;
    }
    capture->Start();
    auto monitor = VoiceSenderMonitor::Create(m_manager);
    monitor->SetSource(std::make_shared<NoiseGateLevelSource>(gate));
    monitor->Start();
    m_capture = std::move(capture);
    m_gate = std::move(gate);
    m_monitor = std::move(monitor);
    return true;
}

void MicrophoneLevelChain::Stop()
{
    if (m_monitor)
    {
        m_monitor->Stop();
        m_monitor.reset();
    }
    // Its destruction stops the unit and lets the gate go.
    m_capture.reset();
    m_gate.reset();
}

}  // namespace klmultimedia
