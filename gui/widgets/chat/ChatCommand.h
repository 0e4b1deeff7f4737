#pragma once

#include <cstdint>
#include <string>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"

namespace klgui
{

// The chat command of a session (type 6 of the session commands, class 4)
// that the chat widgets of both ends exchange:
//   245  u32 addressing: 6 every participant of the session, 1 the one in 247
//   247  8 bytes, the receiving participant (addressing 1 only)
//   0    the text, UTF-16LE ending in two zero bytes
//   1    u32, the kind of the addressee set (ChatRecipients)
//   3    8 bytes, the receiving participant of a private-form command
//   248  on arrival: the sending participant
// The session's pseudo socket adds the session ID and the channel flags.
namespace chat_command
{
constexpr std::uint8_t kCommandType = 6;
constexpr std::uint8_t kParamText = 0;
constexpr std::uint8_t kParamKind = 1;
constexpr std::uint8_t kParamReceiver = 3;
constexpr std::uint32_t kAddressEveryone = 6;
// Channel flags of a chat command, and the session value that marks a
// session in which the chat was used.
constexpr std::uint32_t kChannelFlags = 136;
constexpr std::uint32_t kSessionValueChatUsed = 40;
}  // namespace chat_command

// A chat command as it arrived, read without trust: a kind that is missing
// or not four bytes long is 1 (all participants), a receiver that is not
// eight bytes long is the zero identifier, and a text that is missing or
// not a terminated UTF-16 text is empty.
struct ReceivedChatLine
{
    klhelper::ParticipantIdentifier sender;
    int kind = 1;
    klhelper::ParticipantIdentifier receiver;
    std::wstring text;
};
ReceivedChatLine ReadChatCommand(const klhelper::BCommand& command);

// The command of a line to every participant of the session (kind 1).
klhelper::BCommand BuildChatToEveryone(const std::wstring& text);
// The command of a line to one participant, with the kind of the set it
// was addressed to.
klhelper::BCommand BuildChatToParticipant(const klhelper::ParticipantIdentifier& participant,
                                          int kind, const std::wstring& text);

}  // namespace klgui
