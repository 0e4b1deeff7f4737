#pragma once

// Internal to the crypto layer: state and helpers shared by the files of the
// legacy RSA command encryption. Not for use outside crypto/.

// MD5, which the legacy signatures use, is in Crypto++'s "Weak" namespace,
// declared only on request.
#ifndef CRYPTOPP_ENABLE_NAMESPACE_WEAK
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#endif
#include <cryptopp/md5.h>
#include <cryptopp/rsa.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klhelper
{
namespace legacyrsa
{

// The schemes of the legacy encryption: PKCS #1 v1.5 signatures over MD5, and
// PKCS #1 v1.5 encryption.
using SignatureScheme = CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::Weak::MD5>;
using EncryptionScheme = CryptoPP::RSAES<CryptoPP::PKCS1v15>;

// Size of one RSA-1024 block: ciphertext blocks, signatures and the modulus
// in a public-key blob.
constexpr std::uint32_t kBlockSize = 128;

// The generator of the legacy encryption (padding, signing, key validation):
// one pool for the whole process, created on first use and never reseeded.
// The pool serialises its own use, so any thread may draw from it.
KLAutoSeededRandomPool& SharedRandomPool();

// The machine's own key pairs. A set is immutable once installed; loading or
// generating keys installs a new set as a whole, so a caller that took a set
// keeps using consistent keys even while another thread replaces them.
struct OwnKeys
{
    CryptoPP::InvertibleRSAFunction keyExchange;
    CryptoPP::RSAFunction keyExchangePublic;
    CryptoPP::InvertibleRSAFunction signature;
    CryptoPP::RSAFunction signaturePublic;
};

// The installed set, or null before keys were loaded or generated.
std::shared_ptr<const OwnKeys> CurrentOwnKeys();
void InstallOwnKeys(std::shared_ptr<const OwnKeys> keys);

// The library's key validation with the shared generator; level 0 is the quick
// consistency check done before each use, level 1 the fuller check after an
// import. A validation that throws counts as failed.
bool IsValidKey(const CryptoPP::RSAFunction& key, unsigned int level);
bool IsValidKey(const CryptoPP::InvertibleRSAFunction& key, unsigned int level);

// Reverses bytes in place: CryptoAPI keeps numbers least significant byte first.
void ReverseBytes(std::uint8_t* bytes, std::size_t length);

}  // namespace legacyrsa
}  // namespace klhelper
