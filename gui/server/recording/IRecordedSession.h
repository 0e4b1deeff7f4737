#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klhelper
{
class BCommand;
}

namespace klgui
{

// One participant of a recorded session as the recorder needs it.
struct RecordedParticipant
{
    klhelper::ParticipantIdentifier identifier;
    // The display name with name options 60.
    std::wstring name;
    // Feature word 2 (its low four bits are the screen features).
    std::uint32_t featureWord2 = 0;
    // It registered an audio or video source in this session.
    bool hasMediaSource = false;
};

// The size of the screen a session shares, as its display parameters said.
struct RecordedScreenSize
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
};

// A subscription to something a session puts out; it ends when the last
// holder lets it go.
class IRecordedSubscription
{
public:
    virtual ~IRecordedSubscription() = default;
    virtual bool IsConnected() const = 0;
};

// What the session recorder asks of the session it records. The session
// object implements it; the recorder holds it weakly and asks only while it
// lives. Any thread: the session guards its own state.
class IRecordedSession
{
public:
    virtual ~IRecordedSession() = default;

    virtual std::uint32_t GetSessionID() const = 0;
    // 1 remote control, 9 meeting, ...
    virtual int GetConnectionMode() const = 0;
    // The partner's display text with name options 60.
    virtual std::wstring GetPartnerName() const = 0;
    // The session's GUID text from its connect parameters.
    virtual std::wstring GetGuidText() const = 0;
    // The own participant; invalid until the session knows it.
    virtual klhelper::ParticipantIdentifier GetOwnParticipantIdentifier() const = 0;
    // The partner participant of a remote-control session; invalid else.
    virtual klhelper::ParticipantIdentifier GetPartnerParticipantIdentifier() const = 0;
    virtual bool HasParticipantManager() const = 0;
    // In the order of their identifiers.
    virtual std::vector<RecordedParticipant> GetParticipants() const = 0;
    // Sends a command through the session's pseudo socket.
    virtual bool SendCommand(klhelper::BCommand& command, std::uint32_t flags) = 0;

    // What the recorder of incoming sessions asks in addition; the answers
    // here are those of a session that has none of it.
    virtual bool HasConnectParameters() const { return true; }
    virtual RecordedScreenSize GetScreenSize() const { return {}; }
    virtual bool IsOwnParticipantPresenter() const { return false; }
    // A session value on the session's pseudo socket; false without one.
    virtual bool SetSessionValue(std::uint32_t /*key*/, std::int64_t /*value*/) { return false; }
    // Hands every command of the session's remote-audio sender (the shared
    // computer's sound, made on first use) to `slot`; none when the session
    // cannot send remote audio.
    virtual std::shared_ptr<IRecordedSubscription> ConnectRemoteAudio(
        std::function<void(const klhelper::BCommand&)> /*slot*/)
    {
        return nullptr;
    }
};

// The remote-desktop object linked to a recorder: its text goes into the
// confirmation requests.
class IRecordedRemoteDesktop
{
public:
    virtual ~IRecordedRemoteDesktop() = default;
    virtual std::wstring GetText() const = 0;
};

// The own camera's encoder for a recording.
class IOwnVideoEncoder
{
public:
    virtual ~IOwnVideoEncoder() = default;
    // The codec's set-up command (type 41).
    virtual klhelper::BCommand GetSetupCommand() const = 0;
    // False when the encoder returns no frame for this picture.
    virtual bool Encode(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& out) = 0;
};

}  // namespace klgui
