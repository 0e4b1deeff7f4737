#include "app/ui/DataHash.h"

#include <cryptopp/sha.h>

#include "core/text/HexText.h"

namespace klui
{

std::wstring Sha1(const std::uint8_t* bytes, std::size_t count)
{
    static const std::uint8_t kNothing = 0;
    CryptoPP::SHA1 hash;
    std::uint8_t digest[CryptoPP::SHA1::DIGESTSIZE];
    hash.CalculateDigest(digest, bytes != nullptr ? bytes : &kNothing,
                         bytes != nullptr ? count : 0);
    std::wstring text;
    text.reserve(2 * sizeof digest);
    for (const std::uint8_t byte : digest)
    {
        klhelper::AppendHexByte(text, byte);
    }
    return text;
}

std::wstring Sha1(const std::string& bytes)
{
    return Sha1(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace klui
