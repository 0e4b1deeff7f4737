#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/bytes/ByteArrayTuple.h"

namespace CryptoPP
{
namespace Weak1
{
class MD5;
}
}  // namespace CryptoPP

namespace klhelper
{

// MD5 (RFC 1321), kept for protocols and stored values that fix it. Unlike
// CryptoHash every Final ends the current message and starts a new one on
// the same object. A copy continues the source's message independently.
class CMD5Hash
{
public:
    static constexpr std::uint32_t DigestLength = 16;

    CMD5Hash();
    CMD5Hash(const CMD5Hash& other);
    CMD5Hash& operator=(const CMD5Hash&) = delete;
    ~CMD5Hash();

    // False (and nothing hashed) for a length of 0.
    bool Update(const std::uint8_t* data, std::uint32_t length);
    // Feeds the text's UTF-16LE form without terminator; false for no bytes.
    bool UpdateString(const std::wstring& text);
    // The 16-byte digest of the message so far; `length` receives 16.
    std::shared_ptr<std::uint8_t> Final(std::uint32_t& length);
    // Final, then true when `expected` is the same digest (constant-time
    // comparison of the bytes).
    bool Verify(const ByteArrayTuple& expected);

private:
    std::unique_ptr<CryptoPP::Weak1::MD5> m_md5;
};

}  // namespace klhelper
