#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "core/identity/ParticipantIdentifier.h"
#include "session/media/SessionMedia.h"

namespace klhelper
{
class IMeasurementClock;
}

namespace klgui
{
class CServerClientBaseGUI;
}

namespace klmultimedia
{

// How well the partners of all sessions keep up with the camera video this
// computer sends, turned into limits for the camera: a frame-rate limit from
// the slowest partner's acknowledgement lag, bandwidth and frame-size
// estimates from round-trip times, the smallest view and maximum sizes the
// partners ask for, and whether a partner is ignored or unreachable. It also
// keeps the video bit (2) of each session's allowed channels in line with
// whether any partner of that session has video switched on; the audio bit
// is never touched.
//
// Every object is a handle to one process-wide state: the camera, the video
// widget and every session's media channels share what one of them learns.
// The state lives while any handle does; a handle made after the last one
// went starts afresh.
//
// Any thread: the camera's capture thread (sent frames, limits), the
// sessions' threads (status, acknowledgements, subscriptions) and the event
// hub (a participant left). The partner table has one lock, each partner
// one of its own; neither is held while a session is asked for its channels
// or another partner's lock is taken. Nothing calls back.
class CAudioVideoQoS : public IAudioVideoQoS
{
public:
    using Connection = std::weak_ptr<klgui::CServerClientBaseGUI>;

    // The clock is used only when this handle makes the shared state (the
    // system clock when empty); later handles share the first one's.
    explicit CAudioVideoQoS(std::shared_ptr<klhelper::IMeasurementClock> clock = nullptr);
    ~CAudioVideoQoS() override;
    CAudioVideoQoS(const CAudioVideoQoS&) = default;
    CAudioVideoQoS& operator=(const CAudioVideoQoS&) = default;

    // Frame `sequence` of `size` bytes went out at `sendTimeUs`.
    void OnFrameSent(std::uint32_t sequence, std::int64_t sendTimeUs, std::uint32_t size);
    // A partner acknowledged `sequence`. True when a new estimate was made;
    // then `bandwidth` (bytes per second) and `frameSize` (bytes) hold the
    // estimates over all partners with video. `rateDivisor` is the camera's
    // frame divisor (25 / divisor frames per second).
    bool OnFrameAcknowledged(const klhelper::ParticipantIdentifier& participant,
                             std::uint32_t sequence, std::uint32_t rateDivisor,
                             std::uint32_t& bandwidth, std::uint32_t& frameSize);
    // The partner subscribed to (true) or left (false) the own video stream.
    void SetSubscribedToVideo(const Connection& connection,
                              const klhelper::ParticipantIdentifier& participant, bool subscribed);
    // A partner's status (session command 50). True when a size limit or
    // any session's video bit changed.
    bool UpdateParticipant(const Connection& connection,
                           const klhelper::ParticipantIdentifier& participant,
                           std::optional<bool> audioActive, std::optional<bool> videoActive,
                           std::optional<std::int32_t> viewWidth,
                           std::optional<std::int32_t> viewHeight,
                           std::optional<std::int32_t> maxWidth,
                           std::optional<std::int32_t> maxHeight);
    void GetViewSize(std::int32_t& width, std::int32_t& height) const;
    void GetMaxSize(std::int32_t& width, std::int32_t& height) const;
    void SetVideoActive(const Connection& connection, bool active) override;
    void SetIgnored(const klhelper::ParticipantIdentifier& participant, bool ignored);
    bool IsAnyParticipantIgnored() const;
    bool AreAllParticipantsDisconnected() const;
    // Frames per second the camera may send: 26, 12, 6 or 2.
    std::uint32_t GetFrameRateLimit() const;
    // Forgets the partner as event 1001 does when it leaves.
    void RemoveParticipant(const klhelper::ParticipantIdentifier& participant);

    // IAudioVideoQoS: the session's status command, its session found by ID
    // among the running sessions.
    bool SetAudioActive(const QualityReport& report) override;
    // Every partner's estimate becomes invalid and it counts as reachable.
    void ResetAll() override;

    // Whether two handles share one state.
    bool SharesStateWith(const CAudioVideoQoS& other) const { return m_impl == other.m_impl; }

    class Implementation;

private:
    std::shared_ptr<Implementation> m_impl;
};

}  // namespace klmultimedia
