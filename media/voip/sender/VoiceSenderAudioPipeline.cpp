#include "media/voip/sender/VoiceSenderAudioPipeline.h"

#include "core/logging/Logging.h"
#include "media/audio/capture/NoiseGateHysteresis.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DelegatingFilter.h"
#include "media/pipeline/stages/IPipe.h"
#include "media/voip/processors/SpeexPreprocessor.h"

namespace klmultimedia
{

namespace
{

constexpr std::uint32_t kVoiceSampleRate = 16000;
constexpr std::uint32_t kVoiceBitsPerSample = 16;
constexpr std::uint32_t kVoiceChannels = 1;
constexpr double kVoiceFrameMilliseconds = 20;

}  // namespace

DataTypeAudioFramePCM MakeVoiceFormat()
{
    return DataTypeAudioFramePCM::Create(
        AudioFormat(kVoiceSampleRate, kVoiceBitsPerSample, kVoiceChannels),
        kVoiceFrameMilliseconds);
}

// The speech preprocessor keeps no lock of its own; frames reach it on a
// pool thread while the sender's strand sets its gain target, so both go
// through one mutex here.
class VoiceSenderAudioPipeline::GuardedPreprocessor : public MultimediaPipeline::IProcessor
{
public:
    GuardedPreprocessor(std::int32_t sampleRate, std::int32_t frameSize)
        : m_preprocessor(sampleRate, frameSize)
    {
    }

    MultimediaPipeline::DataPtr Process(const MultimediaPipeline::DataPtr& unit) override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_preprocessor.Process(unit);
    }
    void Reset() override
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_preprocessor.Reset();
    }
    void SetAgcTargetLevel(std::int32_t level)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_preprocessor.SetAgcTargetLevel(level);
    }
    void SetLevelCallback(SpeexPreprocessor::LevelCallback callback)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_preprocessor.SetLevelCallback(std::move(callback));
    }

private:
    std::mutex m_mutex;
    SpeexPreprocessor m_preprocessor;
};

std::shared_ptr<VoiceSenderAudioPipeline> VoiceSenderAudioPipeline::Create(
    std::shared_ptr<MultimediaPipeline::ThreadPool> pool, std::shared_ptr<PipelineFactory> factory,
    VoiceCaptureMac::UnitProvider unit)
{
    return std::shared_ptr<VoiceSenderAudioPipeline>(
        new VoiceSenderAudioPipeline(std::move(pool), std::move(factory), std::move(unit)));
}

VoiceSenderAudioPipeline::VoiceSenderAudioPipeline(
    std::shared_ptr<MultimediaPipeline::ThreadPool> pool, std::shared_ptr<PipelineFactory> factory,
    VoiceCaptureMac::UnitProvider unit)
    : m_voiceFormat(MakeVoiceFormat()),
      m_audioFormat(kVoiceSampleRate, kVoiceBitsPerSample, kVoiceChannels),
      m_frameBytes(m_voiceFormat.GetSamplesPerFrame() * m_voiceFormat.GetChannels() *
                   m_voiceFormat.GetBytesPerSample()),
      m_pool(std::move(pool)),
      m_factory(std::move(factory)),
      m_unit(std::move(unit))
{
    klhelper::Log(L"VoIP: VoiceSenderAudioPipeline: Constructor", klhelper::LogLevelInfo);
}

VoiceSenderAudioPipeline::~VoiceSenderAudioPipeline()
{
    Dismantle();
}

void VoiceSenderAudioPipeline::SetDevices(const AudioDeviceIdentifier& input,
                                          const AudioDeviceIdentifier& output)
{
    m_inputDevice = input;
    m_outputDevice = output;
}

bool VoiceSenderAudioPipeline::Build()
{
    klhelper::Log(L"Building pipeline started", klhelper::LogLevelVerbose);
    const auto samplesPerFrame = static_cast<std::int32_t>(m_voiceFormat.GetSamplesPerFrame());
    m_preprocessor = std::make_shared<GuardedPreprocessor>(
        static_cast<std::int32_t>(kVoiceSampleRate), samplesPerFrame);

    // The device's thread hands each frame over once; the stages after it,
    // up to the sent packet, run on the stream's strand.
    m_capturePipe = m_factory->CreateStreamPipe();
    auto capture = std::make_shared<VoiceCaptureMac>(m_inputDevice, m_outputDevice, m_audioFormat,
                                                     m_frameBytes, m_unit);
    capture->SetOutput(m_capturePipe->GetInputPort());
    if (capture->Initialize())
    {
        m_capture = std::move(capture);
    }

    m_gate = std::make_shared<NoiseGateHysteresis>(kVoiceSampleRate);
    m_gate->ConnectSettings();
    m_gatePipe = m_factory->CreateSynchronousPipe();
    auto delegating = std::make_shared<MultimediaPipeline::DelegatingFilter>(m_preprocessor);
    m_outputPipe = m_factory->CreateSynchronousPipe();
    m_capturePipe->SetFilter(m_gate);
    m_gate->SetOutput(m_gatePipe->GetInputPort());
    m_gatePipe->SetFilter(delegating);
    delegating->SetOutput(m_outputPipe->GetInputPort());

    m_built = true;
    klhelper::Log(L"Building pipeline finished", klhelper::LogLevelInfo);
    return true;
}

void VoiceSenderAudioPipeline::Start()
{
    klhelper::Log(L"Start", klhelper::LogLevelInfo);
    if (m_capture)
    {
        m_capture->Start();
    }
}

void VoiceSenderAudioPipeline::Stop()
{
    klhelper::Log(L"Stop", klhelper::LogLevelInfo);
    if (m_capture)
    {
        m_capture->Stop();
    }
}

void VoiceSenderAudioPipeline::Dismantle()
{
    if (!m_built && !m_capture)
    {
        return;
    }
    Stop();
    m_built = false;
    // The source first: its destruction stops the unit, so no frame enters
    // the stages that go next.
    m_capture.reset();
    if (m_capturePipe)
    {
        m_capturePipe->SetFilter(nullptr);
    }
    m_preprocessor.reset();
    m_gate.reset();
    m_capturePipe.reset();
    m_gatePipe.reset();
    m_outputPipe.reset();
}

float VoiceSenderAudioPipeline::GetGateThresholdMark() const
{
    return m_gate ? m_gate->GetThresholdIndicator() : 0.0f;
}

float VoiceSenderAudioPipeline::GetGateLevelMark() const
{
    return m_gate ? m_gate->GetLevelIndicator() : 0.0f;
}

void VoiceSenderAudioPipeline::SetAgcTargetLevel(std::int32_t level)
{
    if (m_preprocessor)
    {
        m_preprocessor->SetAgcTargetLevel(level);
    }
}

void VoiceSenderAudioPipeline::SetLevelCallback(const LevelCallback& callback)
{
    if (m_preprocessor && callback)
    {
        m_preprocessor->SetLevelCallback(callback);
    }
}

}  // namespace klmultimedia
