/*
 * Supplies the defaults for ciphers without a predictable message length; one that reports a
 * sealed length has to override all three methods together.
 */
#include "crypto/ciphers/Cipher.h"

#include "crypto/errors/CryptoReason.h"

namespace klencrypt
{

Cipher::~Cipher() = default;

std::uint32_t Cipher::GetSealedLength(std::uint32_t) const
{
    return 0;
}

std::uint32_t Cipher::GetSealedPrefix() const
{
    return 0;
}

void Cipher::EncryptTo(const std::uint8_t*, std::uint32_t, std::uint8_t*) const
{
    throw CryptoException(
        "Cipher::EncryptTo: the message length of this cipher is not known "
        "beforehand",
        CryptoReasonWrongKind);
}

}  // namespace klencrypt
