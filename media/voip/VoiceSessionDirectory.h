#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"

namespace klshared
{
class CServerClientBase;
class IFindServerClientBase;
}  // namespace klshared

namespace klgui
{
class CServerClientBaseGUI;
}

namespace klmultimedia
{

// The sessions of both directions as meeting voice looks them up by session
// ID: the interface's session manager, which lives above the media layer and
// installs itself here at start-up. While none is installed, the voice code
// finds no session and every step that needs one stops.
//
// Any thread; the installed directory must answer from any thread.
class IVoiceSessionDirectory
{
public:
    virtual ~IVoiceSessionDirectory() = default;

    // The running session of the ID, outgoing or incoming; empty when none.
    virtual std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) = 0;
    // Every running session of both directions, outgoing first.
    virtual std::vector<std::shared_ptr<klshared::CServerClientBase>> ListSessions() { return {}; }
    // The voice flag of the session's audio-conference widget; no value when
    // the session shows none.
    virtual std::optional<bool> GetAudioConferenceVoiceFlag(std::uint32_t /*sessionID*/)
    {
        return std::nullopt;
    }
    // The partner's init command arrived: the session notes once per partner
    // that it sends audio (event 1028). Sessions of the interface's endpoint
    // class do; others ignore it.
    virtual void NotePartnerSendsAudio(std::uint32_t sessionID,
                                       const klhelper::ParticipantIdentifier& partner);
};

// Process-wide; an empty pointer uninstalls.
void SetVoiceSessionDirectory(std::shared_ptr<IVoiceSessionDirectory> directory);
std::shared_ptr<IVoiceSessionDirectory> GetVoiceSessionDirectory();

// The installed directory's sessions of the interface's endpoint class that
// take media commands of `channels` (1 audio, 2 video); empty while none is
// installed.
std::vector<std::shared_ptr<klgui::CServerClientBaseGUI>> ListSessionsWithChannels(
    std::uint32_t channels);

// A directory over a session finder (the interface's session manager of both
// directions), held weakly: once it has gone, no session is found.
std::shared_ptr<IVoiceSessionDirectory> MakeVoiceSessionDirectory(
    std::weak_ptr<klshared::IFindServerClientBase> finder);

}  // namespace klmultimedia
