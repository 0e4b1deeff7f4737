#include "network/securenetwork/meeting/SignedAndCryptedSessionKey.h"

#include <array>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "crypto/legacy/CAESEncryption.h"

namespace klnetwork
{

namespace
{
constexpr std::uint32_t kVersionSize = 4;
constexpr std::uint32_t kLegacySignatureSize = 128;
constexpr std::uint32_t kLegacyCiphertextSize = 256;
}  // namespace

CSignedAndCryptedSessionKey::CSignedAndCryptedSessionKey(int version) : m_version(version) {}

CSignedAndCryptedSessionKey::~CSignedAndCryptedSessionKey() = default;

bool CSignedAndCryptedSessionKey::WriteSignedBlock(std::uint8_t* block, std::uint32_t sender,
                                                   std::uint32_t receiver,
                                                   const klhelper::CAESEncryption& encryption)
{
    klhelper::WriteLE32(block, sender);
    klhelper::WriteLE32(block + 4, receiver);
    std::uint32_t length = kKeyAndIVSize;
    return encryption.GetEncryptionKey(block + kKeyOffset, length) && length == kKeyAndIVSize;
}

void CSignedAndCryptedSessionKey::CheckIDsAndInstall(const std::uint8_t* block,
                                                     std::uint32_t expectedSender,
                                                     std::uint32_t expectedReceiver,
                                                     const std::function<bool()>& verifySignature)
{
    if (klhelper::ReadLE32(block) != expectedSender)
    {
        m_state = StateWrongSender;
        return;
    }
    if (klhelper::ReadLE32(block + 4) != expectedReceiver)
    {
        m_state = StateWrongReceiver;
        return;
    }
    if (!verifySignature())
    {
        m_state = StateSignatureFailed;
        return;
    }
    auto key = std::make_shared<klhelper::CAESEncryption>();
    if (!key->SetEncryptionKey(block + kKeyOffset, kKeyAndIVSize))
    {
        m_state = StateBadData;
        return;
    }
    m_key = std::move(key);
    m_state = StateOk;
}

bool CSignedAndCryptedSessionKey::HasLength(std::uint32_t length, const wchar_t* className)
{
    if (m_data.Length() == length)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"%1%::DecryptAndCheck(): wrong datalen=%2%") % className %
                      m_data.Length(),
                  klhelper::LogLevelError);
    m_state = StateBadData;
    return false;
}

void CSignedAndCryptedSessionKey::SetVersionedData(const std::uint8_t* body, std::uint32_t length)
{
    m_data = klhelper::ByteArrayTuple::Allocate(kVersionSize + length);
    klhelper::WriteLE32(m_data.Data(), static_cast<std::uint32_t>(m_version));
    std::memcpy(m_data.Data() + kVersionSize, body, length);
}

// --- Version 1.

CSignedAndCryptedSessionKeyV1::CSignedAndCryptedSessionKeyV1() : CSignedAndCryptedSessionKey(1) {}

CSignedAndCryptedSessionKeyV1::~CSignedAndCryptedSessionKeyV1() = default;

int CSignedAndCryptedSessionKeyV1::CreateSignedData(std::uint8_t* plaintext, std::uint32_t sender,
                                                    std::uint32_t receiver,
                                                    const klhelper::CAESEncryption& encryption)
{
    if (!WriteSignedBlock(plaintext, sender, receiver, encryption))
    {
        return StateBadData;
    }
    std::uint32_t signatureLength = kLegacySignatureSize;
    if (!klhelper::CEncryption::CreateSignature(plaintext, kSignedBlockSize,
                                                plaintext + kSignedBlockSize, signatureLength) ||
        signatureLength != kLegacySignatureSize)
    {
        klhelper::Log(L"CSignedAndCryptedSessionKeyV1::CreateSignedData: CreateSignature failed",
                      klhelper::LogLevelError);
        return StateSignatureFailed;
    }
    return StateOk;
}

std::shared_ptr<CSignedAndCryptedSessionKeyV1> CSignedAndCryptedSessionKeyV1::Create(
    const klhelper::CAESEncryption& encryption, std::uint32_t sender, std::uint32_t receiver)
{
    auto container = std::make_shared<CSignedAndCryptedSessionKeyV1>();
    std::array<std::uint8_t, kLegacyCiphertextSize> buffer{};
    container->m_state = CreateSignedData(buffer.data(), sender, receiver, encryption);
    if (container->m_state != StateOk)
    {
        return container;
    }
    std::uint32_t length = kPlaintextSize;
    if (!encryption.RSAEncrypt(buffer.data(), length, kLegacyCiphertextSize) ||
        length != kLegacyCiphertextSize)
    {
        container->m_state = StateCryptFailed;
        return container;
    }
    container->SetVersionedData(buffer.data(), length);
    container->m_state = StateOk;
    return container;
}

void CSignedAndCryptedSessionKeyV1::DecryptAndCheck(CSignedAndCryptedSessionKey& container,
                                                    const klhelper::CAESEncryption& encryption,
                                                    std::uint32_t expectedSender,
                                                    std::uint32_t expectedReceiver)
{
    const klhelper::ByteArrayTuple& data = container.m_data;
    if (!container.HasLength(kDataSize, L"CSignedAndCryptedSessionKeyV1"))
    {
        return;
    }
    std::array<std::uint8_t, kLegacyCiphertextSize> buffer{};
    std::memcpy(buffer.data(), data.Data() + kVersionSize, kLegacyCiphertextSize);
    std::uint32_t length = kLegacyCiphertextSize;
    if (!klhelper::CEncryption::RSADecrypt(buffer.data(), length))
    {
        container.m_state = StateCryptFailed;
        return;
    }
    if (length != kPlaintextSize)
    {
        container.m_state = StateBadData;
        return;
    }
    container.CheckIDsAndInstall(
        buffer.data(), expectedSender, expectedReceiver,
        [&]
        {
            if (encryption.VerifySignature(buffer.data(), kSignedBlockSize,
                                           buffer.data() + kSignedBlockSize, kLegacySignatureSize))
            {
                return true;
            }
            klhelper::Log(L"CSignedAndCryptedSessionKeyV1::DecryptAndCheck: VerifySignature failed",
                          klhelper::LogLevelError);
            return false;
        });
}

// --- Version 2.

CSignedAndCryptedSessionKeyV2::CSignedAndCryptedSessionKeyV2() : CSignedAndCryptedSessionKey(2) {}

CSignedAndCryptedSessionKeyV2::~CSignedAndCryptedSessionKeyV2() = default;

std::shared_ptr<CSignedAndCryptedSessionKeyV2> CSignedAndCryptedSessionKeyV2::Create(
    const klhelper::CAESEncryption& encryption, std::uint32_t sender, std::uint32_t receiver,
    klhelper::CAESEncryption& interfaceKey)
{
    auto container = std::make_shared<CSignedAndCryptedSessionKeyV2>();
    std::array<std::uint8_t, CSignedAndCryptedSessionKeyV1::kPlaintextSize> buffer{};
    container->m_state = CSignedAndCryptedSessionKeyV1::CreateSignedData(buffer.data(), sender,
                                                                         receiver, encryption);
    if (container->m_state != StateOk)
    {
        return container;
    }
    if (!interfaceKey.Encrypt(buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0))
    {
        container->m_state = StateCryptFailed;
        return container;
    }
    container->SetVersionedData(buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    container->m_state = StateOk;
    return container;
}

// --- Version 3.

CSignedAndCryptedSessionKeyV3::CSignedAndCryptedSessionKeyV3() : CSignedAndCryptedSessionKey(3) {}

CSignedAndCryptedSessionKeyV3::~CSignedAndCryptedSessionKeyV3() = default;

std::shared_ptr<CSignedAndCryptedSessionKeyV3> CSignedAndCryptedSessionKeyV3::Create(
    const klhelper::CAESEncryption& encryption, std::uint32_t sender, std::uint32_t receiver,
    const std::shared_ptr<klencrypt::CryptoKey>& receiverPublicKey,
    const std::shared_ptr<klencrypt::CryptoKey>& ownPrivateKey)
{
    auto container = std::make_shared<CSignedAndCryptedSessionKeyV3>();
    klhelper::ByteArrayTuple plaintext = klhelper::ByteArrayTuple::Allocate(kSignedBlockSize);
    if (!WriteSignedBlock(plaintext.Data(), sender, receiver, encryption))
    {
        container->m_state = StateBadData;
        return container;
    }
    klhelper::ByteArrayTuple signature;
    try
    {
        signature = klencrypt::SignatureRSA_SHA2_512(ownPrivateKey).Sign(plaintext);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"CSignedAndCryptedSessionKeyV3::Create(): Sign()", error);
        container->m_state = StateSignatureFailed;
        return container;
    }
    klhelper::ByteArrayTuple signedBlock =
        klhelper::ByteArrayTuple::Allocate(kSignedBlockSize + signature.Length());
    std::memcpy(signedBlock.Data(), plaintext.Data(), kSignedBlockSize);
    std::memcpy(signedBlock.Data() + kSignedBlockSize, signature.Data(), signature.Length());
    klhelper::ByteArrayTuple ciphertext;
    try
    {
        ciphertext = klencrypt::CipherRSA(receiverPublicKey).Encrypt(signedBlock);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"CSignedAndCryptedSessionKeyV3::Create(): Encrypt()", error);
        container->m_state = StateCryptFailed;
        return container;
    }
    container->SetVersionedData(ciphertext.Data(), ciphertext.Length());
    container->m_state = StateOk;
    return container;
}

void CSignedAndCryptedSessionKeyV3::DecryptAndCheck(
    CSignedAndCryptedSessionKey& container,
    const std::shared_ptr<klencrypt::CryptoKey>& senderPublicKey,
    const std::shared_ptr<klencrypt::CryptoKey>& ownPrivateKey, std::uint32_t expectedSender,
    std::uint32_t expectedReceiver)
{
    const klhelper::ByteArrayTuple& data = container.m_data;
    if (!container.HasLength(kDataSize, L"CSignedAndCryptedSessionKeyV3"))
    {
        return;
    }
    klhelper::ByteArrayTuple plaintext;
    try
    {
        plaintext = klencrypt::CipherRSA(ownPrivateKey)
                        .Decrypt(klhelper::ByteArrayTuple::Copy(data.Data() + kVersionSize,
                                                                data.Length() - kVersionSize));
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"CSignedAndCryptedSessionKeyV3::DecryptAndCheck(): Decrypt()",
                               error);
        container.m_state = StateCryptFailed;
        return;
    }
    if (plaintext.Length() != kPlaintextSize)
    {
        container.m_state = StateBadData;
        return;
    }
    container.CheckIDsAndInstall(
        plaintext.Data(), expectedSender, expectedReceiver,
        [&]
        {
            try
            {
                const bool verified =
                    klencrypt::SignatureRSA_SHA2_512(senderPublicKey)
                        .Verify(klhelper::ByteArrayTuple::Copy(plaintext.Data(), kSignedBlockSize),
                                klhelper::ByteArrayTuple::Copy(plaintext.Data() + kSignedBlockSize,
                                                               kPlaintextSize - kSignedBlockSize));
                if (!verified)
                {
                    klhelper::Log(L"CSignedAndCryptedSessionKeyV3::DecryptAndCheck: Verify failed",
                                  klhelper::LogLevelError);
                }
                return verified;
            }
            catch (const klhelper::CException& error)
            {
                klhelper::LogException(
                    L"CSignedAndCryptedSessionKeyV3::DecryptAndCheck(): Verify()", error);
                return false;
            }
        });
}

// --- Reading.

std::shared_ptr<CSignedAndCryptedSessionKey> SignedAndCryptedSessionKey::FromBinaryData(
    const klhelper::ByteArrayTuple& bytes)
{
    if (bytes.Length() < kVersionSize)
    {
        return std::shared_ptr<CSignedAndCryptedSessionKey>(new CSignedAndCryptedSessionKey(0));
    }
    const std::uint32_t version = klhelper::ReadLE32(bytes.Data());
    std::shared_ptr<CSignedAndCryptedSessionKey> container;
    switch (version)
    {
        case 1:
            container = std::make_shared<CSignedAndCryptedSessionKeyV1>();
            container->m_state = CSignedAndCryptedSessionKey::StateLoaded;
            break;
        case 3:
            container = std::make_shared<CSignedAndCryptedSessionKeyV3>();
            container->m_state = CSignedAndCryptedSessionKey::StateLoaded;
            break;
        case 2:
            klhelper::Log(L"SignedAndCryptedSessionKey::FromBinaryData(): unexpected version 2",
                          klhelper::LogLevelError);
            container = std::make_shared<CSignedAndCryptedSessionKeyV2>();
            container->m_state = CSignedAndCryptedSessionKey::StateBadData;
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"SignedAndCryptedSessionKey::FromBinaryData(): "
                                              L"unknown version %1%") %
                              version,
                          klhelper::LogLevelError);
            container.reset(new CSignedAndCryptedSessionKey(0));
            container->m_state = CSignedAndCryptedSessionKey::StateUnknownVersion;
            break;
    }
    container->m_data = bytes;
    return container;
}

}  // namespace klnetwork
