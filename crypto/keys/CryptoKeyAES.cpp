#include "crypto/keys/CryptoKeyAES.h"

#include <cryptopp/misc.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{
constexpr std::uint32_t GeneratedKeyLength = 16;
constexpr std::uint32_t RandomDataKeyLength = 32;

// The AES key size the library would use for a key of `length` bytes.
std::uint32_t RoundToAesKeyLength(std::uint32_t length)
{
    if (length < 16)
    {
        return 16;
    }
    if (length > 32)
    {
        return 32;
    }
    return (length + 7) / 8 * 8;
}
}  // namespace

CryptoKeyAES::CryptoKeyAES(bool wrappingKey)
    : CryptoKey(KeyTypeAES, wrappingKey),
      m_key(klhelper::ByteArrayTuple::Allocate(GeneratedKeyLength)),
      m_ownsBuffer(true)
{
    klhelper::KLAutoSeededRandomPool random(false, 32);
    random.GenerateBlock(m_key.Data(), m_key.Length());
}

CryptoKeyAES::CryptoKeyAES(const klhelper::ByteArrayTuple& storedKey)
    : CryptoKey(KeyTypeAES, false), m_ownsBuffer(true)
{
    const std::uint32_t bodyOffset = CheckKeyHeader(storedKey);
    const std::uint32_t bodyLength = storedKey.Length() - bodyOffset;
    if (!IsValidKeyLength(bodyLength))
    {
        throw CryptoException(
            "StoredDataKeyAES: Invalid Keylength for AES Key: " + std::to_string(bodyLength),
            CryptoReasonBadKey);
    }
    m_key = klhelper::ByteArrayTuple::Copy(storedKey.Data() + bodyOffset, bodyLength);
}

CryptoKeyAES::CryptoKeyAES(bool wrappingKey, const klhelper::ByteArrayTuple& randomData)
    : CryptoKey(KeyTypeAES, wrappingKey), m_ownsBuffer(false)
{
    if (randomData.Length() < RandomDataKeyLength)
    {
        throw CryptoException("StoredDataKeyAES: randomData too short for AES Key: " +
                                  std::to_string(randomData.Length()) + " (needs at least 32)",
                              CryptoReasonBadKey);
    }
    m_key = klhelper::ByteArrayTuple(RandomDataKeyLength, randomData.data);
}

bool CryptoKeyAES::IsValidKeyLength(std::uint32_t length)
{
    return length == RoundToAesKeyLength(length);
}

CryptoKeyAES::~CryptoKeyAES()
{
    if (m_ownsBuffer && m_key.Data() != nullptr)
    {
        CryptoPP::SecureWipeBuffer(m_key.Data(), m_key.Length());
    }
}

klhelper::ByteArrayTuple CryptoKeyAES::ExportFullKey() const
{
    return ExportWithHeader(m_key.Data(), m_key.Length());
}

klhelper::ByteArrayTuple CryptoKeyAES::ExportEncryptionKey() const
{
    return klhelper::ByteArrayTuple();
}

}  // namespace klencrypt
