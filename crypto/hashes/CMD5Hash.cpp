#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "crypto/hashes/CMD5Hash.h"

#include <cryptopp/md5.h>
#include <cryptopp/misc.h>

#include "core/text/TextConversion.h"

namespace klhelper
{

CMD5Hash::CMD5Hash() : m_md5(std::make_unique<CryptoPP::Weak1::MD5>()) {}

CMD5Hash::CMD5Hash(const CMD5Hash& other)
    : m_md5(std::make_unique<CryptoPP::Weak1::MD5>(*other.m_md5))
{
}

CMD5Hash::~CMD5Hash() = default;

bool CMD5Hash::Update(const std::uint8_t* data, std::uint32_t length)
{
    if (length == 0)
    {
        return false;
    }
    m_md5->Update(data, length);
    return true;
}

bool CMD5Hash::UpdateString(const std::wstring& text)
{
    const ByteArrayTuple utf16 = WStringToUtf16Tuple(text, false);
    return Update(utf16.Data(), utf16.Length());
}

std::shared_ptr<std::uint8_t> CMD5Hash::Final(std::uint32_t& length)
{
    std::shared_ptr<std::uint8_t> digest = AllocateSharedBytes(DigestLength);
    m_md5->Final(digest.get());
    length = DigestLength;
    return digest;
}

bool CMD5Hash::Verify(const ByteArrayTuple& expected)
{
    std::uint32_t length = 0;
    const std::shared_ptr<std::uint8_t> digest = Final(length);
    return expected.Length() == length &&
           CryptoPP::VerifyBufsEqual(digest.get(), expected.Data(), length);
}

}  // namespace klhelper
