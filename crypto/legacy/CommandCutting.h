#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/CCommand.h"

namespace klhelper
{

class BCommand;
class CEncryption;

// The caller's 24-byte block at the start of every piece (the master and
// contact-list channel puts its addressing there); opaque here.
using CommandHeaderBlock = std::array<std::uint8_t, 24>;

// Cutting a command record into transport packets, optionally encrypted.
//
// Parameter 249 of the record chooses the mode: 0 or absent plain; 1 AES
// pieces when a session key is given, else RSA; 3 RSA, never AES; any other
// value AES pieces when a session key is given, else plain. Encrypted pieces
// get the encrypted type (49 for packet type 46, else the packet type).
//
// Plain and RSA pieces: the header block, then up to 32,744 (plain) or 32,640
// (RSA) bytes of the record or its ciphertext; one piece has piece flags 3,
// several have 1, 0 ... 0, 2.
// AES pieces: the header block, a u32 little-endian CRC-32 of the padded
// plaintext, then the AES-128-CBC ciphertext of up to 31,744 record bytes
// zero-padded to a multiple of 16; each piece starts from the shared fixed
// IV and keeps piece flags 3.
//
// A type-4 record cut with a session key carries the 16 key bytes as
// parameter 43 (in the packets; the caller's record is not changed).
//
// Failures give no packets at all, never a weaker form of the record:
// BCommandToCCommands answers an empty list, and logs at level 300, when RSA
// was asked for and the encryption failed, when a record carrying the session
// key would leave without AES or RSA encryption, when the session key is
// shorter than 16 bytes, or when the record cannot be serialised. A record
// always gives at least one packet otherwise, so the empty list means the
// send failed.
//
// Reentrant; `rsa` is only read.
std::vector<CCommand> BCommandToCCommands(const BCommand& command,
                                          const CommandHeaderBlock& headerBlock,
                                          const std::shared_ptr<CEncryption>& rsa,
                                          const ByteArrayTuple& sessionKey,
                                          std::uint16_t packetType);

// Appends the AES pieces of the data to `packets`. False, with `packets` as it
// was, when the key is shorter than 16 bytes (logged at level 300).
[[nodiscard]] bool WriteChunksEncrypted(std::vector<CCommand>& packets, const std::uint8_t* data,
                                        std::uint32_t length, const ByteArrayTuple& sessionKey,
                                        const CommandHeaderBlock& headerBlock,
                                        std::uint16_t packetType);

}  // namespace klhelper
