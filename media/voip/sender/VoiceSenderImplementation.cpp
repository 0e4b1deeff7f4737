#include "media/voip/sender/VoiceSenderImplementation.h"

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "media/audio/MediaEvents.h"
#include "media/audio/capture/VoiceSenderMonitor.h"
#include "media/pipeline/PipelineFactory.h"
#include "media/pipeline/stages/DistributionPipe.h"
#include "media/pipeline/stages/ForwardingFilter.h"
#include "media/pipeline/stages/ShuttingPipe.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/voip/filters/TapFilter.h"
#include "media/voip/sender/VoiceSenderAudioPipeline.h"
#include "media/voip/sender/VoiceSenderFormatChannel.h"
#include "media/voip/sender/VoiceSenderSessionFormatChannelManager.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"

namespace klmultimedia
{

namespace
{

constexpr const wchar_t* kVoiceSenderPrefix = L"VoIP: Sender: ";
constexpr const wchar_t* kVoiceSenderImplementationPrefix = L"VoIP: VoiceSenderImplementation: ";

// Voice goes to remote-control, meeting and remote-support sessions only.
bool CarriesVoice(std::uint32_t connectionMode)
{
    return connectionMode == klshared::kRemoteControlConnection ||
           connectionMode == klshared::kMeetingConnection ||
           connectionMode == klshared::kRemoteSupportConnection;
}

}  // namespace

struct VoiceSenderImplementation::Signals
{
    boost::signals2::signal<void(VoiceSenderActivityStatus)> status;
};

std::shared_ptr<VoiceSenderImplementation> VoiceSenderImplementation::Create(
    std::shared_ptr<MultimediaPipeline::ThreadPool> pool, VoiceSenderEnvironment environment)
{
    return std::shared_ptr<VoiceSenderImplementation>(
        new VoiceSenderImplementation(std::move(pool), std::move(environment)));
}

VoiceSenderImplementation::VoiceSenderImplementation(
    std::shared_ptr<MultimediaPipeline::ThreadPool> pool, VoiceSenderEnvironment environment)
    : m_pool(pool),
      m_factory(std::make_shared<PipelineFactory>(pool, false)),
      m_environment(std::move(environment)),
      m_signals(std::make_unique<Signals>())
{
}

VoiceSenderImplementation::~VoiceSenderImplementation() = default;

void VoiceSenderImplementation::InitSenderImplementation()
{
    const auto devices = m_environment.currentDevices
                             ? m_environment.currentDevices()
                             : std::make_pair(AudioDeviceIdentifier::DefaultInputDevice(),
                                              AudioDeviceIdentifier::DefaultOutputDevice());
    InitPipelineElements(devices.first, devices.second);
    InitFormatChannels();
    klhelper::Log(klhelper::LogFormat(L"%1%Initialzed") % kVoiceSenderPrefix,
                  klhelper::LogLevelInfo);
    klhelper::Log(
        klhelper::LogFormat(L"%1%InitSenderImplementation done") % kVoiceSenderImplementationPrefix,
        klhelper::LogLevelVerbose);
}

void VoiceSenderImplementation::InitPipelineElements(const AudioDeviceIdentifier& input,
                                                     const AudioDeviceIdentifier& output)
{
    m_monitor = VoiceSenderMonitor::Create(m_environment.levelPoster);
    m_tap = std::make_shared<MultimediaPipeline::TapFilter>();
    m_shuttingPipe = m_factory->CreateShuttingPipe(m_factory->StreamStrand());
    m_forwarding = std::make_shared<MultimediaPipeline::ForwardingFilter>();
    m_distribution = m_factory->CreateDistributionPipe(m_factory->StreamStrand());
    m_distribution->SetLogPrefix(kVoiceSenderPrefix);
    m_tap->SetOutput(m_shuttingPipe->GetInputPort());
    m_shuttingPipe->SetFilter(m_forwarding);
    m_forwarding->SetOutput(m_distribution->GetInputPort());
    InitAudioPipeline(input, output);
}

void VoiceSenderImplementation::InitAudioPipeline(const AudioDeviceIdentifier& input,
                                                  const AudioDeviceIdentifier& output)
{
    auto pipeline = VoiceSenderAudioPipeline::Create(m_pool, m_factory, m_environment.unit);
    pipeline->SetDevices(input, output);
    if (!pipeline->Build())
    {
        SwitchActivityStatus(VoiceSenderActivityInactive);
        return;
    }
    if (m_monitor)
    {
        m_monitor->SetSource(std::make_shared<NoiseGateLevelSource>(pipeline->GetNoiseGate()));
    }
    pipeline->GetOutputPipe()->SetFilter(m_tap);
    if (m_monitor)
    {
        m_monitor->Start();
    }
    m_pipeline = pipeline;
    m_pipeline->SetDataSupplier(m_dataSupplier);
    SwitchActivityStatus(VoiceSenderActivityReady);
    if (m_levelCallback)
    {
        m_pipeline->SetLevelCallback(m_levelCallback);
    }
    if (m_gainTarget)
    {
        m_pipeline->SetAgcTargetLevel(*m_gainTarget);
    }
}

void VoiceSenderImplementation::InitFormatChannels()
{
    for (const VoIP_Version version : {VoIP_Version_V3, VoIP_Version_V1})
    {
        auto channel = VoiceSenderFormatChannel::Create(version, MakeVoiceFormat(), m_factory);
        channel->SetLogPrefix(kVoiceSenderPrefix);
        // Called from the session managers' strands: it reaches only the
        // distribution pipe, and not after the sender has let it go.
        const std::weak_ptr<MultimediaPipeline::DistributionPipe> weakDistribution = m_distribution;
        channel->ConnectInUse(
            [weakDistribution, port = channel->GetInputPort()](bool inUse)
            {
                const auto distribution = weakDistribution.lock();
                if (!distribution || !port)
                {
                    return;
                }
                if (inUse)
                {
                    distribution->AddOutput(port);
                }
                else
                {
                    distribution->RemoveOutput(port);
                }
            },
            shared_from_this());
        m_formatChannels[version] = std::move(channel);
    }
}

void VoiceSenderImplementation::SwitchActivityStatus(VoiceSenderActivityStatus status)
{
    if (status == m_status)
    {
        return;
    }
    if (status == VoiceSenderActivityInactive)
    {
        m_transmit = false;
    }
    m_status = status;
    klhelper::Log(klhelper::LogFormat(L"%1%Switch ActivityStatus to %2%") %
                      kVoiceSenderImplementationPrefix % static_cast<std::int32_t>(status),
                  klhelper::LogLevelVerbose);
    m_signals->status(status);
    if (status == VoiceSenderActivityTransmitting && m_environment.hub)
    {
        m_environment.hub->RaiseEvent(klshared::EVENT_VOICE_SENDER_ACTIVITY,
                                      std::make_shared<klshared::CEventProperties>());
    }
}

void VoiceSenderImplementation::UpdatePipelineState()
{
    if (m_terminated || (!m_transmit && !m_pipelineWanted))
    {
        return;
    }
    if (m_pipeline && m_status == VoiceSenderActivityReady)
    {
        m_pipeline->Start();
        SwitchActivityStatus(VoiceSenderActivityCapturing);
    }
    if (m_transmit && m_pipeline && m_status == VoiceSenderActivityCapturing)
    {
        SwitchActivityStatus(VoiceSenderActivityTransmitting);
        m_shuttingPipe->SetShut(false);
    }
}

void VoiceSenderImplementation::StopAudioPipeline()
{
    if (!m_pipeline)
    {
        return;
    }
    if (m_status == VoiceSenderActivityTransmitting)
    {
        SwitchActivityStatus(VoiceSenderActivityCapturing);
        m_shuttingPipe->SetShut(true);
    }
    m_pipeline->Dismantle();
    m_pipeline.reset();
    if (m_monitor)
    {
        // Its indicators read 0 until the next pipeline is built.
        m_monitor->SetSource(std::make_shared<NoiseGateLevelSource>(nullptr));
    }
    SwitchActivityStatus(VoiceSenderActivityReady);
}

void VoiceSenderImplementation::ChangeAudioDevices(const AudioDeviceIdentifier& input,
                                                   const AudioDeviceIdentifier& output)
{
    if (m_terminated)
    {
        return;
    }
    StopAudioPipeline();
    InitAudioPipeline(input, output);
    UpdatePipelineState();
}

void VoiceSenderImplementation::StartPipeline()
{
    m_pipelineWanted = true;
    UpdatePipelineState();
}

void VoiceSenderImplementation::StartTransmission()
{
    klhelper::Log(klhelper::LogFormat(L"%1%Enable transmission") % kVoiceSenderPrefix,
                  klhelper::LogLevelInfo);
    klhelper::Log(klhelper::LogFormat(L"%1%StartTransmission") % kVoiceSenderImplementationPrefix,
                  klhelper::LogLevelVerbose);
    m_transmit = true;
    UpdatePipelineState();
}

void VoiceSenderImplementation::SetTransmission(std::int32_t sessionId, bool on)
{
    if (on)
    {
        StartTransmission();
    }
    // Stopping one session shuts only that session's gates; capture runs on.
    if (const auto session = FindSession(sessionId))
    {
        session->SetTransmission(on);
    }
}

void VoiceSenderImplementation::AddSession(std::int32_t sessionId)
{
    if (m_terminated)
    {
        return;
    }
    if (m_environment.connectionMode)
    {
        const auto mode = m_environment.connectionMode(static_cast<std::uint32_t>(sessionId));
        if (mode && !CarriesVoice(*mode))
        {
            return;
        }
    }
    const auto session = GetOrCreateSession(sessionId);
    if (session->IsInitialised())
    {
        return;
    }
    auto manager = VoiceSenderSessionFormatChannelManager::Create(
        static_cast<std::uint32_t>(sessionId), m_formatChannels[VoIP_Version_V3],
        m_formatChannels[VoIP_Version_V1], m_pool, kVoiceSenderPrefix);
    session->Init(sessionId, std::move(manager), kVoiceSenderPrefix);
    klhelper::Log(klhelper::LogFormat(L"%1%Session %2% added") % kVoiceSenderPrefix % sessionId,
                  klhelper::LogLevelInfo);
}

void VoiceSenderImplementation::RemoveSession(std::int32_t sessionId)
{
    const auto found = m_sessions.find(sessionId);
    if (found == m_sessions.end())
    {
        return;
    }
    found->second->Terminate();
    m_sessions.erase(found);
    klhelper::Log(klhelper::LogFormat(L"%1%Session %2% removed") % kVoiceSenderPrefix % sessionId,
                  klhelper::LogLevelInfo);
}

void VoiceSenderImplementation::Terminate()
{
    klhelper::Log(klhelper::LogFormat(L"%1%Terminate") % kVoiceSenderPrefix,
                  klhelper::LogLevelInfo);
    // A step another thread posted while the sender was terminated builds
    // nothing again.
    m_terminated = true;
    m_tap.reset();
    if (m_monitor)
    {
        m_monitor->Stop();
        m_monitor.reset();
    }
    StopAudioPipeline();
    m_formatChannels.clear();
    SwitchActivityStatus(VoiceSenderActivityInactive);
    for (const auto& entry : m_sessions)
    {
        entry.second->Terminate();
    }
    m_sessions.clear();
    m_distribution.reset();
    klhelper::Log(klhelper::LogFormat(L"%1%Terminate done") % kVoiceSenderImplementationPrefix,
                  klhelper::LogLevelVerbose);
}

void VoiceSenderImplementation::SetLevelCallback(const LevelCallback& callback)
{
    m_levelCallback = callback;
    if (m_pipeline)
    {
        m_pipeline->SetLevelCallback(callback);
    }
}

void VoiceSenderImplementation::SetAgcTargetLevel(std::int32_t level)
{
    m_gainTarget = level;
    if (m_pipeline)
    {
        m_pipeline->SetAgcTargetLevel(level);
    }
}

void VoiceSenderImplementation::SetDataSupplier(
    const std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier)
{
    m_dataSupplier = supplier;
    if (m_pipeline)
    {
        m_pipeline->SetDataSupplier(supplier);
    }
}

void VoiceSenderImplementation::AddSessionListener(const std::shared_ptr<ListenerSlot>& slot,
                                                   std::int32_t sessionId)
{
    GetOrCreateSession(sessionId)->AddListener(slot);
}

void VoiceSenderImplementation::RemoveSessionListener(std::int32_t sessionId)
{
    if (const auto session = FindSession(sessionId))
    {
        session->RemoveListeners();
    }
}

void VoiceSenderImplementation::SubscribeActivityStatus(const StatusSlot& slot)
{
    m_signals->status.connect(slot);
    m_signals->status(m_status);
}

void VoiceSenderImplementation::SubscribeTransmissionState(
    std::int32_t sessionId, const VoiceSenderSession::StateSlot& slot)
{
    GetOrCreateSession(sessionId)->Subscribe(slot);
}

void VoiceSenderImplementation::UnsubscribeTransmissionState(std::int32_t sessionId)
{
    if (const auto session = FindSession(sessionId))
    {
        session->DisconnectAll();
    }
}

std::shared_ptr<VoiceSenderSession> VoiceSenderImplementation::GetOrCreateSession(
    std::int32_t sessionId)
{
    auto& session = m_sessions[sessionId];
    if (!session)
    {
        session = std::make_shared<VoiceSenderSession>();
    }
    return session;
}

std::shared_ptr<VoiceSenderSession> VoiceSenderImplementation::FindSession(
    std::int32_t sessionId) const
{
    const auto found = m_sessions.find(sessionId);
    return found == m_sessions.end() ? nullptr : found->second;
}

}  // namespace klmultimedia
