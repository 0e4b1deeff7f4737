#include "crypto/ByteArrayPaddingEncryption.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>

#include <string>

#include "core/CException.h"
#include "core/LogFormat.h"
#include "core/TextConversion.h"
#include "crypto/KLAutoSeededRandomPool.h"

namespace klhelper
{
namespace
{
constexpr std::uint32_t kBlock = 16;

void CheckKey(const ByteArrayTuple& key)
{
    if (key.Data() == nullptr || (key.Length() != 16 && key.Length() != 24 && key.Length() != 32))
    {
        throw CEncryptionError("ByteArrayWithPadding: invalid key length");
    }
}
}  // namespace

ByteArrayTuple EncryptByteArrayWithPadding(const ByteArrayTuple& plain, const ByteArrayTuple& key)
{
    if (plain.Length() == 0 || plain.Data() == nullptr)
    {
        return ByteArrayTuple();
    }
    CheckKey(key);
    const std::uint32_t total = plain.Length() + 2 * kBlock - plain.Length() % kBlock;
    ByteArrayTuple out = ByteArrayTuple::Allocate(total);
    try
    {
        KLAutoSeededRandomPool pool(false, 32);
        pool.GenerateBlock(out.Data(), kBlock);
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption encryption(key.Data(), key.Length(),
                                                                 out.Data());
        CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(out.Data() + kBlock, total - kBlock);
        CryptoPP::StreamTransformationFilter filter(encryption, sink);
        filter.Put(plain.Data(), plain.Length());
        filter.MessageEnd();
        out.length = kBlock + static_cast<std::uint32_t>(sink->TotalPutLength());
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CEncryptionError(std::string("EncryptByteArrayWithPadding: ") + error.what());
    }
    return out;
}

ByteArrayTuple DecryptByteArrayWithPadding(const ByteArrayTuple& stored, const ByteArrayTuple& key)
{
    if (stored.Length() == 0 || stored.Data() == nullptr)
    {
        return ByteArrayTuple();
    }
    if (stored.Length() < 2 * kBlock)
    {
        throw CEncryptionError(
            "DecryptByteArrayWithPadding: Invalid Ciphertext, ciphertext too short");
    }
    if (stored.Length() % kBlock != 0)
    {
        throw CEncryptionError(WStringToUtf8(
            (LogFormat(L"DecryptByteArrayWithPadding: Invalid Ciphertext length, not multiple of "
                       L"blocksize : %1%") %
             stored.Length())
                .Str()));
    }
    CheckKey(key);
    ByteArrayTuple out = ByteArrayTuple::Allocate(stored.Length() - kBlock);
    try
    {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption decryption(key.Data(), key.Length(),
                                                                 stored.Data());
        CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(out.Data(), out.Length());
        CryptoPP::StreamTransformationFilter filter(decryption, sink);
        filter.Put(stored.Data() + kBlock, stored.Length() - kBlock);
        filter.MessageEnd();
        out.length = static_cast<std::uint32_t>(sink->TotalPutLength());
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CEncryptionError(
            WStringToUtf8((LogFormat(L"StoredDataCipherAES: Invalid Ciphertext, error: \"%1%\"") %
                           std::string(error.what()))
                              .Str()));
    }
    return out;
}

}  // namespace klhelper
