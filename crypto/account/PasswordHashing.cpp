#include "crypto/account/PasswordHashing.h"

#include "core/bytes/ValueSerialization.h"
#include "core/text/TextConversion.h"
#include "crypto/hashes/Sha1Pbkdf2.h"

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
    const std::string salt = detail::Sha1Digest(number, sizeof number);
    detail::Pbkdf2HmacSha1(password.Data(), password.length,
                           reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size(),
                           kIterations, output.Data(), length);
}

void HashPasswordPBKDF2(const std::wstring& password, std::uint32_t saltNumber,
                        ByteArrayTuple& output, std::uint32_t& length)
{
    HashPasswordPBKDF2(WStringToUtf16Tuple(password, false), saltNumber, output, length);
}

}  // namespace klhelper
