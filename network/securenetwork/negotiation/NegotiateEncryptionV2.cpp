#include "network/securenetwork/negotiation/NegotiateEncryptionV2.h"

#include <algorithm>
#include <array>

#include <cryptopp/rsa.h>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/StatusTextNotice.h"
#include "crypto/certificates/Certificate.h"
#include "crypto/keys/CryptoKeyRSA.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "network/securenetwork/neighbours/SessionInformation.h"

namespace klnetwork
{

namespace
{
namespace cmd = klhelper::SecureNetworkCommands;

constexpr std::uint32_t kKeyBlockSize = 48;

// The bit length of the RSA key in the certificate record, 0 without one.
unsigned RsaKeyBits(const klhelper::ByteArrayTuple& certificateBytes)
{
    try
    {
        const klencrypt::Certificate certificate(certificateBytes);
        if (!certificate.IsValid())
        {
            return 0;
        }
        const auto rsa =
            std::dynamic_pointer_cast<klencrypt::CryptoKeyRSA>(certificate.GetPublicKey().first);
        return rsa ? static_cast<unsigned>(rsa->GetPublicKey()->GetModulus().ByteCount()) * 8 : 0;
    }
    catch (const std::exception&)
    {
        return 0;
    }
}
}  // namespace

// The negotiation's secure-network facade: the binding of the context,
// with the sends to the partner handed to the negotiation while it lives.
class NegotiateEncryptionV2::SessionChannel : public SecureNetwork
{
public:
    SessionChannel(std::shared_ptr<SecureNetworkContext> context,
                   std::weak_ptr<NegotiateEncryptionV2> negotiation, std::uint32_t partnerID)
        : SecureNetwork(std::move(context)),
          m_negotiation(std::move(negotiation)),
          m_partnerID(partnerID)
    {
    }

    void SendBCommand(std::uint32_t destination, const klhelper::BCommand& command,
                      Completion completion, bool sendAsMachine) override
    {
        if (destination != m_partnerID)
        {
            SecureNetwork::SendBCommand(destination, command, std::move(completion), sendAsMachine);
            return;
        }
        if (const auto negotiation = m_negotiation.lock())
        {
            negotiation->SendBCommand(destination, command, std::move(completion), sendAsMachine);
        }
    }

private:
    const std::weak_ptr<NegotiateEncryptionV2> m_negotiation;
    const std::uint32_t m_partnerID;
};

std::shared_ptr<NegotiateEncryptionV2> NegotiateEncryptionV2::Create(
    NegotiationCompletion completion, KLSessionInformation& session, int mode,
    std::shared_ptr<SecureNetworkContext> context)
{
    std::shared_ptr<NegotiateEncryptionV2> negotiation(
        new NegotiateEncryptionV2(std::move(completion), session, mode, context));
    std::weak_ptr<NegotiateEncryptionV2> weak = negotiation;
    negotiation->m_network =
        std::make_shared<SessionChannel>(std::move(context), weak, session.partnerID);
    // Held weakly, as the facade holds the negotiation: the owner keeps it
    // until its completion. The handshake's end may come after the session
    // itself ended (the program quitting mid-handshake): the negotiation,
    // which only refers to the session, then leaves it alone; while it
    // checks, it holds the session, which closing may otherwise release.
    const bool sessionShared = !session.weak_from_this().expired();
    std::weak_ptr<KLSessionInformation> sessionLife = session.weak_from_this();
    negotiation->m_connection->AddPendingCallback(
        [weak, sessionShared, sessionLife]
        {
            const auto self = weak.lock();
            const auto sessionHeld = sessionLife.lock();
            if (self && (sessionHeld || !sessionShared))
            {
                self->CheckState();
            }
        });
    return negotiation;
}

NegotiateEncryptionV2::NegotiateEncryptionV2(NegotiationCompletion completion,
                                             KLSessionInformation& session, int mode,
                                             std::shared_ptr<SecureNetworkContext> context)
    : NegotiateEncryptionBase(std::move(completion), session, mode, context),
      m_connection(std::make_shared<klencrypt::SecureNetworkConnection>(
          session.partnerID, kConnectionNumber, mode == kModeResponder))
{
}

NegotiateEncryptionV2::~NegotiateEncryptionV2() = default;

void NegotiateEncryptionV2::Start()
{
    m_connection->Connect(m_network);
}

void NegotiateEncryptionV2::SendBCommand(std::uint32_t destination,
                                         const klhelper::BCommand& command,
                                         SecureNetwork::Completion completion, bool sendAsMachine)
{
    if (destination != m_session.partnerID)
    {
        m_network->SendBCommand(destination, command, std::move(completion), sendAsMachine);
        return;
    }
    m_pendingReply = std::move(completion);
    const klhelper::ByteArrayTuple payload = command.Serialize();
    SendCCommand(klhelper::CMD_REQUESTENCRYPTION2, payload.Data(), payload.Length());
    LogHandshakeCommand(command, true);
}

bool NegotiateEncryptionV2::ReceivedEncryptCommand(const klhelper::CCommand& command)
{
    if (command.GetCommandType() == klhelper::CMD_REQUESTENCRYPTION2)
    {
        CmdRequestEncryptionV2(command);
        return true;
    }
    return NegotiateEncryptionBase::ReceivedEncryptCommand(command);
}

void NegotiateEncryptionV2::CmdRequestEncryptionV2(const klhelper::CCommand& command)
{
    klhelper::BCommand message;
    const auto length = static_cast<std::int32_t>(command.GetLength());
    if (message.Parse(command.GetData(), length) != length)
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV2[%1%]::CmdRequestEncryptionV2(): "
                                          L"Deserialize failed!") %
                          m_session.logNumber,
                      klhelper::LogLevelError);
        return;
    }
    LogHandshakeCommand(message, false);
    if (!m_pendingReply)
    {
        std::weak_ptr<NegotiateEncryptionV2> weak = shared_from_this();
        auto ack = klhelper::CRCmdAck::Create(
            [weak](klhelper::CRCmdAck::TContent& content)
            {
                if (const auto self = weak.lock())
                {
                    self->SendReply(content);
                }
            });
        m_connection->HandleBCommand(message, m_network, ack);
        return;
    }
    // CCommand 114 carries no acknowledgement result: every answer counts as
    // a success.
    SecureNetwork::Completion reply = std::move(m_pendingReply);
    m_pendingReply = nullptr;
    reply(boost::system::error_code(), message);
}

void NegotiateEncryptionV2::SendReply(klhelper::CRCmdAck::TContent& content)
{
    SendCCommand(klhelper::CMD_REQUESTENCRYPTION2, content.payload.Data(),
                 content.payload.Length());
    LogHandshakeCommand(klhelper::BCommand::FromBuffer(content.payload), true);
}

void NegotiateEncryptionV2::LogHandshakeCommand(const klhelper::BCommand& command, bool sent)
{
    if (command.GetParamUChar(klhelper::BCommand::kParamCommandClass) !=
        std::make_pair(1u, cmd::kCommandClass))
    {
        return;
    }
    const wchar_t* direction = sent ? L"sent" : L"received";
    switch (command.GetCommandType())
    {
        case cmd::ClientHello:
        {
            const unsigned bits = RsaKeyBits(command.GetParam(cmd::clienthello::kParamCertificate));
            if (bits == 0)
            {
                return;
            }
            klhelper::Log(
                sent ? klhelper::LogFormat(L"Negotiating session encryption: client hello sent to "
                                           L"%1%, RSA key length = %2%") %
                           command.GetParamUInt(cmd::clienthello::kParamTarget).second % bits
                     : klhelper::LogFormat(L"Negotiating session encryption: client hello "
                                           L"received from %1%, RSA key length = %2%") %
                           command.GetParamUInt(cmd::clienthello::kParamOwnId).second % bits,
                klhelper::LogLevelInfo);
            return;
        }
        case cmd::ServerHelloOuter:
            klhelper::Log(klhelper::LogFormat(L"Negotiating session encryption: server hello %1%") %
                              direction,
                          klhelper::LogLevelInfo);
            return;
        case cmd::ClientHandshakeOuter:
            klhelper::Log(klhelper::LogFormat(L"Negotiating session encryption: client handshake "
                                              L"%1%") %
                              direction,
                          klhelper::LogLevelInfo);
            return;
        case cmd::ServerHandshakeOuter:
            klhelper::Log(klhelper::LogFormat(L"Negotiating session encryption: server handshake "
                                              L"%1%, encryption established with AES key length "
                                              L"256") %
                              direction,
                          klhelper::LogLevelInfo);
            return;
        default:
            return;
    }
}

void NegotiateEncryptionV2::CheckState()
{
    const bool connected =
        m_connection->GetState() == klencrypt::SecureNetworkConnection::STATE_CONNECTED;
    if (connected)
    {
        InstallSessionKeys();
    }
    else
    {
        klhelper::Log(klhelper::LogFormat(L"NegotiateEncryptionV2[%1%]::CheckState() "
                                          L"STATE_NOTCONNECTED") %
                          m_session.logNumber,
                      klhelper::LogLevelError);
        if (m_session.sessionControl)
        {
            m_session.sessionControl->CloseSession(ISessionControl::kReasonEncryptionFailed);
        }
        PostStatusText(L"IDS_STATUS_MSG_NOROUTE_Unknown", klhelper::statustext::kKindError);
    }
    Complete(connected);
}

void NegotiateEncryptionV2::InstallSessionKeys()
{
    const klhelper::ByteArrayTuple material = m_connection->GetKeyMaterial();
    const std::uint32_t half = material.Length() / 2;
    std::array<std::uint8_t, kKeyBlockSize> first{};
    std::array<std::uint8_t, kKeyBlockSize> second{};
    const std::uint32_t copied = std::min(half, kKeyBlockSize);
    std::copy(material.Data(), material.Data() + copied, first.begin());
    std::copy(material.Data() + half, material.Data() + half + copied, second.begin());

    auto encryption = std::make_shared<klhelper::CAESEncryption>();
    m_session.sessionEncryption = encryption;
    m_session.encryptionStatus = kStatusEstablished;
    if (m_mode == kModeInitiator)
    {
        encryption->SetEncryptionKey(first.data(), kKeyBlockSize);
        encryption->SetDecryptionKey(second.data(), kKeyBlockSize);
        return;
    }
    encryption->SetEncryptionKey(second.data(), kKeyBlockSize);
    encryption->SetDecryptionKey(first.data(), kKeyBlockSize);
    SendCCommand(klhelper::CMD_CONFIRMENCRYPTION, nullptr, 0);
}

}  // namespace klnetwork
