#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/voip/sender/VoiceSenderActivityStatus.h"
#include "media/voip/sender/VoiceSenderEnvironment.h"
#include "session/IEventHandler.h"

namespace klhelper
{
class BCommand;
class IOStrand;
}  // namespace klhelper

namespace MultimediaPipeline
{
class IDataSupplier;
class ThreadPool;
}  // namespace MultimediaPipeline

namespace klmultimedia
{

class VoiceSenderImplementation;

// The local microphone for every session that sends voice (remote control,
// meetings, remote support): one per process while anybody holds it. A thin
// front: each operation posts a step to the sender's strand, where the
// implementation owns the capture chain, the encoders and one record per
// session. Sessions become ready for voice at events 1013 and 1027 (once
// sessions are enabled) and are dropped at 1015; the first transmission
// raises 1062. With "MultiMedia\AudioVoiceSenderEnabled" false nothing is
// built and every operation behaves as for a terminated sender.
//
// Threads: any thread may call; only the sender's own flags are touched on
// the caller's thread (HandleEvent on the raiser's). Subscribers and
// listeners are called on the sender's strand, except for an uninitialised
// sender, which answers them at once on the subscribing thread. Terminate
// posts the end of everything; nothing is posted after it returned, but
// subscribers and listeners may still be called until that end has run on
// the strand (a subscriber that goes away first waits for PostToStrand's
// step). The shared pointer of Create terminates the sender when the last
// holder lets go.
class VoiceSender : public klshared::IEventHandler, public std::enable_shared_from_this<VoiceSender>
{
public:
    using ListenerSlot = std::function<void(const klhelper::BCommand&)>;
    using StatusSlot = std::function<void(VoiceSenderActivityStatus)>;
    using StateSlot = std::function<void(bool transmitting)>;

    // Empty members of `environment` take the process's own.
    static std::shared_ptr<VoiceSender> Create(VoiceSenderEnvironment environment = {});
    ~VoiceSender() override;
    VoiceSender(const VoiceSender&) = delete;
    VoiceSender& operator=(const VoiceSender&) = delete;

    void Terminate();
    void EnableSessions(bool on);
    void StartTransmission(std::int32_t sessionId);
    void StopTransmission(std::int32_t sessionId);
    // Platform device UIDs; an empty text stands for the default device.
    void SetAudioDevices(const std::string& inputUid, const std::string& outputUid);
    void SetAudioDevices(const AudioDeviceIdentifier& input, const AudioDeviceIdentifier& output);
    // Hears every V3 voice command sent for the session.
    void AddSessionListener(const ListenerSlot& slot, std::int32_t sessionId);
    void RemoveSessionListener(std::int32_t sessionId);
    // Capture without sending (the audio preferences).
    void StartPipeline();
    void SubscribeActivityStatus(const StatusSlot& slot);
    void SubscribeTransmissionState(std::int32_t sessionId, const StateSlot& slot);
    void UnsubscribeTransmissionState(std::int32_t sessionId);
    void SetAgcTargetLevel(std::int32_t level);
    void SetDataSupplier(const std::weak_ptr<MultimediaPipeline::IDataSupplier>& supplier);

    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    bool IsInitialised() const { return m_initialised.load(); }
    // Runs `step` on the sender's strand after everything posted before,
    // also after Terminate; false (and nothing runs) when the sender never
    // had a strand (switched off by setting).
    bool PostToStrand(std::function<void()> step);
    // Waits until the sender's pipeline and strand have nothing queued or
    // running (ThreadPool::WaitUntilIdle), at most `limit`; false after the
    // limit or without a pipeline. Not on the sender's threads.
    bool WaitUntilIdle(std::chrono::milliseconds limit);

private:
    explicit VoiceSender(VoiceSenderEnvironment environment);

    void InitThreadsAndPipeline();
    void PostStep(std::function<void(VoiceSenderImplementation&)> step);
    void PostAddSessionForAll();

    const VoiceSenderEnvironment m_environment;
    std::shared_ptr<VoiceSenderImplementation> m_implementation;
    std::shared_ptr<MultimediaPipeline::ThreadPool> m_pool;
    std::unique_ptr<klhelper::IOStrand> m_strand;
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_sessionsEnabled{false};
};

}  // namespace klmultimedia
