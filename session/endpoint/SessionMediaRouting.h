#pragma once

#include <cstdint>

namespace klhelper
{
class BCommand;
}

namespace klgui
{

class CServerClientBaseGUI;

// How the session managers of both sides send to their sessions: to all of
// them, or by the media channels (1 audio, 2 video) a session has open.

// The channel flags of a command sent to every session.
constexpr std::uint32_t kAllSessionsChannelFlags = 136;
// The partner's end of a session's pseudo socket.
constexpr std::uint32_t kSessionPartnerDestination = 1;

// The channel flags of a media command for the sessions of `mask`: audio
// alone goes as 192, anything else as 64.
std::uint32_t MediaChannelFlags(std::uint32_t mask);
// The media channels a session takes media commands for: the active ones
// as they are when the session synchronises its participants fully (the
// partner chose them), else only those this side also allows.
std::uint32_t RoutedAVChannels(const CServerClientBaseGUI& session);
// Whether a media command for `mask` and the partner client `partnerID`
// (0: any) goes to the session.
bool TakesMediaCommand(const CServerClientBaseGUI& session, std::uint32_t mask,
                       std::uint32_t partnerID);
// Sends a copy of the command to the session's partner; false without a
// pseudo socket or when the socket refuses it.
bool SendToSessionPartner(const CServerClientBaseGUI& session, const klhelper::BCommand& command,
                          std::uint32_t flags);

}  // namespace klgui
