#pragma once

#include <cstdint>

namespace klgui
{
// The invitation of a contact to a session: the participant request (type
// 72 of the contact-list class) that one side sends the other through the
// service, and the answer to it (type 73), carried inside a message to the
// client (type 31). One home for the numbers: the inviting and the invited
// side and their tests use these names. The values are the wire format and
// must not change.
namespace invitation
{

// The participant request.
constexpr std::uint8_t kReqNumber = 1;
constexpr std::uint8_t kReqSecondText = 2;
constexpr std::uint8_t kReqDisplayName = 3;
constexpr std::uint8_t kReqMeetingNumber = 4;
constexpr std::uint8_t kReqPassword = 5;
constexpr std::uint8_t kReqAskingMachine = 6;
constexpr std::uint8_t kReqForeignText = 7;
constexpr std::uint8_t kReqRemoteControlPartner = 8;
constexpr std::uint8_t kReqText9 = 9;
constexpr std::uint8_t kReqNumber10 = 10;
constexpr std::uint8_t kReqText11 = 11;
constexpr std::uint8_t kReqCapabilities = 13;
constexpr std::uint8_t kReqBoxTimeout = 15;
constexpr std::uint8_t kReqAccount = 16;
constexpr std::uint8_t kReqPictureURL = 17;
constexpr std::uint8_t kReqKind = 18;
constexpr std::uint8_t kReqCounterInvitation = 19;
constexpr std::uint8_t kReqReceiverAccount = 20;

// The answer's parameters, and those of the message that carries it.
constexpr std::uint8_t kAnsNumber = 1;
constexpr std::uint8_t kAnsCode = 2;
constexpr std::uint8_t kAnsText = 3;
constexpr std::uint8_t kAnsOtherText = 4;
constexpr std::uint8_t kMsgOwnID = 3;
constexpr std::uint8_t kMsgZero = 4;
constexpr std::uint8_t kMsgAskingID = 6;
constexpr std::uint8_t kMsgKind = 7;
constexpr std::uint8_t kMsgAnswer = 34;

}  // namespace invitation
}  // namespace klgui
