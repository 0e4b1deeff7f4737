#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "core/net/DataStream.h"
#include "core/threads/SignalConnectionDeclarations.h"
#include "media/pipeline/stages/IFilter.h"
#include "media/voip/commands/VoIPVersion.h"

namespace klhelper
{
class BCommand;
struct ByteArrayTuple;
}  // namespace klhelper

namespace klshared
{
class CParticipantManager;
}

namespace klmultimedia
{

class PacketPeriodStatistics;

// The first stage of one partner's voice receive channel: reads the partner's
// voice commands of both versions and pushes encoded frames (kind 8),
// mute-channel units (kind 3, the last sequence number before the sender
// went quiet) and reset units (kind 4) to its output. It decides per partner
// which version is in use: V1 with 80-ms frames at first; the partner's
// registration of a V3 control stream, or a V3 init command (84), switches
// it to V3 with 20-ms frames for good. It subscribes the partner's control
// stream and V1 stream as soon as they are registered, and the V3 data
// stream only while the channel reports the stream as used.
//
// Partner input is checked: a frame container is read only within its
// parameter, and missing parameters read as 0.
//
// Threads: HandleCommand, SetStreamUsed and the connect operations run on
// the owner's strand (the voice receiver's). The participant manager's
// stream-registered signal arrives on the manager's thread; Create binds it
// to a weak reference of the reader and hands it to the executor given, which
// runs OnStreamRegistered on that strand (without an executor it runs on the
// raising thread). The reader has no lock of its own. Its slots run on the
// strand and must not destroy the reader. Nothing calls back after the
// destructor.
class VoIPBCommandReceiver : public MultimediaPipeline::ISourceFilter,
                             public std::enable_shared_from_this<VoIPBCommandReceiver>
{
public:
    using Executor = std::function<void(std::function<void()>)>;
    // (init command, version, frame duration in ms).
    using InitCommandSlot = std::function<void(const std::shared_ptr<klhelper::BCommand>&,
                                               VoIP_Version, std::uint32_t)>;
    // The session ID.
    using VersionChangedSlot = std::function<void(std::uint32_t)>;
    // True while the partner's session lives and does not run over UDP;
    // no value otherwise.
    using ReliableTransportQuery = std::function<std::optional<bool>()>;
    // Microseconds; the arrival time of received frames.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::uint32_t kFrameDurationV1Ms = 80;
    static constexpr std::uint32_t kFrameDurationV3Ms = 20;

    // Made shared; connects to the session's participant manager (found
    // through the voice session directory) when both exist, which first
    // replays every stream already registered.
    static std::shared_ptr<VoIPBCommandReceiver> Create(
        const klhelper::ParticipantIdentifier& partner, std::uint32_t sessionId,
        const std::wstring& logPrefix, Executor executor = Executor());
    ~VoIPBCommandReceiver() override;
    VoIPBCommandReceiver(const VoIPBCommandReceiver&) = delete;
    VoIPBCommandReceiver& operator=(const VoIPBCommandReceiver&) = delete;

    // A source takes no units from a pipe.
    void Process(const MultimediaPipeline::DataPtr&) override {}
    void SetOutput(const MultimediaPipeline::PipeInputPortPtr& output) override;
    void SetLogPrefix(const std::wstring& prefix);
    void SetLogPrefix(const std::wstring& prefix, const std::wstring& /*name*/) override
    {
        SetLogPrefix(prefix);
    }
    void Reset() override {}

    // One voice command of the partner (types 41, 43, 54, 84 to 87; others
    // are ignored). Always true.
    bool HandleCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // A stream of the participant manager; only the partner's count.
    void OnStreamRegistered(const klhelper::DataStream& stream);
    // Whether the channel plays this partner's audio now: the V3 data
    // stream is subscribed while it does, and unsubscribed otherwise.
    void SetStreamUsed(bool used);

    // Replaces the earlier init slot; when an init command was already
    // received, the slot hears it at once.
    boost::signals2::connection ConnectInitCommand(const InitCommandSlot& slot);
    boost::signals2::connection ConnectVersionChanged(const VersionChangedSlot& slot);
    // Bound to a weak reference of the reader; for the jitter-buffer filter.
    ReliableTransportQuery GetReliableTransportPredicate();

    // Tests set their own clock; the default is the wall clock.
    void SetClock(Clock clock);

    const klhelper::ParticipantIdentifier& GetPartner() const { return m_partner; }
    std::uint32_t GetSessionId() const { return m_sessionId; }
    VoIP_Version GetVersion() const { return m_version; }
    std::uint32_t GetFrameDuration() const { return m_frameDuration; }
    std::uint32_t GetV1StreamId() const { return m_v1StreamId; }
    std::uint32_t GetDataStreamId() const { return m_dataStream.streamID; }
    bool IsStreamUsed() const { return m_streamUsed; }

private:
    struct Signals;

    VoIPBCommandReceiver(const klhelper::ParticipantIdentifier& partner, std::uint32_t sessionId,
                         const std::wstring& logPrefix);
    void ConnectParticipantManager(const Executor& executor);
    std::shared_ptr<klshared::CParticipantManager> FindParticipantManager() const;

    void SwitchToV3();
    void UseV1Stream(const klhelper::DataStream& stream);
    void CheckSubscribeAudioData();
    void HandleInitCommand(const std::shared_ptr<klhelper::BCommand>& command);
    void HandleV3Data(const klhelper::BCommand& command);
    void Deliver(const klhelper::ByteArrayTuple& payload, std::uint32_t sequence);
    void PushMute(std::uint32_t sequence);
    void NewPeriodStatistics();

    const std::unique_ptr<Signals> m_signals;
    MultimediaPipeline::PipeInputPortPtr m_output;
    klhelper::ParticipantIdentifier m_partner;
    std::uint32_t m_sessionId;
    VoIP_Version m_version = VoIP_Version_V1;
    std::uint32_t m_frameDuration = kFrameDurationV1Ms;
    std::uint32_t m_v1StreamId = 0;
    klhelper::DataStream m_dataStream;
    std::uint32_t m_v1Counter = 0;
    bool m_streamUsed = false;
    std::unique_ptr<PacketPeriodStatistics> m_periods;
    std::wstring m_logPrefix;
    std::wstring m_fullLogPrefix;
    bool m_versionSet = false;
    std::shared_ptr<klhelper::BCommand> m_initCommand;
    Clock m_clock;
};

}  // namespace klmultimedia
