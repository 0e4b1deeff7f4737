// The machine's own key pairs of the legacy encryption: loading, generating,
// exporting, decrypting and signing.

#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/logging/Logging.h"
#include "crypto/keys/CryptoApiKeyBlob.h"
#include "crypto/legacy/CEncryption.h"
#include "crypto/legacy/LegacyRsaState.h"

namespace klhelper
{
namespace
{

using legacyrsa::EncryptionScheme;
using legacyrsa::SignatureScheme;

constexpr unsigned int kKeyBits = 1024;
constexpr std::uint32_t kChecksumScratchSize = 1000;

std::atomic<bool> g_keysGenerated{false};

const CryptoPP::InvertibleRSAFunction& ChooseKey(const legacyrsa::OwnKeys& keys, int which)
{
    return which == 1 ? keys.signature : keys.keyExchange;
}

CryptoPP::InvertibleRSAFunction DecodePkcs8(const std::uint8_t* der, std::uint32_t length)
{
    CryptoPP::ByteQueue queue;
    queue.Put(der, length);
    queue.MessageEnd();
    CryptoPP::InvertibleRSAFunction key;
    key.BERDecode(queue);  // PKCS#8 PrivateKeyInfo
    return key;
}

// Keys of a new set, with their public halves copied.
std::shared_ptr<legacyrsa::OwnKeys> MakeOwnKeys(const CryptoPP::InvertibleRSAFunction& keyExchange,
                                                const CryptoPP::InvertibleRSAFunction& signature)
{
    auto keys = std::make_shared<legacyrsa::OwnKeys>();
    keys->keyExchange = keyExchange;
    keys->keyExchangePublic.Initialize(keyExchange.GetModulus(), keyExchange.GetPublicExponent());
    keys->signature = signature;
    keys->signaturePublic.Initialize(signature.GetModulus(), signature.GetPublicExponent());
    return keys;
}

}  // namespace

void CEncryption::GeneratePrivateKeys()
{
    Log(L"Generating new RSA private/public key pair", LogLevelInfo);
    try
    {
        KLAutoSeededRandomPool pool(false, 32);
        CryptoPP::InvertibleRSAFunction keyExchange;
        keyExchange.GenerateRandomWithKeySize(pool, kKeyBits);
        CryptoPP::InvertibleRSAFunction signature;
        signature.GenerateRandomWithKeySize(pool, kKeyBits);
        legacyrsa::InstallOwnKeys(MakeOwnKeys(keyExchange, signature));
        g_keysGenerated = true;
    }
    catch (const CryptoPP::Exception& e)
    {
        LogException(L"Encryption.GeneratePrivateKeys", e);
    }
}

bool CEncryption::SetPrivateKeys(const std::uint8_t* keyExchangeKey,
                                 std::uint32_t keyExchangeLength, const std::uint8_t* signatureKey,
                                 std::uint32_t signatureLength)
{
    try
    {
        auto keys = MakeOwnKeys(DecodePkcs8(keyExchangeKey, keyExchangeLength),
                                DecodePkcs8(signatureKey, signatureLength));
        if (!legacyrsa::IsValidKey(keys->keyExchange, 1) ||
            !legacyrsa::IsValidKey(keys->signature, 1))
        {
            Log(L"Validation of saved private key failed!", LogLevelError);
            return false;
        }
        legacyrsa::InstallOwnKeys(std::move(keys));
        return true;
    }
    catch (const CryptoPP::Exception& e)
    {
        LogException(L"Encryption.SetPrivateKeys", e);
        return false;
    }
}

bool CEncryption::GetPrivateKey(int which, std::uint8_t* buffer, std::uint32_t& length)
{
    const auto keys = legacyrsa::CurrentOwnKeys();
    if (!keys || !legacyrsa::IsValidKey(ChooseKey(*keys, which), 0))
    {
        return false;
    }
    try
    {
        CryptoPP::ByteQueue queue;
        ChooseKey(*keys, which).DEREncode(queue);  // PKCS#8 PrivateKeyInfo
        const std::uint32_t capacity = length;
        length = static_cast<std::uint32_t>(queue.Get(buffer, capacity));
        // An encoding that fills the buffer exactly may have been cut off.
        return length < capacity;
    }
    catch (const CryptoPP::Exception& e)
    {
        LogException(L"Encryption.GetPrivateKey", e);
        return false;
    }
}

bool CEncryption::GetPublicKeyBlob(int which, std::uint8_t* buffer, std::uint32_t& length)
{
    const auto keys = legacyrsa::CurrentOwnKeys();
    if (!keys || length < kPublicKeyBlobSize)
    {
        return false;
    }
    const bool signatureKey = which == 1;
    if (!WritePublicKeyBlob(signatureKey ? keys->signaturePublic : keys->keyExchangePublic,
                            signatureKey ? kCalgRsaSignature : kCalgRsaKeyExchange, buffer))
    {
        return false;
    }
    length = kPublicKeyBlobSize;
    return true;
}

std::uint32_t CEncryption::GetPublicKeysChecksum()
{
    std::vector<std::uint8_t> scratch(kChecksumScratchSize);
    std::uint32_t sum = 0;
    for (int which : {0, 1})
    {
        std::uint32_t length = kChecksumScratchSize;
        if (!GetPublicKeyBlob(which, scratch.data(), length))
        {
            return 0;
        }
        for (std::uint32_t i = 0; i < length; ++i)
        {
            sum += scratch[i];
        }
    }
    return sum;
}

bool CEncryption::RSADecrypt(std::uint8_t* buffer, std::uint32_t& length)
{
    const auto keys = legacyrsa::CurrentOwnKeys();
    if (!keys || !legacyrsa::IsValidKey(keys->keyExchange, 0))
    {
        Log(L"RSADecrypt: invalid private key", LogLevelError);
        return false;
    }
    try
    {
        const EncryptionScheme::Decryptor decryptor(keys->keyExchange);
        std::vector<std::uint8_t> block(legacyrsa::kBlockSize);
        std::vector<std::uint8_t> plain(decryptor.FixedMaxPlaintextLength());
        std::uint32_t written = 0;
        for (std::uint32_t offset = 0; offset < length; offset += legacyrsa::kBlockSize)
        {
            const std::uint32_t size = std::min(legacyrsa::kBlockSize, length - offset);
            block.assign(buffer + offset, buffer + offset + size);
            legacyrsa::ReverseBytes(block.data(), size);
            const CryptoPP::DecodingResult result =
                decryptor.Decrypt(legacyrsa::SharedRandomPool(), block.data(), size, plain.data());
            if (!result.isValidCoding)
            {
                throw CryptoPP::InvalidCiphertext("RSADecrypt: invalid ciphertext");
            }
            // A block's plaintext is shorter than the block, so it never
            // overwrites ciphertext that is still to be read.
            std::copy_n(plain.data(), result.messageLength, buffer + written);
            written += static_cast<std::uint32_t>(result.messageLength);
        }
        length = written;
        return true;
    }
    catch (const CryptoPP::Exception& e)
    {
        LogException(L"Encryption.RSADecrypt", e);
        return false;
    }
}

bool CEncryption::CreateSignature(const std::uint8_t* data, std::uint32_t dataLength,
                                  std::uint8_t* buffer, std::uint32_t& length)
{
    const auto keys = legacyrsa::CurrentOwnKeys();
    if (!keys || !legacyrsa::IsValidKey(keys->signature, 0))
    {
        return false;
    }
    try
    {
        const SignatureScheme::Signer signer(keys->signature);
        std::vector<std::uint8_t> signature(signer.MaxSignatureLength());
        const std::size_t size =
            signer.SignMessage(legacyrsa::SharedRandomPool(), data, dataLength, signature.data());
        if (size > length)
        {
            length = 0;
            return false;
        }
        legacyrsa::ReverseBytes(signature.data(), size);
        std::copy_n(signature.data(), size, buffer);
        length = static_cast<std::uint32_t>(size);
        return true;
    }
    catch (const CryptoPP::Exception& e)
    {
        LogException(L"Encryption.CreateSignature", e);
        return false;
    }
}

bool CEncryption::KeysGenerated()
{
    return g_keysGenerated;
}

void CEncryption::ClearKeysGenerated()
{
    g_keysGenerated = false;
}

}  // namespace klhelper
