#include "crypto/ciphers/CipherSymetricAuthenticatedBase.h"

#include <cstring>

#include <cryptopp/filters.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/random/ProcessRandom.h"

namespace klencrypt
{

namespace
{
constexpr std::uint32_t LengthFieldSize = 4;
}  // namespace

CipherSymetricAuthenticatedBase::CipherSymetricAuthenticatedBase(
    const std::shared_ptr<CryptoKey>& key)
    : m_key(std::dynamic_pointer_cast<CryptoKeyAES>(key))
{
    if (!m_key || m_key->GetType() != KeyTypeAES)
    {
        throw CryptoException("CipherSymetricAuthenticatedBase: Non AES key in AES crypto",
                              CryptoReasonWrongKind);
    }
}

CipherSymetricAuthenticatedBase::~CipherSymetricAuthenticatedBase() = default;

klhelper::ByteArrayTuple CipherSymetricAuthenticatedBase::Encrypt(
    const klhelper::ByteArrayTuple& plaintext) const
{
    return EncryptWithKey(plaintext, m_key->GetKeyBytes());
}

klhelper::ByteArrayTuple CipherSymetricAuthenticatedBase::Decrypt(
    const klhelper::ByteArrayTuple& ciphertext) const
{
    return DecryptWithKey(ciphertext, m_key->GetKeyBytes());
}

klhelper::ByteArrayTuple CipherSymetricAuthenticatedBase::EncryptWithKey(
    const klhelper::ByteArrayTuple& plaintext, const klhelper::ByteArrayTuple& key) const
{
    const std::uint32_t n = plaintext.Length();
    if (n == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    const std::uint32_t nonceLength = GetIVLength();
    const std::uint32_t prefix = LengthFieldSize + nonceLength;
    klhelper::ByteArrayTuple message = klhelper::ByteArrayTuple::Allocate(prefix + n + TagLength);
    klhelper::WriteLE32(message.Data(), nonceLength);
    GenerateProcessRandom(message.Data() + LengthFieldSize, nonceLength);
    try
    {
        const auto mode = CreateEncryptionMode();
        mode->SetKeyWithIV(key.Data(), key.Length(), message.Data() + LengthFieldSize, nonceLength);
        if (GetTagLength() != 0)
        {
            mode->SpecifyDataLengths(0, n, 0);
        }
        CryptoPP::ArraySink* sink =
            new CryptoPP::ArraySink(message.Data() + prefix, message.Length() - prefix);
        CryptoPP::AuthenticatedEncryptionFilter filter(*mode, sink, false, TagLength);
        filter.Put(plaintext.Data(), n);
        filter.MessageEnd();
        message.length = prefix + static_cast<std::uint32_t>(sink->TotalPutLength());
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            GetName() + ": Error Encrypting plaintext, error: \"" + error.what() + "\"",
            CryptoReasonWrongKind);
    }
    return message;
}

klhelper::ByteArrayTuple CipherSymetricAuthenticatedBase::DecryptWithKey(
    const klhelper::ByteArrayTuple& ciphertext, const klhelper::ByteArrayTuple& key) const
{
    const std::uint32_t length = ciphertext.Length();
    if (length == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    const std::string tooShort =
        GetName() + ": Invalid Ciphertext, error: \"Ciphertext too short\"";
    if (length < LengthFieldSize)
    {
        throw CryptoException(tooShort, CryptoReasonBadInput);
    }
    const std::uint32_t nonceLength = klhelper::ReadLE32(ciphertext.Data());
    if (nonceLength > length - LengthFieldSize)
    {
        throw CryptoException(tooShort, CryptoReasonBadInput);
    }
    const std::uint32_t prefix = LengthFieldSize + nonceLength;
    const std::uint32_t encryptedLength = length - prefix;
    klhelper::ByteArrayTuple plaintext = klhelper::ByteArrayTuple::Allocate(encryptedLength);
    try
    {
        const auto mode = CreateDecryptionMode();
        mode->SetKeyWithIV(key.Data(), key.Length(), ciphertext.Data() + LengthFieldSize,
                           nonceLength);
        if (GetTagLength() != 0)
        {
            // Wraps for a part shorter than the tag; the library refuses that length.
            mode->SpecifyDataLengths(
                0, static_cast<CryptoPP::lword>(encryptedLength) - GetTagLength(), 0);
        }
        CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(plaintext.Data(), plaintext.Length());
        CryptoPP::AuthenticatedDecryptionFilter filter(
            *mode, sink,
            CryptoPP::AuthenticatedDecryptionFilter::MAC_AT_END |
                CryptoPP::AuthenticatedDecryptionFilter::THROW_EXCEPTION,
            TagLength);
        filter.Put(ciphertext.Data() + prefix, encryptedLength);
        filter.MessageEnd();
        plaintext.length = static_cast<std::uint32_t>(sink->TotalPutLength());
    }
    catch (const CryptoPP::HashVerificationFilter::HashVerificationFailed& error)
    {
        throw CryptoException(GetName() + ": Verification Failed!, error: \"" + error.what() + "\"",
                              CryptoReasonVerifyFailed);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            GetName() + ": Error Decrypting ciphertext, error: \"" + error.what() + "\"",
            CryptoReasonWrongKind);
    }
    return plaintext;
}

}  // namespace klencrypt
