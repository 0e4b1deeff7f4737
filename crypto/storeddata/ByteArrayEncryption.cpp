#include "crypto/storeddata/ByteArrayEncryption.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <string>

#include "crypto/errors/CryptoExceptions.h"
#include "crypto/random/KLAutoSeededRandomPool.h"

namespace klhelper
{
namespace
{

constexpr std::uint32_t kPaddedBlockSize = CryptoPP::AES::BLOCKSIZE;

const CryptoPP::byte* KeyBytes(const ByteArrayTuple& key)
{
    static const CryptoPP::byte noKey = 0;
    return key.Data() != nullptr ? key.Data() : &noKey;
}

std::uint32_t KeyLength(const ByteArrayTuple& key)
{
    return key.Data() != nullptr ? key.length : 0;
}

}  // namespace

ByteArrayTuple EncryptByteArrayWithPadding(const ByteArrayTuple& plaintext,
                                           const ByteArrayTuple& key)
{
    if (plaintext.Empty() || plaintext.Data() == nullptr)
    {
        return ByteArrayTuple();
    }
    const std::uint64_t total = std::uint64_t{plaintext.length} + 2 * kPaddedBlockSize -
                                plaintext.length % kPaddedBlockSize;
    if (total > UINT32_MAX)
    {
        throw CEncryptionError("EncryptByteArrayWithPadding: plaintext too long");
    }
    ByteArrayTuple output = ByteArrayTuple::Allocate(static_cast<std::uint32_t>(total));
    try
    {
        KLAutoSeededRandomPool pool(false, 32);
        pool.GenerateBlock(output.Data(), kPaddedBlockSize);
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption encryption;
        encryption.SetKeyWithIV(KeyBytes(key), KeyLength(key), output.Data(), kPaddedBlockSize);
        auto* sink =
            new CryptoPP::ArraySink(output.Data() + kPaddedBlockSize, total - kPaddedBlockSize);
        CryptoPP::StreamTransformationFilter filter(encryption, sink);
        filter.Put(plaintext.Data(), plaintext.length);
        filter.MessageEnd();
        output.length = kPaddedBlockSize + static_cast<std::uint32_t>(sink->TotalPutLength());
    }
    catch (const CryptoPP::Exception& exception)
    {
        throw CEncryptionError(std::string("EncryptByteArrayWithPadding: ") + exception.what());
    }
    return output;
}

ByteArrayTuple DecryptByteArrayWithPadding(const ByteArrayTuple& ciphertext,
                                           const ByteArrayTuple& key)
{
    if (ciphertext.Empty() || ciphertext.Data() == nullptr)
    {
        return ByteArrayTuple();
    }
    if (ciphertext.length < 2 * kPaddedBlockSize)
    {
        throw CEncryptionError(
            "DecryptByteArrayWithPadding: Invalid Ciphertext, ciphertext too short");
    }
    if (ciphertext.length % kPaddedBlockSize != 0)
    {
        throw CEncryptionError(
            "DecryptByteArrayWithPadding: Invalid Ciphertext length, not multiple of blocksize "
            ": " +
            std::to_string(ciphertext.length));
    }
    const std::uint32_t bodyLength = ciphertext.length - kPaddedBlockSize;
    ByteArrayTuple output = ByteArrayTuple::Allocate(bodyLength);
    try
    {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption decryption;
        decryption.SetKeyWithIV(KeyBytes(key), KeyLength(key), ciphertext.Data(), kPaddedBlockSize);
        auto* sink = new CryptoPP::ArraySink(output.Data(), bodyLength);
        CryptoPP::StreamTransformationFilter filter(decryption, sink);
        filter.Put(ciphertext.Data() + kPaddedBlockSize, bodyLength);
        filter.MessageEnd();
        output.length = static_cast<std::uint32_t>(sink->TotalPutLength());
    }
    catch (const CryptoPP::Exception& exception)
    {
        throw CEncryptionError(std::string("StoredDataCipherAES: Invalid Ciphertext, error: \"") +
                               exception.what() + "\"");
    }
    return output;
}

}  // namespace klhelper
