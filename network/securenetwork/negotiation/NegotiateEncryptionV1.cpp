#include "network/securenetwork/negotiation/NegotiateEncryptionV1.h"

#include <algorithm>
#include <cstring>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{

namespace
{
constexpr std::uint32_t kModeOffset = 0;
constexpr std::uint32_t kBitLengthOffset = 4;
constexpr std::uint32_t kEncryptedLengthOffset = 8;
constexpr std::uint32_t kEncryptionMode = 1;
constexpr std::uint32_t kKeyBits = 256;
constexpr std::uint32_t kMinimumEncryptedLength = 128;
constexpr std::uint32_t kTestTextLength = 5;  // the check text and its zero byte
}  // namespace

std::shared_ptr<NegotiateEncryptionV1> NegotiateEncryptionV1::Create(
    NegotiationCompletion completion, KLSessionInformation& session, int mode,
    std::shared_ptr<SecureNetworkContext> context)
{
    return std::shared_ptr<NegotiateEncryptionV1>(
        new NegotiateEncryptionV1(std::move(completion), session, mode, std::move(context)));
}

NegotiateEncryptionV1::NegotiateEncryptionV1(NegotiationCompletion completion,
                                             KLSessionInformation& session, int mode,
                                             std::shared_ptr<SecureNetworkContext> context)
    : NegotiateEncryptionBase(std::move(completion), session, mode, std::move(context))
{
}

NegotiateEncryptionV1::~NegotiateEncryptionV1() = default;

std::uint32_t NegotiateEncryptionV1::ReadField(std::uint32_t offset) const
{
    return klhelper::ReadLE32(m_request.data() + offset);
}

void NegotiateEncryptionV1::WriteField(std::uint32_t offset, std::uint32_t value)
{
    klhelper::WriteLE32(m_request.data() + offset, value);
}

void NegotiateEncryptionV1::Start()
{
    RequestEncryption();
}

bool NegotiateEncryptionV1::ReceivedEncryptCommand(const klhelper::CCommand& command)
{
    if (command.GetCommandType() == klhelper::CMD_REQUESTENCRYPTION)
    {
        CmdRequestEncryptionV1(command);
        return true;
    }
    return NegotiateEncryptionBase::ReceivedEncryptCommand(command);
}

void NegotiateEncryptionV1::CmdConfirmEncryption()
{
    // Only an awaited confirmation establishes the encryption; the base
    // completes with false for any other.
    const bool awaited = m_session.encryptionStatus == kStatusAwaitingConfirmation;
    NegotiateEncryptionBase::CmdConfirmEncryption();
    if (awaited)
    {
        m_session.encryptionStatus = kStatusEstablished;
        Complete(true);
    }
}

std::function<void(const MasterKeyResponse&)> NegotiateEncryptionV1::OnStrand(
    std::function<void(NegotiateEncryptionV1&, const MasterKeyResponse&)> handler,
    bool dropWhenEnding)
{
    std::weak_ptr<NegotiateEncryptionV1> weak = shared_from_this();
    std::shared_ptr<KLSessionInformation> session = m_session.shared_from_this();
    return [weak, session, handler, dropWhenEnding](const MasterKeyResponse& answer)
    {
        const std::shared_ptr<ITransportSession> transport = session->transportSession.lock();
        if (!transport)
        {
            return;
        }
        transport->Post(
            [weak, session, handler, dropWhenEnding, answer]
            {
                const std::shared_ptr<ITransportSession> current = session->transportSession.lock();
                if (dropWhenEnding && (!current || current->IsDefaultCarrierEnding()))
                {
                    return;
                }
                if (const auto self = weak.lock())
                {
                    handler(*self, answer);
                }
            });
    };
}

void NegotiateEncryptionV1::RequestEncryption()
{
    if (!m_session.transportSession.lock())
    {
        Complete(false);
        return;
    }
    auto encryption = std::make_shared<klhelper::CAESEncryption>();
    m_session.sessionEncryption = encryption;
    m_importedKeyLength = encryption->GetKeyLength();
    WriteField(kModeOffset, kEncryptionMode);
    WriteField(kBitLengthOffset, m_importedKeyLength * 8);
    klhelper::Log(
        klhelper::LogFormat(L"Creating %1% Bit AES session key") % (m_importedKeyLength * 8),
        klhelper::LogLevelInfo);
    try
    {
        encryption->CreateNewKeys();
        std::uint32_t length = kReceivingKeyOffset;
        if (!encryption->GetEncryptionKey(Field(kKeyBlockOffset), length))
        {
            klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::RequestEncryption(): "
                                              L"ExportEncryptionKey failed!") %
                              m_session.logNumber,
                          klhelper::LogLevelError);
            Complete(false);
            return;
        }
        length = kKeyBlockCapacity - kReceivingKeyOffset;
        if (!encryption->GetDecryptionKey(Field(kKeyBlockOffset + kReceivingKeyOffset), length))
        {
            klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::RequestEncryption(): "
                                              L"ExportDecryptionKey failed!") %
                              m_session.logNumber,
                          klhelper::LogLevelError);
            Complete(false);
            return;
        }
        std::memset(Field(kTestBlockOffset), 0, 8);
        std::copy(kCheckText.begin(), kCheckText.end(), Field(kTestBlockOffset));
        encryption->Encrypt(Field(kTestBlockOffset), kTestTextLength, 0);

        if (!m_session.partnerPublicKey.Empty())
        {
            encryption->SetPartnerPublicKey(m_session.partnerPublicKey.Data(),
                                            m_session.partnerPublicKey.Length());
            RequestEncryptionHasKey(true);
            return;
        }
        const auto master = m_context->GetNeighbours().master;
        if (!master)
        {
            RequestEncryptionHasKey(false);
            return;
        }
        master->RequestPublicKey(
            m_session.partnerID,
            OnStrand(
                [](NegotiateEncryptionV1& self, const MasterKeyResponse& answer)
                {
                    const auto& keyHolder = self.m_session.sessionEncryption;
                    self.RequestEncryptionHasKey(
                        answer.status == 1 && keyHolder &&
                        keyHolder->SetPartnerPublicKey(answer.key.Data(), answer.key.Length()));
                },
                true));
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::RequestEncryption(): "
                                          L"Caught CryptoPP exception: %2%") %
                          m_session.logNumber % error.what(),
                      klhelper::LogLevelError);
        Complete(false);
    }
}

void NegotiateEncryptionV1::RequestEncryptionHasKey(bool hasKey)
{
    if (!hasKey)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::RequestEncryptionHasKey(): "
                                          L"partners public key not available") %
                          m_session.logNumber,
                      klhelper::LogLevelError);
        // Without the key no request can go out: the session must not stay
        // unencrypted, so the negotiation fails.
        Complete(false);
        return;
    }
    std::uint32_t length = kPlainKeyBlockSize;
    klhelper::Log(L"Encrypting and signing session key with RSA", klhelper::LogLevelInfo);
    const int result = m_session.sessionEncryption
                           ? m_session.sessionEncryption->EncryptAndSign(Field(kKeyBlockOffset),
                                                                         length, kKeyBlockCapacity)
                           : klhelper::CEncryption::EncryptionFailed;
    if (result != klhelper::CEncryption::EncryptedAndSigned)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::RequestEncryptionHasKey(): "
                                          L"RequestEncryption: EncryptAndSign failed!") %
                          m_session.logNumber,
                      klhelper::LogLevelError);
        Complete(false);
        return;
    }
    WriteField(kEncryptedLengthOffset, length);
    SendCCommand(klhelper::CMD_REQUESTENCRYPTION, m_request.data(), kRequestSize);
    klhelper::Log(L"Sending encrypted session key", klhelper::LogLevelInfo);
}

void NegotiateEncryptionV1::CmdRequestEncryptionV1(const klhelper::CCommand& command)
{
    if (m_session.encryptionStatus != kStatusNone)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]:CmdRequestEncryptionV1(): "
                                          L"invalid encryption status %2%") %
                          m_session.logNumber % m_session.encryptionStatus,
                      klhelper::LogLevelError);
        return;
    }
    if (!ParseRequestEncryptionStruct(command))
    {
        SendEncryptionFailed();
    }
}

bool NegotiateEncryptionV1::ParseRequestEncryptionStruct(const klhelper::CCommand& command)
{
    if (!m_session.transportSession.lock())
    {
        return false;
    }
    if (!CopyRequestStruct(command) || !AcceptRequestFields())
    {
        return false;
    }
    if (!m_session.partnerSignatureKey.Empty())
    {
        CmdRequestEncryptionInternal(m_session.partnerSignatureKey);
        return true;
    }
    return RequestPartnerSignatureKey();
}

bool NegotiateEncryptionV1::CopyRequestStruct(const klhelper::CCommand& command)
{
    const std::uint32_t length = command.GetLength();
    if (length < kMinimumRequestSize)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::"
                                          L"ParseRequestEncryptionStruct(): invalid CCommand "
                                          L"length = %2%") %
                          m_session.logNumber % length,
                      klhelper::LogLevelError);
        return false;
    }
    if (length > kRequestSize)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::"
                                          L"ParseRequestEncryptionStruct(): unexpected length "
                                          L"%2%") %
                          m_session.logNumber % length,
                      klhelper::LogLevelWarning);
    }
    m_request.fill(0);
    std::copy(command.GetData(), command.GetData() + std::min(length, kRequestSize),
              m_request.begin());
    return true;
}

bool NegotiateEncryptionV1::AcceptRequestFields()
{
    if (ReadField(kModeOffset) != kEncryptionMode)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::"
                                          L"ParseRequestEncryptionStruct(): unknown encryption "
                                          L"mode %2%") %
                          m_session.logNumber % ReadField(kModeOffset),
                      klhelper::LogLevelError);
        return false;
    }
    if (ReadField(kBitLengthOffset) != kKeyBits)
    {
        klhelper::Log(
            klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::"
                                L"ParseRequestEncryptionStruct(): invalid BitKeylen=%2%") %
                m_session.logNumber % ReadField(kBitLengthOffset),
            klhelper::LogLevelError);
        return false;
    }
    m_importedKeyLength = kKeyAndIVSize;
    klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::"
                                      L"ParseRequestEncryptionStruct(): Received encrypted and "
                                      L"signed AES %2%Bit session key") %
                      m_session.logNumber % kKeyBits,
                  klhelper::LogLevelInfo);
    m_session.sessionEncryption = std::make_shared<klhelper::CAESEncryption>();
    const std::uint32_t encryptedLength = ReadField(kEncryptedLengthOffset);
    if (encryptedLength < kMinimumEncryptedLength || encryptedLength > kKeyBlockCapacity)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::"
                                          L"ParseRequestEncryptionStruct(): invalid "
                                          L"CryptedKeylen=%2%") %
                          m_session.logNumber % encryptedLength,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

// The partner's signature key is not known yet: the master is asked, and
// its answer continues the negotiation on the strand.
bool NegotiateEncryptionV1::RequestPartnerSignatureKey()
{
    const auto master = m_context->GetNeighbours().master;
    if (!master)
    {
        return false;
    }
    master->RequestSignatureKey(m_session.partnerID,
                                OnStrand(
                                    [](NegotiateEncryptionV1& self, const MasterKeyResponse& answer)
                                    {
                                        if (answer.status == 1)
                                        {
                                            self.CmdRequestEncryptionInternal(answer.key);
                                        }
                                        else
                                        {
                                            self.SendEncryptionFailed();
                                        }
                                    },
                                    false));
    return true;
}

void NegotiateEncryptionV1::CmdRequestEncryptionInternal(
    const klhelper::ByteArrayTuple& signatureKey)
{
    bool installed = false;
    try
    {
        installed = InstallReceivedKeys(signatureKey);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV1[%1%]::CmdRequestEncryption: "
                                          L"CryptoPP %2%") %
                          m_session.logNumber % error.what(),
                      klhelper::LogLevelError);
    }
    if (!installed)
    {
        SendEncryptionFailed();
        return;
    }
    klhelper::Log(L"Session key successfully decrypted, signature check ok",
                  klhelper::LogLevelInfo);
    SendCCommand(klhelper::CMD_CONFIRMENCRYPTION, nullptr, 0);
    m_session.encryptionStatus = kStatusEstablished;
    Complete(true);
}

bool NegotiateEncryptionV1::InstallReceivedKeys(const klhelper::ByteArrayTuple& signatureKey)
{
    const auto refuse = [this](const wchar_t* text)
    {
        klhelper::Log(klhelper::LogFormat(text) % m_session.logNumber, klhelper::LogLevelError);
        return false;
    };
    const std::shared_ptr<klhelper::CAESEncryption> encryption = m_session.sessionEncryption;
    if (!encryption ||
        !encryption->SetPartnerSignatureKey(signatureKey.Data(), signatureKey.Length()))
    {
        return refuse(
            L"NegotiateEncryptionV1[%1%]::CmdRequestEncryptionInternal(): "
            L"SetPartnerSignatureKey failed!");
    }
    std::uint32_t length = ReadField(kEncryptedLengthOffset);
    if (encryption->DecryptAndVerifySign(Field(kKeyBlockOffset), length, true) !=
        klhelper::CEncryption::Decrypted)
    {
        return refuse(
            L"NegotiateEncryptionV1[%1%]::CmdRequestEncryptionInternal(): "
            L"DecryptAndVerifySign failed!");
    }
    if (!encryption->SetDecryptionKey(Field(kKeyBlockOffset), kKeyAndIVSize))
    {
        return refuse(
            L"NegotiateEncryptionV1[%1%]::CmdRequestEncryptionInternal(): "
            L"ImportDecryptionKey failed!");
    }
    if (!encryption->Decrypt(Field(kTestBlockOffset), kTestTextLength, 0))
    {
        return refuse(
            L"NegotiateEncryptionV1[%1%]::CmdRequestEncryptionInternal(): Decrypt "
            L"failed!");
    }
    if (!std::equal(kCheckText.begin(), kCheckText.end(), Field(kTestBlockOffset)) ||
        *Field(kTestBlockOffset + kCheckText.size()) != 0)
    {
        return refuse(
            L"NegotiateEncryptionV1[%1%]::CmdRequestEncryptionInternal(): session key "
            L"not successfully decrypted!");
    }
    if (!encryption->SetEncryptionKey(Field(kKeyBlockOffset + kReceivingKeyOffset), kKeyAndIVSize))
    {
        return refuse(
            L"NegotiateEncryptionV1[%1%]::CmdRequestEncryptionInternal(): "
            L"ImportEncryptionKey failed!");
    }
    return true;
}

void NegotiateEncryptionV1::SendEncryptionFailed()
{
    SendCCommand(klhelper::CMD_ENCRYPTIONREQUESTFAILED, nullptr, 0);
    Complete(false);
}

}  // namespace klnetwork
