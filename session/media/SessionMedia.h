#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
struct ByteArrayTuple;
}  // namespace klhelper

namespace klshared
{
class CConnectParam;
class CPseudoSocket;
}  // namespace klshared

namespace klgui
{
class CServerClientBaseGUI;
}

// What a session endpoint needs of the media layer (voice, camera video and
// its quality control): the smallest interfaces, which the media layer
// implements and installs with SetMediaServices. Until it does, nothing is
// installed, and a media command that needs a missing service is dropped
// with a warning.
namespace klmultimedia
{

// One participant's camera video in one session. Serialises itself (the
// session calls it from the link's thread and from its command thread).
class IVideoChannel
{
public:
    virtual ~IVideoChannel() = default;
    // The session it decodes for; held weakly, never keeps it alive.
    virtual void SetSession(const std::weak_ptr<klgui::CServerClientBaseGUI>& session) = 0;
    // New decoder parameters (session command 41): the decoder is rebuilt.
    virtual void SetDecoderParameters(const klhelper::BCommand& parameters) = 0;
    virtual void DecodeFrame(const klhelper::ByteArrayTuple& frame) = 0;
};

// The media channels of one session, one entry per participant. Any thread;
// one mutex guards the entries, never held while a channel is called.
class MultiMediaChannels
{
public:
    static constexpr std::uint8_t kAudio = 1;
    static constexpr std::uint8_t kVideo = 2;

    // Gets or creates the participant's entry.
    void EnsureChannel(const klhelper::ParticipantIdentifier& participant);
    bool HasChannel(const klhelper::ParticipantIdentifier& participant) const;
    std::shared_ptr<IVideoChannel> GetVideoChannel(
        const klhelper::ParticipantIdentifier& participant) const;
    // Creates the entry when needed.
    void SetVideoChannel(const klhelper::ParticipantIdentifier& participant,
                         std::shared_ptr<IVideoChannel> channel);
    void RemoveChannel(const klhelper::ParticipantIdentifier& participant);
    void RemoveAll();
    // Flag 2 (video) drops the participant's video channel when it has an
    // entry; the audio flag has nothing to drop here.
    void ResetVideoChannel(const klhelper::ParticipantIdentifier& participant, std::uint8_t flags);
    std::size_t GetChannelCount() const;

    // The channel bits (kAudio, kVideo): those open in the session (none at
    // first) and those it allows (both at first). Read and written without
    // the mutex, from the session's threads and the media manager.
    std::uint32_t GetActiveChannelsRaw() const { return m_activeChannels; }
    // The open channels that are also allowed.
    std::uint32_t GetActiveChannels() const { return m_activeChannels & m_allowedChannels; }
    // Opening video makes the quality tracker start its measurements afresh
    // and count the session's video subscribers as watching; closing it only
    // stores the bits.
    void SetActiveChannels(std::uint32_t channels,
                           const std::weak_ptr<klgui::CServerClientBaseGUI>& session);
    std::uint32_t GetAllowedChannels() const { return m_allowedChannels; }
    void SetAllowedChannels(std::uint32_t channels) { m_allowedChannels = channels; }

private:
    struct Entry
    {
        std::shared_ptr<IVideoChannel> video;
    };

    mutable std::mutex m_mutex;
    std::map<klhelper::ParticipantIdentifier, Entry> m_entries;
    std::atomic<std::uint32_t> m_activeChannels{0};
    std::atomic<std::uint32_t> m_allowedChannels{kAudio | kVideo};
};

// Takes a session's voice commands (decoder parameters of voice codecs,
// voice data, audio reports).
class IVoiceReceiver
{
public:
    virtual ~IVoiceReceiver() = default;
    virtual void HandleVoiceCommand(const std::shared_ptr<klhelper::BCommand>& command) = 0;
};

// The partner's computer audio in a remote-control session.
class IRemoteAudioReceiver
{
public:
    virtual ~IRemoteAudioReceiver() = default;
    // Session command 74: the partner's encoder, channels and sample rate.
    virtual void HandleInitCommand(const klhelper::BCommand& command) = 0;
    // Session command 73: audio data.
    virtual void HandleAudioData(const klhelper::BCommand& command) = 0;
    // The user's switch: the partner's sound is subscribed and played only
    // while enabled. A receiver starts disabled.
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    virtual bool IsEnabled() const = 0;
};
// Makes the remote-audio receiver of an outgoing session; empty when it
// cannot.
using RemoteAudioReceiverFactory = std::function<std::shared_ptr<IRemoteAudioReceiver>(
    const std::weak_ptr<klgui::CServerClientBaseGUI>& session)>;

class IVoIPManager
{
public:
    // Takes a voice sender's activity status (1 inactive, 2 ready, 3
    // capturing, 4 transmitting).
    using VoiceSenderActivitySlot = std::function<void(std::int32_t status)>;

    virtual ~IVoIPManager() = default;
    // The session's voice receiver, created on first use; may be empty.
    virtual std::shared_ptr<IVoiceReceiver> GetOrCreateVoiceReceiver(std::uint32_t sessionID) = 0;
    // Connects `slot` to the activity status of the living voice sender,
    // which delivers its current status at once; on the sender's own thread.
    // Nothing when no sender lives. Never waits for a sender being made.
    virtual void SubscribeVoiceSenderActivity(const VoiceSenderActivitySlot& slot) = 0;
};

// The local camera: counts acknowledged frames for its send-ahead control
// and re-optimises its encoder when the receivers' conditions change.
class ICamera
{
public:
    virtual ~ICamera() = default;
    virtual void FrameAcknowledged(std::uint32_t sessionID,
                                   const klhelper::ParticipantIdentifier& participant,
                                   std::uint32_t frame) = 0;
    virtual void ReoptimizeEncoderParameters(bool reset) = 0;
    // The session behind `socket` starts receiving the own video: it needs
    // the encoder's parameters before the first frame it can decode.
    virtual void SendEncoderParameters(const std::shared_ptr<klshared::CPseudoSocket>& /*socket*/)
    {
    }
};

// A participant's audio activity and quality report (session command 50),
// each value with whether it was sent.
struct QualityReport
{
    std::uint32_t sessionID = 0;
    klhelper::ParticipantIdentifier participant;
    std::optional<bool> audioActive;  // parameter 9
    std::optional<bool> value2;
    std::optional<std::uint32_t> value5;
    std::optional<std::uint32_t> value6;
    std::optional<std::uint32_t> value3;
    std::optional<std::uint32_t> value4;
};

// The quality-of-service tracker of audio and video.
class IAudioVideoQoS
{
public:
    virtual ~IAudioVideoQoS() = default;
    // True when the video conditions changed.
    virtual bool SetAudioActive(const QualityReport& report) = 0;
    // Forgets the state of every connection.
    virtual void ResetAll() = 0;
    // The session's partners that subscribed to the own video count as
    // watching it (true) or not.
    virtual void SetVideoActive(const std::weak_ptr<klgui::CServerClientBaseGUI>& session,
                                bool active) = 0;
};

// Chooses the sink of a participant's video (the session player's or the
// video widget's) and creates its channel; empty when it cannot.
class IVideoFrameSinkFactory
{
public:
    virtual ~IVideoFrameSinkFactory() = default;
    virtual std::shared_ptr<IVideoChannel> CreateVideoChannel(
        const std::shared_ptr<klshared::CConnectParam>& connectParam,
        const std::shared_ptr<klgui::CServerClientBaseGUI>& session,
        const klhelper::BCommand& decoderParameters) = 0;
};

struct MediaServices
{
    std::shared_ptr<IVoIPManager> voip;
    std::shared_ptr<ICamera> camera;
    std::shared_ptr<IAudioVideoQoS> qualityTracker;
    std::shared_ptr<IVideoFrameSinkFactory> videoSinks;
    RemoteAudioReceiverFactory remoteAudioReceivers;
};

// Process-wide; any thread. Reset with an empty record.
void SetMediaServices(const MediaServices& services);
MediaServices GetMediaServices();

}  // namespace klmultimedia
