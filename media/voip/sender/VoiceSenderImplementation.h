#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "media/audio/devices/AudioDeviceIdentifier.h"
#include "media/voip/commands/VoIPVersion.h"
#include "media/voip/sender/VoiceSenderActivityStatus.h"
#include "media/voip/sender/VoiceSenderEnvironment.h"
#include "media/voip/sender/VoiceSenderSession.h"

namespace MultimediaPipeline
{
class DistributionPipe;
class ForwardingFilter;
class IDataSupplier;
class ShuttingPipe;
class TapFilter;
class ThreadPool;
}  // namespace MultimediaPipeline

namespace klmultimedia
{

class PipelineFactory;
class VoiceSenderAudioPipeline;
class VoiceSenderFormatChannel;
class VoiceSenderMonitor;

// What the voice sender owns behind its strand: the capture pipeline, the
// send chain after it (tap → sender gate → forwarding filter →
// distribution to the encoders in use), the two format channels, the
// level monitor and one record per session.
//
// Threads: every operation runs on the voice sender's strand (the sender
// posts it); status subscribers are called there. Only the format
// channels' in-use news arrive from other strands, and they touch only the
// distribution pipe, which serialises itself.
class VoiceSenderImplementation : public std::enable_shared_from_this<VoiceSenderImplementation>
{
public:
    using StatusSlot = std::function<void(VoiceSenderActivityStatus)>;
    using LevelCallback = std::function<void(std::int32_t)>;
    using ListenerSlot = VoiceSenderSession::ListenerSlot;

    static std::shared_ptr<VoiceSenderImplementation> Create(
        std::shared_ptr<MultimediaPipeline::ThreadPool> pool, VoiceSenderEnvironment environment);
    ~VoiceSenderImplementation();
    VoiceSenderImplementation(const VoiceSenderImplementation&) = delete;
    VoiceSenderImplementation& operator=(const VoiceSenderImplementation&) = delete;

    void InitSenderImplementation();
    void Terminate();
    void SetTransmission(std::int32_t sessionId, bool on);
    void StartTransmission();
    void AddSession(std::int32_t sessionId);
    void RemoveSession(std::int32_t sessionId);
    void ChangeAudioDevices(const AudioDeviceIdentifier& input,
                            const AudioDeviceIdentifier& output);
    void StartPipeline();
    void UpdatePipelineState();
    void SwitchActivityStatus(VoiceSenderActivityStatus status);
    void SetLevelCallback(const LevelCallback& callback);
    void SetAgcTargetLevel(std::int32_t level);
    void SetDataSupplier(const std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier);

    void AddSessionListener(const std::shared_ptr<ListenerSlot>& slot, std::int32_t sessionId);
    void RemoveSessionListener(std::int32_t sessionId);
    void SubscribeActivityStatus(const StatusSlot& slot);
    void SubscribeTransmissionState(std::int32_t sessionId,
                                    const VoiceSenderSession::StateSlot& slot);
    void UnsubscribeTransmissionState(std::int32_t sessionId);

    VoiceSenderActivityStatus GetActivityStatus() const { return m_status; }
    bool HasSession(std::int32_t sessionId) const { return m_sessions.count(sessionId) != 0; }

private:
    struct Signals;

    VoiceSenderImplementation(std::shared_ptr<MultimediaPipeline::ThreadPool> pool,
                              VoiceSenderEnvironment environment);

    void InitPipelineElements(const AudioDeviceIdentifier& input,
                              const AudioDeviceIdentifier& output);
    void InitAudioPipeline(const AudioDeviceIdentifier& input, const AudioDeviceIdentifier& output);
    void InitFormatChannels();
    void StopAudioPipeline();
    std::shared_ptr<VoiceSenderSession> GetOrCreateSession(std::int32_t sessionId);
    std::shared_ptr<VoiceSenderSession> FindSession(std::int32_t sessionId) const;

    VoiceSenderActivityStatus m_status = VoiceSenderActivityInactive;
    bool m_pipelineWanted = false;
    bool m_transmit = false;
    bool m_terminated = false;
    const std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    const std::shared_ptr<PipelineFactory> m_factory;
    const VoiceSenderEnvironment m_environment;
    std::shared_ptr<VoiceSenderAudioPipeline> m_pipeline;
    std::shared_ptr<MultimediaPipeline::TapFilter> m_tap;
    std::shared_ptr<MultimediaPipeline::ShuttingPipe> m_shuttingPipe;
    std::shared_ptr<MultimediaPipeline::ForwardingFilter> m_forwarding;
    std::shared_ptr<MultimediaPipeline::DistributionPipe> m_distribution;
    std::map<VoIP_Version, std::shared_ptr<VoiceSenderFormatChannel>> m_formatChannels;
    std::shared_ptr<VoiceSenderMonitor> m_monitor;
    std::map<std::int32_t, std::shared_ptr<VoiceSenderSession>> m_sessions;
    const std::unique_ptr<Signals> m_signals;
    LevelCallback m_levelCallback;
    std::weak_ptr<MultimediaPipeline::IDataSupplier> m_dataSupplier;
    std::optional<std::int32_t> m_gainTarget;
};

}  // namespace klmultimedia
