#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "network/securenetwork/channel/SecureNetworkCommands.h"

namespace klencrypt
{

// The two wire forms of a secure packet (SecureNetworkCommands.h: the outer
// command `securepacket`, the sealed inner command `securepacketinner`),
// written straight into the buffer that is sealed or sent and read in place
// from the opened plaintext: a packet costs no command record for its few
// header values. The bytes are those of the command records, parameters in
// ascending number. Pure functions, any thread.
namespace securepacketwire
{

// The inner command's values.
struct InnerHeader
{
    std::uint32_t sender = 0;
    std::uint32_t destination = 0;
    std::uint32_t serial = 0;
    std::uint32_t payloadType = 0;
};

// The inner command's length; its payload parameter, of `payloadLength`
// bytes, is left out for PayloadEmpty.
std::uint64_t InnerLength(const InnerHeader& header, std::uint32_t payloadLength);
// Writes the inner command (InnerLength bytes) to `out`, the payload's bytes
// copied.
void WriteInner(std::uint8_t* out, const InnerHeader& header, const std::uint8_t* payload,
                std::uint32_t payloadLength);

// An inner command as read: its values (0 where a value is missing or not
// 4 bytes long, as BCommand::GetParamUInt answers) and its payload parameter
// in the read bytes (null and 0 where it is missing or empty).
struct Inner
{
    InnerHeader header;
    const std::uint8_t* payload = nullptr;
    std::uint32_t payloadLength = 0;
};
// Reads the inner command at `bytes`; nothing where BCommand::Deserialize
// refuses them. Bytes left behind it are reported as Deserialize reports
// them. Of a value that comes twice the later one counts, as in a parsed
// command.
std::optional<Inner> ReadInner(const std::uint8_t* bytes, std::size_t length);

// The outer command's length with a sealed inner command of `sealedLength`
// bytes.
std::uint64_t OuterLength(std::uint32_t sealedLength);
// Writes the outer command (OuterLength bytes) to `out` with room for the
// sealed inner command: where that room begins.
std::uint8_t* WriteOuter(std::uint8_t* out, std::uint32_t sender, std::uint32_t connection,
                         std::uint32_t sealedLength);

}  // namespace securepacketwire

}  // namespace klencrypt
