// The cryptographic steps of a secure connection's handshake: signatures and
// their field lists, the peer certificate, the encrypted pairs and the
// session-key envelopes, and the key material. Every function here runs with
// the connection's mutex held.
#include <algorithm>
#include <limits>

#include "core/logging/Logging.h"
#include "crypto/certificates/CertificateMachine.h"
#include "crypto/certificates/CertificateValidatorMachine.h"
#include "crypto/certificates/CertificateValidityResult.h"
#include "crypto/certificates/CertificateVerifier.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/ciphers/Cipher.h"
#include "crypto/ciphers/CipherRSA.h"
#include "crypto/ciphers/UnfilledBuffer.h"
#include "crypto/errors/CryptoReason.h"
#include "crypto/hashes/CryptoHash.h"
#include "crypto/hashes/SignatureRSA_SHA2_512.h"
#include "crypto/keys/CryptoKey.h"
#include "network/securenetwork/channel/AlgorithmChoice.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/HashFactory.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectData.h"

namespace klencrypt
{

bool SecureNetworkConnection::CheckPeerHello(const klhelper::BCommand& hello,
                                             const Certificate& caCertificate,
                                             const boost::posix_time::ptime& now,
                                             std::uint32_t claimedID, const HelloCheck& check)
{
    // Both hellos keep the certificate and its revocation result in the same
    // fields.
    static_assert(klhelper::SecureNetworkCommands::clienthello::kParamCertificate ==
                  klhelper::SecureNetworkCommands::serverhello::kParamCertificate);
    static_assert(klhelper::SecureNetworkCommands::clienthello::kParamValidity ==
                  klhelper::SecureNetworkCommands::serverhello::kParamValidity);
    const CertificateMachine certificate(
        hello.GetParam(klhelper::SecureNetworkCommands::clienthello::kParamCertificate));
    if (!VerifyPeerCertificate(certificate, caCertificate))
    {
        klhelper::Log(klhelper::LogFormat(check.certificateRefused) % Describe() %
                          certificate.ToString() % caCertificate.ToString(),
                      klhelper::LogLevelError);
        return false;
    }
    if (!CertificateValidityResult(
             hello.GetParam(klhelper::SecureNetworkCommands::clienthello::kParamValidity))
             .Check(certificate, caCertificate, now))
    {
        klhelper::Log(klhelper::LogFormat(check.resultRefused) % Describe(),
                      klhelper::LogLevelError);
        return false;
    }
    SetReachableFromCertificate(certificate);
    const auto signedFields =
        CheckSignature(hello, check.fieldList, check.signature, check.required);
    if (!signedFields)
    {
        klhelper::Log(klhelper::LogFormat(check.signatureRefused) % Describe(),
                      klhelper::LogLevelError);
        return false;
    }
    UpdateReachableIDs(hello, check.idList, *signedFields);
    if (!IsReachable(claimedID))
    {
        klhelper::Log(klhelper::LogFormat(check.senderRefused) % Describe() % claimedID,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> SecureNetworkConnection::CheckSignature(
    const klhelper::BCommand& command, std::uint8_t fieldListParameter,
    std::uint8_t signatureParameter, const std::vector<std::uint8_t>& required)
{
    if (!m_connectData)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::CheckSignature: %1% failed , "
                                          L"connectData not Set! ") %
                          Describe(),
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    try
    {
        const auto publicKey = m_connectData->peerCertificate.GetPublicKey().first;
        const bool verified = SignatureRSA_SHA2_512(publicKey).Verify(
            GetSignableBytes(command, fieldListParameter), command.GetParam(signatureParameter));
        if (!verified)
        {
            klhelper::Log(
                L"SecureNetworkConnection::CheckSignature: invalid signature on client "
                L"hello",
                klhelper::LogLevelError);
            return std::nullopt;
        }
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(
            L"SecureNetworkConnection::CheckSignature: Error parsing incoming "
            L"command",
            error);
        return std::nullopt;
    }

    const klhelper::ByteArrayTuple listBytes = command.GetParam(fieldListParameter);
    std::vector<std::uint8_t> fields(listBytes.Data(), listBytes.Data() + listBytes.Length());
    std::sort(fields.begin(), fields.end());
    std::vector<std::uint8_t> sortedRequired = required;
    std::sort(sortedRequired.begin(), sortedRequired.end());
    std::vector<std::uint8_t> missing;
    std::set_difference(sortedRequired.begin(), sortedRequired.end(), fields.begin(), fields.end(),
                        std::back_inserter(missing));
    if (!missing.empty())
    {
        std::wstring list;
        for (const std::uint8_t field : missing)
        {
            list += std::to_wstring(field) + L", ";
        }
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::CheckSignature from %1% had "
                                          L"required fields not signed: %2%") %
                          m_remoteID % list,
                      klhelper::LogLevelError);
        return std::nullopt;
    }
    std::vector<std::uint8_t> optional;
    std::set_difference(fields.begin(), fields.end(), sortedRequired.begin(), sortedRequired.end(),
                        std::back_inserter(optional));
    return optional;
}

void SecureNetworkConnection::UpdateReachableIDs(const klhelper::BCommand& command,
                                                 std::uint8_t idListParameter,
                                                 const std::vector<std::uint8_t>& signedFields)
{
    if (!std::binary_search(signedFields.begin(), signedFields.end(), idListParameter))
    {
        return;  // an unsigned list does not count: the certificate's IDs stay
    }
    std::vector<std::uint32_t> requested = ReadUInt32List(command.GetParam(idListParameter));
    std::sort(requested.begin(), requested.end());
    std::vector<std::uint32_t> kept;
    for (const std::uint32_t id : requested)
    {
        if (IsReachable(id))
        {
            kept.push_back(id);
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::UpdateReachableIDs: "
                                              L"Dropping requested reachable %1% as it is not in "
                                              L"the Certificate %2%") %
                              id % Describe(),
                          klhelper::LogLevelWarning);
        }
    }
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    m_reachableIDs = std::move(kept);
}

bool SecureNetworkConnection::VerifyPeerCertificate(const CertificateMachine& certificate,
                                                    const Certificate& caCertificate) const
{
    if (!certificate.IsValid() || !caCertificate.IsValid())
    {
        return false;
    }
    const auto validator = std::make_shared<CertificateValidatorMachine>(
        certificate.GetQuorlixID().first, certificate.GetProviderIDs().first);
    return CertificateVerifier().Verify(certificate, caCertificate, validator);
}

void SecureNetworkConnection::SetReachableFromCertificate(const CertificateMachine& certificate)
{
    m_connectData->peerCertificate = certificate;
    m_remoteID = certificate.GetQuorlixID().first;
    std::vector<std::uint32_t> ids = certificate.GetProviderIDs().first;
    ids.push_back(m_remoteID);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    m_reachableIDs = std::move(ids);
}

void SecureNetworkConnection::Sign(klhelper::BCommand& command, std::uint8_t fieldListParameter,
                                   std::uint8_t signatureParameter) const
{
    const klhelper::ByteArrayTuple signature =
        SignatureRSA_SHA2_512(m_connectData->privateKey)
            .Sign(GetSignableBytes(command, fieldListParameter));
    command.AddParam(signatureParameter, signature);
}

void SecureNetworkConnection::DeriveSessionKey(const klhelper::ByteArrayTuple& clientRandom,
                                               const klhelper::ByteArrayTuple& serverRandom,
                                               const klhelper::ByteArrayTuple& clientSecret)
{
    const std::shared_ptr<CryptoHash> hash = m_connectData->hashFactory->CreateHash();
    hash->Update(clientRandom);
    hash->Update(serverRandom);
    hash->Update(clientSecret);
    m_keyMaterial = hash->GetDigest();
    m_sessionKey = m_cipherFactory->CreateKeyFromRandomData(m_keyMaterial);
    m_sessionCipher = m_cipherFactory->CreateCipher(m_sessionKey);
}

std::pair<klhelper::ByteArrayTuple, klhelper::ByteArrayTuple>
SecureNetworkConnection::AsymetricEncrypt(const klhelper::BCommand& command) const
{
    if (!m_connectData)
    {
        klhelper::Log(
            klhelper::LogFormat(L"SecureNetworkConnection::AsymetricEncrypt: %1% failed , "
                                L"connectData not Set! ") %
                Describe(),
            klhelper::LogLevelError);
        return {};
    }
    const std::shared_ptr<CryptoKey> key = m_cipherFactory->CreateRandomKey();
    const klhelper::ByteArrayTuple payload =
        m_cipherFactory->CreateCipher(key)->Encrypt(command.Serialize());
    const klhelper::ByteArrayTuple keyPart =
        CipherRSA(m_connectData->peerCertificate.GetPublicKey().first)
            .Encrypt(key->ExportFullKey());
    return {payload, keyPart};
}

klhelper::BCommand SecureNetworkConnection::AsymetricDecrypt(
    const klhelper::ByteArrayTuple& payload, const klhelper::ByteArrayTuple& key) const
{
    if (!m_connectData)
    {
        klhelper::Log(
            klhelper::LogFormat(L"SecureNetworkConnection::AsymetricDecrypt: %1% failed , "
                                L"connectData not Set! ") %
                Describe(),
            klhelper::LogLevelError);
        return klhelper::BCommand();
    }
    try
    {
        const klhelper::ByteArrayTuple exportedKey =
            CipherRSA(m_connectData->privateKey).Decrypt(key);
        const std::shared_ptr<CryptoKey> symmetricKey = m_cipherFactory->CreateKey(exportedKey);
        klhelper::BCommand command;
        command.Deserialize(m_cipherFactory->CreateCipher(symmetricKey)->Decrypt(payload));
        return command;
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(klhelper::LogFormat(L"SecureNetworkConnection::AsymetricDecrypt: "
                                                   L"failed %1% ") %
                                   Describe(),
                               error);
        return klhelper::BCommand();
    }
}

const Cipher& SecureNetworkConnection::SessionCipher() const
{
    if (!m_sessionCipher)
    {
        throw CryptoException("SecureNetworkConnection: no session key", CryptoReasonWrongKind);
    }
    return *m_sessionCipher;
}

klhelper::ByteArrayTuple SecureNetworkConnection::SymetricEncrypt(
    const klhelper::BCommand& command) const
{
    return Seal(command.GetSerializedSize64(),
                [&command](std::uint8_t* out) { command.SerializeTo(out); });
}

klhelper::ByteArrayTuple SecureNetworkConnection::Seal(std::uint64_t length,
                                                       const PlaintextWriter& write) const
{
    const std::uint32_t sealedLength = SealedLength(length);
    if (sealedLength == 0)
    {
        klhelper::ByteArrayTuple plaintext = UnfilledBuffer(MessageLength(length));
        write(plaintext.Data());
        return SessionCipher().Encrypt(plaintext);
    }
    klhelper::ByteArrayTuple sealed = UnfilledBuffer(sealedLength);
    SealTo(static_cast<std::uint32_t>(length), write, sealed.Data());
    return sealed;
}

std::uint32_t SecureNetworkConnection::SealedLength(std::uint64_t length) const
{
    return length > std::numeric_limits<std::uint32_t>::max()
               ? 0
               : SessionCipher().GetSealedLength(static_cast<std::uint32_t>(length));
}

void SecureNetworkConnection::SealTo(std::uint32_t length, const PlaintextWriter& write,
                                     std::uint8_t* room) const
{
    const Cipher& cipher = SessionCipher();
    std::uint8_t* plaintext = room + cipher.GetSealedPrefix();
    write(plaintext);
    cipher.EncryptTo(plaintext, length, room);
}

std::uint32_t SecureNetworkConnection::MessageLength(std::uint64_t length)
{
    if (length > std::numeric_limits<std::uint32_t>::max())
    {
        throw klhelper::CException("SecureNetworkConnection: message too large");
    }
    return static_cast<std::uint32_t>(length);
}

klhelper::BCommand SecureNetworkConnection::SymetricDecrypt(
    const klhelper::ByteArrayTuple& bytes) const
{
    try
    {
        klhelper::BCommand command;
        command.Deserialize(SessionCipher().Decrypt(bytes));
        return command;
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(klhelper::LogFormat(L"SecureNetworkConnection::SymetricDecrypt: "
                                                   L"failed %1%") %
                                   Describe(),
                               error);
        return klhelper::BCommand();
    }
}

}  // namespace klencrypt
