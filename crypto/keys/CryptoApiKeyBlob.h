#pragma once

// Internal to the crypto layer: reading and writing RSA keys in the CryptoAPI
// blob layouts (PUBLICKEYBLOB and PRIVATEKEYBLOB, numbers little-endian).

#include <cstdint>

namespace CryptoPP
{
class RSAFunction;
class InvertibleRSAFunction;
}  // namespace CryptoPP

namespace klhelper
{

// CryptoAPI algorithm identifiers written into public-key blobs.
constexpr std::uint32_t kCalgRsaKeyExchange = 0x0000A400;
constexpr std::uint32_t kCalgRsaSignature = 0x00002400;
constexpr std::uint32_t kPublicKeyBlobSize = 148;

// Reads the public exponent at offset 16 and the modulus from offset 20 to the
// end of the blob; no other header field is examined. The key is replaced only
// when the blob holds more than the header and the key passes a level-1
// validation. Logs "Failed: not enough data!" or "Key failed sanity check!".
bool ImportPublicKeyBlob(CryptoPP::RSAFunction& key, const std::uint8_t* blob,
                         std::uint32_t length);

// Reads bitlen and pubexp from the header and every component bitlen implies.
// The key is replaced only when the blob is long enough and the key passes a
// level-1 validation.
bool ImportPrivateKeyBlob(CryptoPP::InvertibleRSAFunction& key, const std::uint8_t* blob,
                          std::uint32_t length);

// Writes the 148-byte PUBLICKEYBLOB of a 1024-bit key. False, with nothing
// written, when the modulus does not fit 1024 bits (the blob would be wrong).
bool WritePublicKeyBlob(const CryptoPP::RSAFunction& key, std::uint32_t algorithm,
                        std::uint8_t* out);

}  // namespace klhelper
