#include "crypto/hashes/Sha1Pbkdf2.h"

#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

namespace klhelper
{
namespace detail
{

std::string Sha1Digest(const std::uint8_t* data, std::size_t length)
{
    std::string digest(CryptoPP::SHA1::DIGESTSIZE, '\0');
    CryptoPP::SHA1().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()), data,
                                     length);
    return digest;
}

void Pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLength,
                    const std::uint8_t* salt, std::size_t saltLength, unsigned iterations,
                    std::uint8_t* output, std::size_t outputLength)
{
    // The HMAC key must not be null, even when it is empty.
    const CryptoPP::byte noPassword = 0;
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA1>().DeriveKey(
        output, outputLength, 0, password != nullptr ? password : &noPassword,
        password != nullptr ? passwordLength : 0, salt, saltLength, iterations);
}

}  // namespace detail
}  // namespace klhelper
