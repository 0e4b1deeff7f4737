#include "crypto/ciphers/CipherSymetricAuthenticatedBase.h"

#include <cstring>
#include <limits>
#include <mutex>

#include <cryptopp/cryptlib.h>
#include <cryptopp/misc.h>
#include <cryptopp/secblock.h>

#include "core/bytes/ValueSerialization.h"
#include "crypto/ciphers/UnfilledBuffer.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/random/ProcessRandom.h"

namespace klencrypt
{

namespace
{
constexpr std::uint32_t LengthFieldSize = 4;
// What a wrong tag reports, worded as it always was.
constexpr const char* TagNotValid = "HashVerificationFilter: message hash or MAC not valid";
}  // namespace

// The library object of one direction with the key bytes it was keyed with.
// The key is compared per message rather than assumed: a caller may pass
// other keys, and a key made from negotiated data shares its caller's buffer.
// A message uses the kept object under the lock; one that finds it in use by
// another thread's message works on an object of its own instead of waiting.
// A message given up halfway (a wrong tag, a length the mode refuses) drops
// the kept object with its state instead of starting the next message with it.
struct CipherSymetricAuthenticatedBase::KeyedMode
{
    using Mode = CryptoPP::AuthenticatedSymmetricCipher;

    std::mutex mutex;
    std::shared_ptr<Mode> mode;
    CryptoPP::SecByteBlock key;

    // Runs `use` (true once the message went through) on an object keyed with
    // `keyBytes` and set to `nonce` exactly once: setting a nonce twice is not
    // harmless in every mode (EAX folds each one into its running MAC, and
    // would seal the first message of a new object differently).
    template <typename Create, typename Use>
    bool Run(Create&& create, const klhelper::ByteArrayTuple& keyBytes, const std::uint8_t* nonce,
             std::uint32_t nonceLength, Use&& use)
    {
        std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
        if (!lock.owns_lock())
        {
            const std::shared_ptr<Mode> own = create();
            own->SetKeyWithIV(keyBytes.Data(), keyBytes.Length(), nonce, nonceLength);
            return use(*own);
        }
        bool done = false;
        try
        {
            if (mode && key.size() == keyBytes.Length() &&
                std::memcmp(key.data(), keyBytes.Data(), key.size()) == 0)
            {
                mode->Resynchronize(nonce, static_cast<int>(nonceLength));
            }
            else
            {
                mode.reset();
                mode = create();
                mode->SetKeyWithIV(keyBytes.Data(), keyBytes.Length(), nonce, nonceLength);
                key.Assign(keyBytes.Data(), keyBytes.Length());
            }
            done = use(*mode);
        }
        catch (...)
        {
            mode.reset();
            throw;
        }
        if (!done)
        {
            mode.reset();
        }
        return done;
    }
};

CipherSymetricAuthenticatedBase::CipherSymetricAuthenticatedBase(
    const std::shared_ptr<CryptoKey>& key)
    : m_key(std::dynamic_pointer_cast<CryptoKeyAES>(key)),
      m_encryption(std::make_unique<KeyedMode>()),
      m_decryption(std::make_unique<KeyedMode>())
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

std::uint32_t CipherSymetricAuthenticatedBase::GetSealedLength(std::uint32_t length) const
{
    const std::uint64_t sealed =
        std::uint64_t{LengthFieldSize} + GetIVLength() + length + TagLength;
    return sealed > std::numeric_limits<std::uint32_t>::max() ? 0
                                                              : static_cast<std::uint32_t>(sealed);
}

std::uint32_t CipherSymetricAuthenticatedBase::GetSealedPrefix() const
{
    return LengthFieldSize + GetIVLength();
}

void CipherSymetricAuthenticatedBase::EncryptTo(const std::uint8_t* plaintext, std::uint32_t length,
                                                std::uint8_t* out) const
{
    if (length == 0 || GetSealedLength(length) == 0)
    {
        throw CryptoException(GetName() +
                                  ": Error Encrypting plaintext, error: \"no message "
                                  "length for this plaintext\"",
                              CryptoReasonWrongKind);
    }
    const std::uint32_t written = Seal(plaintext, length, out, m_key->GetKeyBytes());
    if (written != GetSealedLength(length))
    {
        throw CryptoException(GetName() +
                                  ": Error Encrypting plaintext, error: \"message "
                                  "shorter than announced\"",
                              CryptoReasonWrongKind);
    }
}

klhelper::ByteArrayTuple CipherSymetricAuthenticatedBase::EncryptWithKey(
    const klhelper::ByteArrayTuple& plaintext, const klhelper::ByteArrayTuple& key) const
{
    const std::uint32_t n = plaintext.Length();
    if (n == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    const std::uint32_t prefix = LengthFieldSize + GetIVLength();
    klhelper::ByteArrayTuple message = klhelper::ByteArrayTuple::Allocate(prefix + n + TagLength);
    message.length = Seal(plaintext.Data(), n, message.Data(), key);
    return message;
}

std::uint32_t CipherSymetricAuthenticatedBase::Seal(const std::uint8_t* plaintext,
                                                    std::uint32_t length, std::uint8_t* out,
                                                    const klhelper::ByteArrayTuple& key) const
{
    const std::uint32_t nonceLength = GetIVLength();
    const std::uint32_t prefix = LengthFieldSize + nonceLength;
    // The length field and the nonce lie ahead of the plaintext's place, so
    // a plaintext sealed in place is read before it is overwritten.
    klhelper::WriteLE32(out, nonceLength);
    GenerateProcessRandom(out + LengthFieldSize, nonceLength);
    try
    {
        // The steps of the library's EncryptAndAuthenticate without its own
        // nonce setting (Run set it) and without a filter chain, which cost
        // more than the cipher itself on short messages.
        m_encryption->Run([this] { return CreateEncryptionMode(); }, key, out + LengthFieldSize,
                          nonceLength,
                          [&](CryptoPP::AuthenticatedSymmetricCipher& mode)
                          {
                              if (GetTagLength() != 0)
                              {
                                  mode.SpecifyDataLengths(0, length, 0);
                              }
                              mode.ProcessString(out + prefix, plaintext, length);
                              mode.TruncatedFinal(out + prefix + length, TagLength);
                              return true;
                          });
        return prefix + length + TagLength;
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            GetName() + ": Error Encrypting plaintext, error: \"" + error.what() + "\"",
            CryptoReasonWrongKind);
    }
}

klhelper::ByteArrayTuple CipherSymetricAuthenticatedBase::DecryptWithKey(
    const klhelper::ByteArrayTuple& ciphertext, const klhelper::ByteArrayTuple& key) const
{
    const std::uint32_t length = ciphertext.Length();
    if (length == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    // The message is made only for a message refused (not on every one).
    const auto tooShort = [this]
    {
        return CryptoException(GetName() + ": Invalid Ciphertext, error: \"Ciphertext too short\"",
                               CryptoReasonBadInput);
    };
    if (length < LengthFieldSize)
    {
        throw tooShort();
    }
    const std::uint32_t nonceLength = klhelper::ReadLE32(ciphertext.Data());
    if (nonceLength > length - LengthFieldSize)
    {
        throw tooShort();
    }
    const std::uint32_t prefix = LengthFieldSize + nonceLength;
    const std::uint32_t encryptedLength = length - prefix;
    const auto verificationFailed = [this]
    {
        return CryptoException(GetName() + ": Verification Failed!, error: \"" + TagNotValid + "\"",
                               CryptoReasonVerifyFailed);
    };
    // A part shorter than the tag holds no tag: it fails as a wrong tag does,
    // except in a mode that needs the lengths first (CCM), which has no
    // length to give the library and refuses the message as malformed.
    if (encryptedLength < TagLength)
    {
        if (GetTagLength() == 0)
        {
            throw verificationFailed();
        }
        throw CryptoException(GetName() +
                                  ": Error Decrypting ciphertext, error: \"ciphertext "
                                  "shorter than the tag\"",
                              CryptoReasonWrongKind);
    }
    const std::uint32_t plaintextLength = encryptedLength - TagLength;
    klhelper::ByteArrayTuple plaintext;
    bool verified = false;
    try
    {
        plaintext = UnfilledBuffer(plaintextLength);
        const std::uint8_t* encrypted = ciphertext.Data() + prefix;
        verified = m_decryption->Run(
            [this] { return CreateDecryptionMode(); }, key, ciphertext.Data() + LengthFieldSize,
            nonceLength,
            [&](CryptoPP::AuthenticatedSymmetricCipher& mode)
            {
                // DecryptAndVerify's steps, as for sealing. The tag is
                // computed into place of our own (the library's verify
                // allocates one per message) and compared in constant time.
                if (GetTagLength() != 0)
                {
                    mode.SpecifyDataLengths(0, plaintextLength, 0);
                }
                mode.ProcessString(plaintext.Data(), encrypted, plaintextLength);
                std::uint8_t computed[TagLength];
                mode.TruncatedFinal(computed, TagLength);
                return CryptoPP::VerifyBufsEqual(computed, encrypted + plaintextLength, TagLength);
            });
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            GetName() + ": Error Decrypting ciphertext, error: \"" + error.what() + "\"",
            CryptoReasonWrongKind);
    }
    if (!verified)
    {
        throw verificationFailed();
    }
    return plaintext;
}

}  // namespace klencrypt
