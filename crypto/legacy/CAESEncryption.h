#pragma once

#include <cstdint>
#include <memory>

#include "crypto/legacy/CSymmetricEncryption.h"

namespace klhelper
{

// The session cipher: AES-256 in OFB mode, with an independent key, IV and
// keystream per direction. Key blob: 32 key bytes, then the 16-byte IV.
//
// With a non-zero packet counter the keystream restarts at the direction's IV
// whose first 8 bytes are replaced by the counter (low half in bytes 0 to 3,
// high half in bytes 4 to 7, each little-endian), so such a packet can be
// processed on its own; counter 0 continues one stream.
//
// Threads: one session uses an object at a time (no locking). A clone shares
// the keystreams of the object it was cloned from, so neither may be used
// while the other is. Encrypt and Decrypt allocate nothing.
class CAESEncryption : public CSymmetricEncryption
{
public:
    CAESEncryption();
    CAESEncryption(const CAESEncryption& other);
    CAESEncryption& operator=(const CAESEncryption& other);
    ~CAESEncryption() override;

    std::shared_ptr<CSymmetricEncryption> Clone() const override;
    std::uint32_t GetKeyLength() const override;
    bool Encrypt(std::uint8_t* buffer, std::uint32_t length, std::uint64_t packetCounter) override;
    bool Decrypt(std::uint8_t* buffer, std::uint32_t length, std::uint64_t packetCounter) override;
    bool SetEncryptionKey(const std::uint8_t* keyBlob, std::uint32_t length) override;
    bool SetDecryptionKey(const std::uint8_t* keyBlob, std::uint32_t length) override;
    bool GetEncryptionKey(std::uint8_t* keyBlob, std::uint32_t& length) const override;
    bool GetDecryptionKey(std::uint8_t* keyBlob, std::uint32_t& length) const override;
    void CreateNewKeys() override;

private:
    // One direction's key, IV and keystream; shared with clones.
    class Direction;

    std::shared_ptr<Direction> m_sending;
    std::shared_ptr<Direction> m_receiving;
};

}  // namespace klhelper
