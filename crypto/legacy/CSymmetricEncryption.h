#pragma once

#include <cstdint>
#include <memory>

#include "crypto/legacy/CEncryption.h"

namespace klhelper
{

// A session's symmetric traffic cipher: one key and keystream for sending and
// one for receiving. Keys are exchanged as key blobs of GetKeyLength() key
// bytes followed by a 16-byte IV. Packets are processed in place.
class CSymmetricEncryption : public CEncryption
{
public:
    ~CSymmetricEncryption() override = default;

    virtual std::shared_ptr<CSymmetricEncryption> Clone() const = 0;
    virtual std::uint32_t GetKeyLength() const = 0;
    // A non-zero packet counter restarts the keystream at an IV derived from
    // it; 0 continues the stream. False when the direction has no key.
    virtual bool Encrypt(std::uint8_t* buffer, std::uint32_t length,
                         std::uint64_t packetCounter) = 0;
    virtual bool Decrypt(std::uint8_t* buffer, std::uint32_t length,
                         std::uint64_t packetCounter) = 0;
    virtual bool SetEncryptionKey(const std::uint8_t* keyBlob, std::uint32_t length) = 0;
    virtual bool SetDecryptionKey(const std::uint8_t* keyBlob, std::uint32_t length) = 0;
    // `length` in: the capacity, out: the blob's size.
    virtual bool GetEncryptionKey(std::uint8_t* keyBlob, std::uint32_t& length) const = 0;
    virtual bool GetDecryptionKey(std::uint8_t* keyBlob, std::uint32_t& length) const = 0;
    virtual void CreateNewKeys() = 0;

protected:
    CSymmetricEncryption() = default;
    CSymmetricEncryption(const CSymmetricEncryption&) = default;
    CSymmetricEncryption& operator=(const CSymmetricEncryption&) = default;
};

}  // namespace klhelper
