/*
 * Wraps the inherited AES-CBC cipher in a key derived from a password, so that a message carries
 * all but the password needed to open it. Encrypt draws a salt, derives the key and puts header
 * and salt ahead of the encrypted body; Decrypt reads them back, checks them against the real
 * length and derives the key again. The derived key is a local of each call.
 */
#include "crypto/ciphers/CipherPassword.h"

#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/keys/CryptoKeyPassword.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

CipherPassword::CipherPassword(const std::shared_ptr<CryptoKey>& key)
    : m_passwordKey(std::dynamic_pointer_cast<CryptoKeyPassword>(key))
{
    // The cast gives null for a null key as well as for one of another class, so it is tested
    // before GetType is called.
    if (!m_passwordKey || m_passwordKey->GetType() != KeyTypePassword)
    {
        throw CryptoException("StoredDataCipherPassword: Non Password key in Password crypto",
                              CryptoReasonWrongKind);
    }
}

CipherPassword::~CipherPassword() = default;

klhelper::ByteArrayTuple CipherPassword::Encrypt(const klhelper::ByteArrayTuple& plaintext) const
{
    klhelper::ByteArrayTuple salt = klhelper::ByteArrayTuple::Allocate(SaltLength);
    {
        klhelper::KLAutoSeededRandomPool random(false, 32);
        random.GenerateBlock(salt.Data(), salt.Length());
    }
    const klhelper::ByteArrayTuple key =
        m_passwordKey->DeriveKey(salt, DerivedKeyLength, Iterations);
    const klhelper::ByteArrayTuple body = EncryptWithKey(plaintext, key);

    klhelper::ByteArrayTuple message =
        klhelper::ByteArrayTuple::Allocate(HeaderLength + SaltLength + body.Length());
    std::uint8_t* out = message.Data();
    // With a 48-byte body the message has 8 + 16 + 48 = 72 bytes: salt at 8, body at 24.
    klhelper::WriteLE16(out, HeaderLength);
    klhelper::WriteLE16(out + 2, Iterations);
    klhelper::WriteLE16(out + 4, DerivedKeyLength);
    klhelper::WriteLE16(out + 6, SaltLength);
    std::memcpy(out + HeaderLength, salt.Data(), SaltLength);
    if (!body.Empty())
    {
        std::memcpy(out + HeaderLength + SaltLength, body.Data(), body.Length());
    }
    return message;
}

klhelper::ByteArrayTuple CipherPassword::Decrypt(const klhelper::ByteArrayTuple& ciphertext) const
{
    const std::uint32_t length = ciphertext.Length();
    if (length < HeaderLength)
    {
        throw CryptoException("StoredDataCipherPassword::Decrypt: invalid ciphertext",
                              CryptoReasonBadInput);
    }
    const std::uint8_t* in = ciphertext.Data();
    const std::uint32_t headerSize = klhelper::ReadLE16(in);
    const std::uint32_t iterations = klhelper::ReadLE16(in + 2);
    const std::uint32_t keyLength = klhelper::ReadLE16(in + 4);
    const std::uint32_t saltLength = klhelper::ReadLE16(in + 6);
    // Each field is at most 65535, so the 32-bit sum cannot wrap. Passing this check keeps both
    // copies below inside the input and the body length from going below zero.
    if (length < headerSize + saltLength + 8)
    {
        throw CryptoException("StoredDataCipherPassword::Decrypt: invalid ciphertext (too small)",
                              CryptoReasonBadInput);
    }
    // Checked before deriving: the derivation's cost grows with the length.
    if (!CryptoKeyAES::IsValidKeyLength(keyLength))
    {
        throw CryptoException("StoredDataCipherPassword::Decrypt: invalid key length",
                              CryptoReasonBadInput);
    }
    const klhelper::ByteArrayTuple salt =
        klhelper::ByteArrayTuple::Copy(in + headerSize, saltLength);
    const std::uint32_t bodyOffset = headerSize + saltLength;
    const klhelper::ByteArrayTuple body =
        klhelper::ByteArrayTuple::Copy(in + bodyOffset, length - bodyOffset);
    // Takes count and length from the message, not from the class constants, so messages written
    // under other constants still open.
    const klhelper::ByteArrayTuple key = m_passwordKey->DeriveKey(salt, keyLength, iterations);
    return DecryptWithKey(body, key);
}

}  // namespace klencrypt
