#include "crypto/PasswordHashing.h"

#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include "core/TextConversion.h"
#include "core/ValueSerialization.h"

namespace klhelper
{
namespace
{

constexpr unsigned kIterations = 1000;
constexpr std::uint32_t kDefaultLength = 32;

}  // namespace

void HashPasswordPBKDF2(const ByteArrayTuple& password, std::uint32_t saltNumber,
                        ByteArrayTuple& output, std::uint32_t& length)
{
    if (length == 0)
    {
        length = kDefaultLength;
    }
    output = ByteArrayTuple::Allocate(length);

    std::uint8_t number[4];
    WriteLE32(number, saltNumber);
    CryptoPP::byte salt[CryptoPP::SHA1::DIGESTSIZE];
    CryptoPP::SHA1().CalculateDigest(salt, number, sizeof number);

    // The HMAC key must not be null, even when it is empty.
    const CryptoPP::byte noPassword = 0;
    const CryptoPP::byte* passwordBytes =
        password.Data() != nullptr ? password.Data() : &noPassword;
    const std::uint32_t passwordLength = password.Data() != nullptr ? password.length : 0;
    CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA1>().DeriveKey(
        output.Data(), length, 0, passwordBytes, passwordLength, salt, sizeof salt, kIterations);
}

void HashPasswordPBKDF2(const std::wstring& password, std::uint32_t saltNumber,
                        ByteArrayTuple& output, std::uint32_t& length)
{
    HashPasswordPBKDF2(WStringToUtf16Tuple(password, false), saltNumber, output, length);
}

}  // namespace klhelper
