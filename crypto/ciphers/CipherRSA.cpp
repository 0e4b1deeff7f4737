/*
 * Encrypts data of any length directly with RSA-OAEP, block by block, without a symmetric key in
 * between. Encrypt cuts the plaintext into the largest pieces the key can take; Decrypt walks the
 * fixed-size blocks in the same order and joins what comes out. Both size their buffer from the
 * block count first, and Decrypt shortens it at the end, since only decryption shows how long a
 * piece was.
 */
#include "crypto/ciphers/CipherRSA.h"

#include <algorithm>

#include <cryptopp/filters.h>
#include <cryptopp/oaep.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klencrypt
{

namespace
{
using Encryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>::Encryptor;
using Decryptor = CryptoPP::RSAES<CryptoPP::OAEP<CryptoPP::SHA1>>::Decryptor;
}  // namespace

CipherRSA::CipherRSA(const std::shared_ptr<CryptoKey>& key)
    : m_key(std::dynamic_pointer_cast<CryptoKeyRSA>(key))
{
    // The type is read before m_key is tested, so a null key needs its own guard; it gets 0 and is
    // then refused through the null m_key.
    const int type = key ? key->GetType() : 0;
    if (!m_key || (type != KeyTypeRSA && type != KeyTypeStoredDataMaster))
    {
        throw CryptoException("StoredDataCipherRSA: Non RSA key in RSA crypto",
                              CryptoReasonWrongKind);
    }
}

CipherRSA::~CipherRSA() = default;

klhelper::ByteArrayTuple CipherRSA::Encrypt(const klhelper::ByteArrayTuple& plaintext) const
{
    const std::uint32_t n = plaintext.Length();
    if (n == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    klhelper::KLAutoSeededRandomPool random(false, 32);
    const Encryptor encryptor(*m_key->GetPublicKey());
    const std::size_t pieceLength = encryptor.FixedMaxPlaintextLength();
    const std::size_t blockLength = encryptor.FixedCiphertextLength();
    // The library reports 0 when the modulus has no room for the OAEP padding; the division below
    // needs a non-zero piece length.
    if (pieceLength == 0)
    {
        throw CryptoException("StoredDataCipherRSA: key too small for OAEP", CryptoReasonBadKey);
    }
    // Rounds up. With a 2048-bit key a piece is 214 bytes and a block 256: 500 bytes give (500 +
    // 213) / 214 = 3 blocks, a 768-byte message whose last piece holds 72 bytes.
    const std::size_t blocks = (n + pieceLength - 1) / pieceLength;
    klhelper::ByteArrayTuple message =
        klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(blocks * blockLength));
    for (std::size_t block = 0; block < blocks; ++block)
    {
        const std::size_t offset = block * pieceLength;
        const std::size_t length = std::min<std::size_t>(n - offset, pieceLength);
        encryptor.Encrypt(random, plaintext.Data() + offset, length,
                          message.Data() + block * blockLength);
    }
    return message;
}

klhelper::ByteArrayTuple CipherRSA::Decrypt(const klhelper::ByteArrayTuple& ciphertext) const
{
    const auto privateKey = m_key->GetPrivateKey();
    // Tested ahead of the empty case, so a public-only key is refused even for an empty
    // ciphertext.
    if (!m_key->HasSecretPart() || !privateKey)
    {
        throw CryptoException("StoredDataCipherRSA: key is not decryption key!",
                              CryptoReasonBadKey);
    }
    const std::uint32_t length = ciphertext.Length();
    if (length == 0)
    {
        return klhelper::ByteArrayTuple();
    }
    klhelper::KLAutoSeededRandomPool random(false, 32);
    const Decryptor decryptor(*privateKey);
    const std::size_t blockLength = decryptor.FixedCiphertextLength();
    const std::size_t pieceLength = decryptor.FixedMaxPlaintextLength();
    const std::size_t blocks = (length + blockLength - 1) / blockLength;
    klhelper::ByteArrayTuple plaintext =
        klhelper::ByteArrayTuple::Allocate(static_cast<std::uint32_t>(blocks * pieceLength));
    std::size_t written = 0;
    try
    {
        for (std::size_t offset = 0; offset < length; offset += blockLength)
        {
            const std::size_t blockSize = std::min<std::size_t>(length - offset, blockLength);
            // The filter owns the sink and the source owns the filter, so the sink must not be
            // deleted here and its count is read while the source still exists.
            CryptoPP::ArraySink* sink =
                new CryptoPP::ArraySink(plaintext.Data() + written, plaintext.Length() - written);
            CryptoPP::StringSource source(
                ciphertext.Data() + offset, blockSize, true,
                new CryptoPP::PK_DecryptorFilter(random, decryptor, sink));
            written += static_cast<std::size_t>(sink->TotalPutLength());
        }
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptoException(
            std::string("StoredDataCipherRSA: Invalid Ciphertext, error: \"") + error.what() + "\"",
            CryptoReasonBadInput);
    }
    // The buffer was sized for full pieces: the 768-byte message above reserves 3 * 214 = 642
    // bytes, of which 500 are used.
    plaintext.length = static_cast<std::uint32_t>(written);
    return plaintext;
}

}  // namespace klencrypt
