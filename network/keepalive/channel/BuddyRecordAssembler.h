#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/wire/BCommand.h"

namespace klhelper
{
class CCommand;
}

namespace klnetwork
{

// Turns the CMD_BUDDY and CMD_BUDDY_ENCRYPTED packets of the keep-alive
// channel back into command records: decrypts the encrypted forms (RSA for
// the machine's own key when the piece is a multiple of 128 bytes, else a
// CRC-32 of the plaintext followed by AES-CBC under the buddy session key)
// and joins a record that the server split over several packets.
//
// Splitting is recognised by size alone: a piece of the form's largest size
// that does not parse is kept and the next piece appended; a shorter piece
// that still does not parse ends the attempt and is dropped. The joined
// bytes are bounded by the IPC frame limit: a record larger than that could
// not be handed to any local process, so the bytes are dropped and the
// assembler starts afresh.
//
// Every failure is logged under the handler's name with `objectNumber`.
//
// Threads: one caller at a time (the keep-alive session's strand).
class BuddyRecordAssembler
{
public:
    explicit BuddyRecordAssembler(std::uint64_t objectNumber);

    // The record the packet completes, or none (dropped, or waiting for the
    // next piece). `sessionKey` is the buddy session key (empty when none
    // was made).
    std::optional<klhelper::BCommand> Add(const klhelper::CCommand& packet,
                                          const klhelper::ByteArrayTuple& sessionKey);

    bool IsWaiting() const { return !m_pending.empty(); }
    std::size_t PendingBytes() const { return m_pending.size(); }
    // The limit of the joined bytes (the IPC frame limit); tests lower it.
    void SetPendingLimit(std::size_t limit) { m_pendingLimit = limit; }

private:
    // Decrypts a type-49 piece in place: false (logged) when it cannot be.
    bool Decrypt(std::vector<std::uint8_t>& bytes, const klhelper::ByteArrayTuple& sessionKey);
    std::optional<klhelper::BCommand> Join(std::vector<std::uint8_t>& bytes,
                                           std::uint32_t receivedLength, std::uint32_t limit);
    std::optional<klhelper::BCommand> Single(std::vector<std::uint8_t>& bytes,
                                             std::uint32_t receivedLength, std::uint32_t limit);

    const std::uint64_t m_objectNumber;
    std::vector<std::uint8_t> m_pending;
    std::size_t m_pendingLimit;
};

}  // namespace klnetwork
