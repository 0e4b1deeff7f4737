#pragma once

#include <cstdint>

// What the remote-audio sender's files (CRemoteAudioSender.cpp,
// CRemoteAudioSenderThread.cpp) share.
namespace klmultimedia::remoteaudiosend
{

// How commands leave the pseudo socket: init commands and unregistrations
// without an answer, audio data with a completion after at most 6 s.
constexpr std::uint32_t kControlSendFlags = 136;
constexpr std::uint32_t kDataSendFlags = 192;
constexpr std::uint32_t kSendDestination = 1;
constexpr std::uint32_t kDataSendTimeoutSeconds = 6;

}  // namespace klmultimedia::remoteaudiosend
