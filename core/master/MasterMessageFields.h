#pragma once

#include <cstdint>

namespace klhelper
{
// A message from one machine to another through the master (class 3,
// type 31): its kind, its sender's and its recipient's machine IDs, and
// what the kind carries. The values are the wire format and must not
// change.
namespace mastermessage
{
constexpr std::uint8_t kType = 31;
constexpr std::uint8_t kClass = 3;

// A constant of the master's protocol, 0 on a message.
constexpr std::uint8_t kMode = 249;
constexpr std::uint8_t kSenderMachine = 3;
constexpr std::uint8_t kRecipient = 6;
constexpr std::uint8_t kKind = 7;

// A partner's account added this machine to its contacts (kinds 8 and 9):
// the sender's account (u32), its name and a second text; kind 10 carries
// the name of who blacklisted this account.
constexpr std::uint8_t kSenderAccount = 1;
constexpr std::uint8_t kSenderName = 17;
constexpr std::uint8_t kSecondText = 18;
constexpr std::uint8_t kBlacklistingName = 12;

// The sender is online again after a remote reboot; one byte, set by a
// customised module: the recipient's instant-support session may go on.
constexpr std::uint32_t kKindOnline = 15;
constexpr std::uint8_t kInstantSupport = 37;

// A supporter asks for this machine's log file (kKindLogfileSend); the
// answer carries the file, compressed, or the text of what failed, and a
// word that is always 0. A request already served comes back as
// kKindLogfileServed.
constexpr std::uint32_t kKindLogfileSend = 11;
constexpr std::uint32_t kKindLogfileAnswer = 12;
constexpr std::uint32_t kKindLogfileServed = 13;
constexpr std::uint8_t kLogfileWord = 4;
constexpr std::uint8_t kLogfile = 19;
constexpr std::uint8_t kLogfileError = 8;
}  // namespace mastermessage
}  // namespace klhelper
