/*
 * AES-128-CBC on caller-owned buffers, without padding of its own. Encryption and decryption share
 * one template that checks the arguments and then transforms the buffer in place, so the length
 * never changes.
 */
#include "crypto/ciphers/AesCbc.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klhelper
{
namespace
{

constexpr std::size_t kBlockSize = CryptoPP::AES::BLOCKSIZE;
constexpr std::size_t kKeySize = 16;
// Fixed IV shared with every peer.
const CryptoPP::byte kZeroIv[kBlockSize] = {};

// A null buffer is accepted only with length 0, and the key must be usable even then.
bool IsUsable(const std::uint8_t* buffer, std::size_t length, const ByteArrayTuple& key)
{
    return length % kBlockSize == 0 && (buffer != nullptr || length == 0) &&
           key.Data() != nullptr && key.Length() >= kKeySize;
}

template <typename Mode>
bool ProcessInPlace(std::uint8_t* buffer, std::size_t length, const ByteArrayTuple& key)
{
    if (!IsUsable(buffer, length, key))
    {
        return false;
    }
    if (length != 0)
    {
        // A new mode object for each call restarts the chaining at the IV, so no call depends on
        // an earlier one. Key bytes after the first 16 are ignored.
        Mode mode(key.Data(), kKeySize, kZeroIv);
        mode.ProcessData(buffer, buffer, length);
    }
    return true;
}

}  // namespace

std::uint32_t GetAESCBCBlockSize()
{
    return kBlockSize;
}

std::size_t GetAESCBCPaddedLength(std::size_t length)
{
    // 17 gives 32 / 16 * 16 = 32, while 16 stays 16 and 0 stays 0.
    return (length + kBlockSize - 1) / kBlockSize * kBlockSize;
}

ByteArrayTuple CreateAESCBCKey()
{
    ByteArrayTuple key = ByteArrayTuple::Allocate(kKeySize);
    KLAutoSeededRandomPool pool(false, 32);
    pool.GenerateBlock(key.Data(), kKeySize);
    return key;
}

bool EncryptAESCBC(std::uint8_t* buffer, std::size_t length, const ByteArrayTuple& key)
{
    return ProcessInPlace<CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption>(buffer, length, key);
}

bool DecryptAESCBC(std::uint8_t* buffer, std::size_t length, const ByteArrayTuple& key)
{
    return ProcessInPlace<CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption>(buffer, length, key);
}

}  // namespace klhelper
