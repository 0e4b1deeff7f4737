#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"
#include "crypto/legacy/CommandCutting.h"
#include "network/sessions/PartnerAccessRecord.h"

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

// The payloads that the keep-alive server sends on the keep-alive channel
// and that the channel's command handler reads. Integers are little-endian.
// Every reader takes untrusted bytes: none reads past the payload, and a
// malformed payload gives no value instead of a throw.

// CMD_REQUESTCONNECT: the partner's connection request, 48 bytes (a longer
// payload is cut to 48): u32 source client ID (this machine), u32 remote
// client ID (the partner), 36 bytes of router address, zero-terminated
// within the field, and the u32 session number at offset 44.
struct ConnectRequest
{
    static constexpr std::uint32_t kSize = 48;
    static constexpr std::uint32_t kRouterOffset = 8;
    static constexpr std::uint32_t kRouterFieldSize = 36;
    // A route-buddy request copies at most this many router bytes, so that
    // the field always keeps its terminating zero.
    static constexpr std::uint32_t kRouterCopyLimit = 34;
    static constexpr std::uint32_t kSessionNumberOffset = 44;

    std::uint32_t sourceClientID = 0;
    std::uint32_t remoteClientID = 0;
    // The router field up to its first zero (at most 35 characters; a field
    // without zero is read as its first 35 bytes).
    std::string router;
    std::uint32_t sessionNumber = 0;
    // The 48 bytes as they travel on to the routed session.
    klhelper::ByteArrayTuple bytes;
};

// None when the payload is shorter than 48 bytes.
std::optional<ConnectRequest> ReadConnectRequest(const std::uint8_t* payload, std::size_t length);
// The 48-byte form: all zero, then the IDs, the router (cut to 34 bytes)
// and the session number.
klhelper::ByteArrayTuple MakeConnectRequest(std::uint32_t sourceClientID,
                                            std::uint32_t remoteClientID,
                                            const std::string& routerUtf8,
                                            std::uint32_t sessionNumber);

// CMD_NEW_MASTERLOGIN: u32 wait time in milliseconds, then u32 flags when
// the payload has 8 bytes or more. None for 3 bytes or fewer.
struct NewMasterLoginOrder
{
    std::uint32_t waitMilliseconds = 0;
    std::optional<std::uint32_t> flags;
};
std::optional<NewMasterLoginOrder> ReadNewMasterLogin(const std::uint8_t* payload,
                                                      std::size_t length);

// The fields of a route-buddy request's command record.
namespace routebuddy
{
constexpr std::uint8_t kParamSourceClientId = 1;
constexpr std::uint8_t kParamRemoteClientId = 2;
// The router's address, a text.
constexpr std::uint8_t kParamRouter = 3;
// The partner access of the connection: two values and a text.
constexpr std::uint8_t kParamAccessWord1 = 4;
constexpr std::uint8_t kParamAccessWord2 = 7;
constexpr std::uint8_t kParamAccessText = 6;
// The value a connection request carries at its offset 44: the new
// session's number.
constexpr std::uint8_t kParamSessionNumber = 5;
// For the session control: a block and, when present, a value.
constexpr std::uint8_t kParamSessionControlBlock = 8;
constexpr std::uint8_t kParamSessionControlValue = 11;
// A block kept in the new session.
constexpr std::uint8_t kParamSessionInformationBlock = 10;
}  // namespace routebuddy

// A route-buddy request (CMD_REQUESTROUTE_BUDDY, or the decrypted
// CMD_REQUESTROUTE_ENCRYPTED): the parameters of the command record.
struct RouteBuddyRequest
{
    std::uint32_t sourceClientID = 0;                  // 1
    std::uint32_t remoteClientID = 0;                  // 2
    std::string routerUtf8;                            // 3, a wide string on the wire
    PartnerAccessRecord access;                        // 4, 7 and 6
    std::uint32_t sessionNumber = 0;                   // 5
    klhelper::ByteArrayTuple sessionControlBlock;      // 8
    klhelper::ByteArrayTuple sessionInformationBlock;  // 10
    std::optional<std::uint32_t> sessionControlValue;  // 11
};

// What is wrong with a route-buddy record, in the order it is checked.
enum class RouteBuddyError
{
    None,
    NoSourceClientID,
    NoRemoteClientID,
    NoRouter
};
RouteBuddyError ReadRouteBuddyRequest(const klhelper::BCommand& record, RouteBuddyRequest& request);

// The record that the keep-alive server sends in CMD_BUDDY and
// CMD_BUDDY_ENCRYPTED travels in pieces led by a 24-byte block of
// addressing; the sizes below count the bytes behind that block.
constexpr std::uint32_t kBuddyHeaderBlockSize =
    std::tuple_size<klhelper::CommandHeaderBlock>::value;

// The bytes of a packet behind that block; none when the packet is no longer
// than the block.
std::vector<std::uint8_t> BuddyPayload(const klhelper::CCommand& packet);

// The largest piece of each form: a shorter piece always ends a record, a
// piece of this size that does not parse alone starts or continues one.
enum class BuddyForm
{
    Plain,
    Rsa,
    Aes
};
std::uint32_t LargestBuddyPiece(BuddyForm form);

}  // namespace klnetwork
