#include "crypto/storeddata/StoredDataCipherLegacy.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

#include <cstring>
#include <limits>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/storeddata/StoredDataKeyLegacy.h"

namespace klencrypt
{

namespace
{
constexpr std::uint32_t kLegacyBlockSize = 16;
}  // namespace

StoredDataCipherLegacy::StoredDataCipherLegacy(const std::shared_ptr<CryptoKey>& key)
    : m_key(std::dynamic_pointer_cast<StoredDataKeyLegacy>(key))
{
    if (!m_key || m_key->GetType() != KeyTypeStoredDataLegacy)
    {
        throw CryptoException("StoredDataCipherLegacy: Non Legacy key in Legacy crypto",
                              CryptoReasonWrongKind);
    }
}

StoredDataCipherLegacy::~StoredDataCipherLegacy() = default;

klhelper::ByteArrayTuple StoredDataCipherLegacy::Encrypt(
    const klhelper::ByteArrayTuple& plaintext) const
{
    const std::uint32_t length = plaintext.Length();
    if (length == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    if (length > std::numeric_limits<std::uint32_t>::max() - (kLegacyBlockSize - 1))
    {
        throw CryptoException("StoredDataCipherLegacy::Encrypt: plaintext too long",
                              CryptoReasonBadInput);
    }
    const std::uint32_t padded =
        (length + kLegacyBlockSize - 1) / kLegacyBlockSize * kLegacyBlockSize;
    klhelper::ByteArrayTuple buffer = klhelper::ByteArrayTuple::Allocate(padded);
    std::memcpy(buffer.Data(), plaintext.Data(), length);

    const klhelper::ByteArrayTuple key = m_key->GetKeyData();
    const klhelper::ByteArrayTuple iv = m_key->GetInitialisationVector();
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption mode(key.Data(), key.Length(), iv.Data());
    mode.ProcessData(buffer.Data(), buffer.Data(), padded);
    return buffer;
}

klhelper::ByteArrayTuple StoredDataCipherLegacy::Decrypt(
    const klhelper::ByteArrayTuple& ciphertext) const
{
    const std::uint32_t length = ciphertext.Length();
    if (length == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    if (length % kLegacyBlockSize != 0)
    {
        throw CryptoException(
            "StoredDataCipherLegacy::Decrypt: ciphertext length not multiple of blocksize",
            CryptoReasonBadInput);
    }
    klhelper::ByteArrayTuple buffer = klhelper::ByteArrayTuple::Copy(ciphertext.Data(), length);
    const klhelper::ByteArrayTuple key = m_key->GetKeyData();
    const klhelper::ByteArrayTuple iv = m_key->GetInitialisationVector();
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption mode(key.Data(), key.Length(), iv.Data());
    mode.ProcessData(buffer.Data(), buffer.Data(), length);
    return buffer;
}

}  // namespace klencrypt
