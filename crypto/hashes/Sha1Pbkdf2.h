#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klhelper
{
namespace detail
{

// The two SHA-1 building blocks of the password hashing, kept apart so that
// they can be checked against published vectors.
std::string Sha1Digest(const std::uint8_t* data, std::size_t length);
// PBKDF2 with HMAC-SHA1 into `output` (`outputLength` bytes).
void Pbkdf2HmacSha1(const std::uint8_t* password, std::size_t passwordLength,
                    const std::uint8_t* salt, std::size_t saltLength, unsigned iterations,
                    std::uint8_t* output, std::size_t outputLength);

}  // namespace detail
}  // namespace klhelper
