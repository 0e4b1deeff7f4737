#pragma once

#include <cstdint>

// The commands of an access to a partner nearby: the access record a
// contact's entry keeps (class 16, type 7), and the invitation sent to the
// partner over the secure channel with that record (class 34, type 3) and
// the partner's answer (type 4). The values are the wire format and must not
// change.
namespace klshared::nearbyaccess
{

// The access record, serialised into a contact's entry.
namespace record
{
constexpr std::uint8_t kClass = 16;
constexpr std::uint8_t kType = 7;
// u32: the protocol of the access.
constexpr std::uint8_t kParamProtocol = 1;
// Text: the secret both sides share.
constexpr std::uint8_t kParamSharedSecret = 2;
}  // namespace record

// The invitation to a session over the secure channel, and its answer.
namespace request
{
constexpr std::uint8_t kClass = 34;
constexpr std::uint8_t kType = 3;
constexpr std::uint8_t kResponseType = 4;
// The serialised access record.
constexpr std::uint8_t kParamAccess = 1;
// The serialised invitation itself.
constexpr std::uint8_t kParamInvitation = 2;
// u32: the invitation's request number.
constexpr std::uint8_t kParamRequestNumber = 3;
// u32 in the answer: 0, or the error with which the partner refused it.
constexpr std::uint8_t kParamFailure = 1;
}  // namespace request

}  // namespace klshared::nearbyaccess
