#include "crypto/keys/CryptoApiKeyBlob.h"

#include <cryptopp/integer.h>
#include <cryptopp/rsa.h>

#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "crypto/legacy/LegacyRsaState.h"

namespace klhelper
{
namespace
{

constexpr std::uint32_t kBlobHeaderSize = 20;
constexpr std::uint32_t kBitLengthOffset = 12;
constexpr std::uint32_t kPublicExponentOffset = 16;
constexpr std::uint32_t kRsa1Magic = 0x31415352;  // "RSA1"

// A little-endian number of `length` bytes.
CryptoPP::Integer ReadLittleEndian(const std::uint8_t* bytes, std::size_t length)
{
    std::vector<std::uint8_t> bigEndian(bytes, bytes + length);
    legacyrsa::ReverseBytes(bigEndian.data(), bigEndian.size());
    return CryptoPP::Integer(bigEndian.data(), bigEndian.size());
}

}  // namespace

bool ImportPublicKeyBlob(CryptoPP::RSAFunction& key, const std::uint8_t* blob, std::uint32_t length)
{
    if (blob == nullptr || length <= kBlobHeaderSize)
    {
        Log(L"Failed: not enough data!", LogLevelError);
        return false;
    }
    CryptoPP::RSAFunction imported;
    imported.Initialize(ReadLittleEndian(blob + kBlobHeaderSize, length - kBlobHeaderSize),
                        CryptoPP::Integer(ReadLE32(blob + kPublicExponentOffset)));
    if (!legacyrsa::IsValidKey(imported, 1))
    {
        Log(L"Key failed sanity check!", LogLevelError);
        return false;
    }
    key = imported;
    return true;
}

bool ImportPrivateKeyBlob(CryptoPP::InvertibleRSAFunction& key, const std::uint8_t* blob,
                          std::uint32_t length)
{
    if (blob == nullptr || length < kBlobHeaderSize)
    {
        return false;
    }
    const std::uint64_t bitLength = ReadLE32(blob + kBitLengthOffset);
    const std::uint64_t full = bitLength / 8;
    const std::uint64_t half = bitLength / 16;
    if (length < kBlobHeaderSize + 2 * full + 5 * half)
    {
        return false;
    }
    const std::uint8_t* p = blob + kBlobHeaderSize;
    auto next = [&p](std::uint64_t size)
    {
        const CryptoPP::Integer value = ReadLittleEndian(p, static_cast<std::size_t>(size));
        p += size;
        return value;
    };
    const CryptoPP::Integer modulus = next(full);
    const CryptoPP::Integer prime1 = next(half);
    const CryptoPP::Integer prime2 = next(half);
    const CryptoPP::Integer exponent1 = next(half);
    const CryptoPP::Integer exponent2 = next(half);
    const CryptoPP::Integer coefficient = next(half);
    const CryptoPP::Integer privateExponent = next(full);

    CryptoPP::InvertibleRSAFunction imported;
    imported.Initialize(modulus, CryptoPP::Integer(ReadLE32(blob + kPublicExponentOffset)),
                        privateExponent, prime1, prime2, exponent1, exponent2, coefficient);
    if (!legacyrsa::IsValidKey(imported, 1))
    {
        return false;
    }
    key = imported;
    return true;
}

bool WritePublicKeyBlob(const CryptoPP::RSAFunction& key, std::uint32_t algorithm,
                        std::uint8_t* out)
{
    const CryptoPP::Integer& modulus = key.GetModulus();
    const CryptoPP::Integer& exponent = key.GetPublicExponent();
    if (modulus.MinEncodedSize() > legacyrsa::kBlockSize || exponent.BitCount() > 32)
    {
        return false;
    }
    out[0] = 6;  // PUBLICKEYBLOB
    out[1] = 2;  // CUR_BLOB_VERSION
    out[2] = 0;
    out[3] = 0;
    WriteLE32(out + 4, algorithm);
    WriteLE32(out + 8, kRsa1Magic);
    WriteLE32(out + kBitLengthOffset, legacyrsa::kBlockSize * 8);
    WriteLE32(out + kPublicExponentOffset, static_cast<std::uint32_t>(exponent.ConvertToLong()));
    modulus.Encode(out + kBlobHeaderSize, legacyrsa::kBlockSize);
    legacyrsa::ReverseBytes(out + kBlobHeaderSize, legacyrsa::kBlockSize);
    return true;
}

}  // namespace klhelper
