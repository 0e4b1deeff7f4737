// A partner's side of the legacy encryption: its public keys, encryption for
// it and checking of its signatures, and the encrypted-and-signed messages.

#include "crypto/legacy/CEncryption.h"

#include <cryptopp/rsa.h>

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "crypto/ciphers/AesCbc.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/keys/CryptoApiKeyBlob.h"
#include "crypto/legacy/LegacyRsaState.h"

namespace klhelper
{
namespace
{

using legacyrsa::EncryptionScheme;
using legacyrsa::SignatureScheme;

constexpr std::uint32_t kLengthFieldSize = 4;
constexpr std::uint32_t kChecksumSize = 4;

// zlib's CRC-32, as the command cutting writes it into every AES piece.
std::uint32_t ChecksumOf(const std::uint8_t* data, std::uint32_t length)
{
    return static_cast<std::uint32_t>(crc32(0L, data, length));
}

}  // namespace

struct CEncryption::PartnerKeys
{
    CryptoPP::RSAFunction publicKey;
    CryptoPP::RSAFunction signatureKey;
};

CEncryption::CEncryption() : m_partnerKeys(std::make_unique<PartnerKeys>()) {}

CEncryption::CEncryption(const CEncryption& other)
    : m_partnerKeys(std::make_unique<PartnerKeys>(*other.m_partnerKeys))
{
}

CEncryption& CEncryption::operator=(const CEncryption& other)
{
    if (this != &other)
    {
        *m_partnerKeys = *other.m_partnerKeys;
    }
    return *this;
}

CEncryption::~CEncryption() = default;

bool CEncryption::SetPartnerPublicKey(const std::uint8_t* blob, std::uint32_t length)
{
    Log(L"Reading partners public key", LogLevelVerbose);
    return ImportPublicKeyBlob(m_partnerKeys->publicKey, blob, length);
}

bool CEncryption::SetPartnerSignatureKey(const std::uint8_t* blob, std::uint32_t length)
{
    Log(L"Reading partners signature key", LogLevelVerbose);
    return ImportPublicKeyBlob(m_partnerKeys->signatureKey, blob, length);
}

bool CEncryption::SetBuiltInPartnerKeys(bool useTestKeys)
{
    const ByteArrayTuple keyExchange = DeploymentDefaults::MasterKeyExchangeBlob(useTestKeys);
    const ByteArrayTuple signature = DeploymentDefaults::MasterSignatureBlob(useTestKeys);
    ImportPublicKeyBlob(m_partnerKeys->publicKey, keyExchange.Data(), keyExchange.Length());
    return ImportPublicKeyBlob(m_partnerKeys->signatureKey, signature.Data(), signature.Length());
}

bool CEncryption::RSAEncrypt(std::uint8_t* buffer, std::uint32_t& length,
                             std::uint32_t capacity) const
{
    if (!legacyrsa::IsValidKey(m_partnerKeys->publicKey, 0))
    {
        return false;
    }
    try
    {
        const EncryptionScheme::Encryptor encryptor(m_partnerKeys->publicKey);
        const std::size_t pieceSize = encryptor.FixedMaxPlaintextLength();
        const std::size_t blockSize = encryptor.FixedCiphertextLength();
        std::vector<std::uint8_t> ciphertext;
        ciphertext.reserve(std::min<std::size_t>(capacity, (length / pieceSize + 1) * blockSize));
        for (std::size_t offset = 0; offset < length; offset += pieceSize)
        {
            if (ciphertext.size() + blockSize > capacity)
            {
                Log(L"EncryptRSA: output buffer too small", LogLevelError);
                return false;
            }
            const std::size_t size = std::min<std::size_t>(pieceSize, length - offset);
            const std::size_t start = ciphertext.size();
            ciphertext.resize(start + blockSize);
            encryptor.Encrypt(legacyrsa::SharedRandomPool(), buffer + offset, size,
                              ciphertext.data() + start);
            legacyrsa::ReverseBytes(ciphertext.data() + start, blockSize);
        }
        std::copy(ciphertext.begin(), ciphertext.end(), buffer);
        length = static_cast<std::uint32_t>(ciphertext.size());
        return true;
    }
    catch (const CryptoPP::Exception& e)
    {
        LogException(L"Encryption.RSAEncrypt", e);
        return false;
    }
}

bool CEncryption::VerifySignature(const std::uint8_t* data, std::uint32_t dataLength,
                                  const std::uint8_t* signature,
                                  std::uint32_t signatureLength) const
{
    if (!legacyrsa::IsValidKey(m_partnerKeys->signatureKey, 0))
    {
        Log(L"Invalid signature key", LogLevelError);
        return false;
    }
    // The signature arrives in CryptoAPI order; reverse a copy so that the
    // caller's message stays intact.
    std::vector<std::uint8_t> bigEndian(signature, signature + signatureLength);
    legacyrsa::ReverseBytes(bigEndian.data(), bigEndian.size());
    bool verified = false;
    try
    {
        const SignatureScheme::Verifier verifier(m_partnerKeys->signatureKey);
        verified = verifier.VerifyMessage(data, dataLength, bigEndian.data(), bigEndian.size());
    }
    catch (const CryptoPP::Exception& e)
    {
        LogException(L"Encryption.VerifySignature", e);
        return false;
    }
    if (!verified)
    {
        Log(L"Failed to verify signature!", LogLevelError);
    }
    return verified;
}

int CEncryption::EncryptAndSign(std::uint8_t* buffer, std::uint32_t& length,
                                std::uint32_t capacity) const
{
    if (capacity < kLengthFieldSize || capacity - kLengthFieldSize < length)
    {
        return EncryptionFailed;
    }
    std::vector<std::uint8_t> message(capacity);
    std::copy_n(buffer, length, message.data() + kLengthFieldSize);
    std::uint32_t n = length;
    if (!RSAEncrypt(message.data() + kLengthFieldSize, n, capacity - kLengthFieldSize))
    {
        return EncryptionFailed;
    }
    WriteLE32(message.data(), n);

    const std::uint64_t used = std::uint64_t{n} + 2 * kLengthFieldSize;
    if (used > capacity)
    {
        return SigningFailed;  // no room even for the signature's length field
    }
    std::uint32_t m = static_cast<std::uint32_t>(capacity - used);
    if (!CreateSignature(message.data() + kLengthFieldSize, n, message.data() + used, m))
    {
        return SigningFailed;
    }
    WriteLE32(message.data() + kLengthFieldSize + n, m);
    length = static_cast<std::uint32_t>(used + m);
    std::copy_n(message.data(), length, buffer);
    return EncryptedAndSigned;
}

int CEncryption::DecryptAndVerifySign(std::uint8_t* buffer, std::uint32_t& length,
                                      bool verify) const
{
    if (length < kLengthFieldSize)
    {
        return MessageRejected;
    }
    const std::uint32_t n = ReadLE32(buffer);
    if (n == 0 || n > length - kLengthFieldSize || length - kLengthFieldSize - n < kLengthFieldSize)
    {
        return MessageRejected;
    }
    const std::uint8_t* ciphertext = buffer + kLengthFieldSize;
    const std::uint32_t m = ReadLE32(ciphertext + n);
    if (m > length - n - 2 * kLengthFieldSize)
    {
        return MessageRejected;
    }
    if (verify && !VerifySignature(ciphertext, n, ciphertext + n + kLengthFieldSize, m))
    {
        return MessageRejected;
    }
    std::vector<std::uint8_t> data(ciphertext, ciphertext + n);
    std::uint32_t plainLength = n;
    if (!RSADecrypt(data.data(), plainLength))
    {
        return MessageRejected;
    }
    std::copy_n(data.data(), plainLength, buffer);
    length = plainLength;
    return Decrypted;
}

bool CEncryption::DeCryptBCommand(std::uint8_t*& data, std::uint32_t& length,
                                  const ByteArrayTuple& sessionKey) const
{
    if (length % legacyrsa::kBlockSize == 0)
    {
        if (!RSADecrypt(data, length))
        {
            Log(L"CEncryption::DeCryptBCommand(): decrypt CMD_BUDDY_ENCRYPTED failed!",
                LogLevelCritical);
            return false;
        }
        return true;
    }
    if (sessionKey.Empty())
    {
        Log(L"CEncryption::DeCryptBCommand(): sessionKey is NULL", LogLevelCritical);
        return false;
    }
    if (length < kChecksumSize)
    {
        return false;
    }
    const std::uint32_t storedChecksum = ReadLE32(data);
    std::uint8_t* ciphertext = data + kChecksumSize;
    const std::uint32_t ciphertextLength = length - kChecksumSize;
    if (!DecryptAESCBC(ciphertext, ciphertextLength, sessionKey))
    {
        Log(LogFormat(L"CEncryption::DeCryptBCommand(): AES decryption of %1% bytes failed") %
                ciphertextLength,
            LogLevelError);
        return false;
    }
    data = ciphertext;
    length = ciphertextLength;
    const std::uint32_t checksum = ChecksumOf(data, length);
    if (checksum != storedChecksum)
    {
        Log(LogFormat(L"CEncryption::DeCryptBCommand(): decrypt checksum error, dataChecksum = "
                      L"%1% checksum = %2%") %
                static_cast<std::int32_t>(checksum) % static_cast<std::int32_t>(storedChecksum),
            LogLevelError);
        return false;
    }
    return true;
}

}  // namespace klhelper
