/*
 * Encrypts and decrypts self-contained AES-CBC messages that carry their IV in front. Encrypt and
 * Decrypt only fetch the stored key's bytes and pass them to the WithKey variants, which do the
 * work through a Crypto++ filter writing straight into the result buffer.
 */
#include "crypto/ciphers/CipherAESCBC.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{
constexpr std::uint32_t BlockSize = 16;
// The IV and one cipher block; even a single plaintext byte is padded to a full block.
constexpr std::uint32_t MinimumMessage = 2 * BlockSize;
}  // namespace

CipherAESCBC::CipherAESCBC(const std::shared_ptr<CryptoKey>& key)
    : m_key(std::dynamic_pointer_cast<CryptoKeyAES>(key))
{
    const int type = key ? key->GetType() : 0;
    // Both the class and the reported type must fit. A null key gives a null cast and ends in the
    // same exception.
    if (!m_key || (type != KeyTypeAES && type != KeyTypeAESAlternative))
    {
        throw CryptoException("StoredDataCipherAES: Non AES key in AES crypto",
                              CryptoReasonWrongKind);
    }
}

CipherAESCBC::~CipherAESCBC() = default;

// Needs m_key, which the protected default constructor leaves null; a derived cipher built that
// way has to override this method and Decrypt.
klhelper::ByteArrayTuple CipherAESCBC::Encrypt(const klhelper::ByteArrayTuple& plaintext) const
{
    return EncryptWithKey(plaintext, m_key->GetKeyBytes());
}

klhelper::ByteArrayTuple CipherAESCBC::Decrypt(const klhelper::ByteArrayTuple& ciphertext) const
{
    return DecryptWithKey(ciphertext, m_key->GetKeyBytes());
}

klhelper::ByteArrayTuple CipherAESCBC::EncryptWithKey(const klhelper::ByteArrayTuple& plaintext,
                                                      const klhelper::ByteArrayTuple& key) const
{
    const std::uint32_t n = plaintext.Length();
    if (n == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    // The IV, the whole blocks of plaintext and one block for the rest with its padding. For n =
    // 20 that is 16 + 16 + 16 = 48. For n = 16 it is also 48, because PKCS #7 adds a full block
    // when nothing is left over.
    const std::uint32_t capacity = BlockSize + (n - n % BlockSize) + BlockSize;
    klhelper::ByteArrayTuple message = klhelper::ByteArrayTuple::Allocate(capacity);
    {
        klhelper::KLAutoSeededRandomPool random(false, 32);
        random.GenerateBlock(message.Data(), BlockSize);
    }
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption mode;
    // The IV is read from the message's first block, so it must have been generated there before
    // this.
    mode.SetKeyWithIV(key.Data(), key.Length(), message.Data(), BlockSize);
    CryptoPP::ArraySink* sink =
        new CryptoPP::ArraySink(message.Data() + BlockSize, capacity - BlockSize);
    // The filter takes ownership of the sink and deletes it, so the raw pointer is good only while
    // the filter lives. The mode is held by reference and must outlive the filter.
    CryptoPP::StreamTransformationFilter filter(mode, sink);
    filter.Put(plaintext.Data(), n);
    // Writes the padded last block; the count read from the sink is complete only after this.
    filter.MessageEnd();
    message.length = BlockSize + static_cast<std::uint32_t>(sink->TotalPutLength());
    return message;
}

klhelper::ByteArrayTuple CipherAESCBC::DecryptWithKey(const klhelper::ByteArrayTuple& ciphertext,
                                                      const klhelper::ByteArrayTuple& key) const
{
    const std::uint32_t length = ciphertext.Length();
    if (length == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    if (length < MinimumMessage)
    {
        throw CryptoException("StoredDataCipherAES: Invalid Ciphertext, ciphertext too short",
                              CryptoReasonBadInput);
    }
    if (length % BlockSize != 0)
    {
        throw CryptoException(
            "StoredDataCipherAES: Invalid Ciphertext length, not multiple of blocksize : " +
                std::to_string(length),
            CryptoReasonBadInput);
    }
    // Large enough for the plaintext and its padding. A 48-byte message gets 32 bytes here, and if
    // 12 of them are padding, the length is cut to 20 below.
    klhelper::ByteArrayTuple plaintext = klhelper::ByteArrayTuple::Allocate(length - BlockSize);
    try
    {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption mode;
        mode.SetKeyWithIV(key.Data(), key.Length(), ciphertext.Data(), BlockSize);
        CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(plaintext.Data(), plaintext.Length());
        CryptoPP::StreamTransformationFilter filter(mode, sink);
        filter.Put(ciphertext.Data() + BlockSize, length - BlockSize);
        // The padding is checked and removed here; a bad one throws, and the handler below turns
        // it into a CryptoException.
        filter.MessageEnd();
        plaintext.length = static_cast<std::uint32_t>(sink->TotalPutLength());
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            std::string("StoredDataCipherAES: Invalid Ciphertext, error: \"") + error.what() + "\"",
            CryptoReasonBadInput);
    }
    return plaintext;
}

}  // namespace klencrypt
