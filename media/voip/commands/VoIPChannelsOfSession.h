#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "core/net/DataStream.h"
#include "media/voip/commands/VoIPVersion.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{
class CEventProperties;
class CServerClientBase;
}  // namespace klshared

namespace klmultimedia
{

// The sending side's view of one session's voice channels. It registers the
// two V3 streams (control, then data) at the session's participant manager,
// announces the V1 channel at once and the V3 channel when both
// registrations are answered, follows which partners subscribe which
// channel, and tells its owner (the session's format channels):
// - a channel of a version exists (V1 with stream IDs 0 and 0, V3 with its
//   data and control stream IDs): the owner makes that version's writer;
// - a version got a new subscriber: the owner sends its init command;
// - a version went into or out of use: the owner starts or stops sending it.
// In a meeting every present partner is a V1 listener until it subscribes
// the V3 control stream; a V3 user holds both V3 subscriptions.
//
// Threads: participant-manager and event-hub callbacks arrive on the threads
// that raise them; one mutex guards the participant sets and the V1 use
// flag, and is never held while a signal is raised or a line logged. The
// slots given to Start run on those threads, one at a time, and must not
// destroy the object; a slot may call Stop. Stop waits for a slot running on
// another thread; after it returned no slot is called.
class VoIPChannelsOfSession : public std::enable_shared_from_this<VoIPChannelsOfSession>
{
public:
    using UsageSlot = std::function<void(VoIP_Version, bool inUse)>;
    using NewSubscriberSlot = std::function<void(VoIP_Version)>;
    using ChannelCreatedSlot = std::function<void(VoIP_Version, std::uint32_t dataStreamId,
                                                  std::uint32_t controlStreamId)>;

    static std::shared_ptr<VoIPChannelsOfSession> Create(std::uint32_t sessionId);
    ~VoIPChannelsOfSession();
    VoIPChannelsOfSession(const VoIPChannelsOfSession&) = delete;
    VoIPChannelsOfSession& operator=(const VoIPChannelsOfSession&) = delete;

    // Once: connects the slots, registers the V3 streams and starts V1.
    void Start(const UsageSlot& usage, const NewSubscriberSlot& newSubscriber,
               const ChannelCreatedSlot& channelCreated);
    // The session's voice ends: the slots are disconnected, the registered
    // V3 streams closed (data, then control), the V1 channel notice sent
    // while V1 is in use, and the event-hub connections ended.
    void Stop();
    void SetLogPrefix(const std::wstring& prefix);

    std::uint32_t GetSessionId() const { return m_sessionId; }
    std::uint32_t GetControlStreamId() const;
    std::uint32_t GetDataStreamId() const;
    bool IsInUse(VoIP_Version version) const;

private:
    struct Signals;
    using ParticipantSet = std::set<klhelper::ParticipantIdentifier>;

    explicit VoIPChannelsOfSession(std::uint32_t sessionId);

    std::shared_ptr<klshared::CServerClientBase> FindSession(bool log) const;
    void RegisterV3Streams();
    void OnStreamRegistrationAnswer(bool control, int result, const klhelper::BCommand& answer);
    void CheckRegistrationComplete();
    void StartV1();
    void OnParticipantEvent(const klshared::CEventProperties& properties);
    void OnPartnerInfo(const klshared::CEventProperties& properties);
    void ParticipantAdded(const klhelper::ParticipantIdentifier& participant,
                          std::uint32_t sessionId);
    void OnSubscriberChanged(const klhelper::DataStream& stream,
                             const klhelper::ParticipantIdentifier& subscriber, bool subscribed);
    void V3SubscriptionChanged(const klhelper::ParticipantIdentifier& participant, bool subscribed,
                               bool control);
    void V3UserChanged(const klhelper::ParticipantIdentifier& participant, bool now, bool before);
    void V1SubscriptionChanged(const klhelper::ParticipantIdentifier& participant, bool subscribed);
    void SubscriptionChanged(const klhelper::ParticipantIdentifier& participant,
                             VoIP_Version version, bool subscribed);
    void UsageChanged(VoIP_Version version, bool inUse);
    void CloseStream(std::uint32_t streamId);
    void CloseOtherStream(bool control);

    mutable std::mutex m_mutex;
    ParticipantSet m_dataSubscribers;
    ParticipantSet m_controlSubscribers;
    ParticipantSet m_v1Subscribers;
    ParticipantSet m_pendingParticipants;
    std::uint32_t m_controlStreamId = 0;
    std::uint32_t m_dataStreamId = 0;
    const std::uint32_t m_sessionId;
    bool m_v3InUse = false;
    bool m_v1InUse = false;
    std::wstring m_logPrefix;
    const std::unique_ptr<Signals> m_signals;
};

}  // namespace klmultimedia
