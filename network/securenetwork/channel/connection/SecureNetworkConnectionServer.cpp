// The server side of a secure connection's handshake: the client hello and
// its answer, the client handshake and its answer, and the time-out between
// them.
#include "core/logging/Logging.h"
#include "core/wire/BCommandValues.h"
#include "crypto/certificates/CertificateValidityResult.h"
#include "crypto/certificates/SignableBytes.h"
#include "crypto/errors/CryptoExceptions.h"
#include "crypto/hashes/CryptoHash.h"
#include "crypto/random/RandomBytes.h"
#include "network/securenetwork/channel/AlgorithmChoice.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/HashFactory.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectData.h"

namespace klencrypt
{

namespace cmd = klhelper::SecureNetworkCommands;
using klhelper::BCommand;
using klhelper::ByteArrayTuple;

namespace
{

bool RefuseClientHello(const klhelper::LogFormat& line)
{
    klhelper::Log(line, klhelper::LogLevelError);
    return false;
}

}  // namespace

void SecureNetworkConnection::Handle_ClientHello(const BCommand& hello, const NetworkPtr& network,
                                                 const AckPtr& ack)
{
    auto self = shared_from_this();
    network->CallbackWithCertificateData(
        [self, hello, network, ack](const CertificateData& data,
                                    const ByteArrayTuple& revocationResult, const Certificate&)
        { self->OnHelloCertificateData(hello, network, ack, data, revocationResult); });
}

void SecureNetworkConnection::OnHelloCertificateData(const BCommand& hello,
                                                     const NetworkPtr& network, const AckPtr& ack,
                                                     const CertificateData& data,
                                                     const ByteArrayTuple& revocationResult)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_connectData)
        {
            m_connectData->ownCertificate = data.certificate;
            m_connectData->privateKey = data.privateKey;
        }
    }
    auto self = shared_from_this();
    network->GetCurrentTime(
        [self, hello, network, ack, revocationResult](const boost::posix_time::ptime& now)
        { self->Handle_ClientHelloInternal(hello, network, ack, now, revocationResult); });
}

void SecureNetworkConnection::Handle_ClientHelloInternal(const BCommand& hello,
                                                         const NetworkPtr& network,
                                                         const AckPtr& ack,
                                                         const boost::posix_time::ptime& now,
                                                         const ByteArrayTuple& revocationResult)
{
    if (!ack)
    {
        klhelper::Log(L"SecureNetworkConnection::Handle_ClientHello: No Ackptr",
                      klhelper::LogLevelError);
        Fail(hello, network);
        return;
    }
    BCommand answer;
    HelloOutcome outcome = HelloOutcome::Refused;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try
        {
            outcome = ProcessClientHello(hello, network, now, revocationResult, answer);
        }
        catch (const klhelper::CException& error)
        {
            klhelper::LogException(L"SecureNetworkConnection::Handle_ClientHello: failed", error);
            outcome = HelloOutcome::Refused;
        }
    }
    switch (outcome)
    {
        case HelloOutcome::Refused:
            Fail(hello, network);
            return;
        case HelloOutcome::ClosedWithoutAnswer:
            NotifyUpdate();
            RunPendingCallbacks();
            return;
        case HelloOutcome::Answered:
            break;
    }
    // Armed outside the mutex: after Shutdown the function runs at once, and
    // it takes the mutex itself.
    auto self = shared_from_this();
    network->RunAfter(kHandshakeTimeoutSeconds, [self] { self->CheckForConnectionTimeout(); });
    ack->Complete(answer.Serialize(), 1);
}

SecureNetworkConnection::HelloOutcome SecureNetworkConnection::ProcessClientHello(
    const BCommand& hello, const NetworkPtr& network, const boost::posix_time::ptime& now,
    const ByteArrayTuple& revocationResult, BCommand& answer)
{
    if (m_state == STATE_CLOSED)
    {
        return HelloOutcome::Refused;
    }
    const Certificate caCertificate = network->GetCACertificate();
    if (!m_connectData)
    {
        RefuseClientHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ClientHello: no connect data"));
        return HelloOutcome::Refused;
    }
    if (revocationResult.Empty() || !caCertificate.IsValid())
    {
        m_state = STATE_CLOSED;
        return HelloOutcome::ClosedWithoutAnswer;
    }
    const HelloCheck check{
        clienthello::kParamFieldList,
        clienthello::kParamSignature,
        clienthello::kParamReachableIds,
        handshake::ClientHelloRequired(),
        L"SecureNetworkConnection::Handle_ClientHelloInternal:  Connection: %1% Certificate could "
        L"not be verified cert: %2% caCert: %3%",
        L"SecureNetworkConnection::Handle_ClientHello: invalid certificate %1%",
        L"SecureNetworkConnection::Handle_ClientHello: SignatureCheck failed %1%",
        L"SecureNetworkConnection::Handle_ClientHello: %1% wrong sender id: %2%"};
    if (!CheckPeerHello(hello, caCertificate, now,
                        hello.GetParamUInt(clienthello::kParamOwnId).second, check))
    {
        return HelloOutcome::Refused;
    }
    std::uint32_t hash = 0;
    std::uint32_t cipher = 0;
    if (!NegotiateClientHello(hello, hash, cipher))
    {
        return HelloOutcome::Refused;
    }
    BCommand serverHello;
    if (!MakeSignedServerHello(network, revocationResult, hash, cipher, serverHello))
    {
        return HelloOutcome::Refused;
    }
    ConnectData& data = *m_connectData;
    const ByteArrayTuple serverHelloSigned =
        GetSignableBytes(serverHello, serverhello::kParamFieldList);
    data.verifyHash->Update(serverHelloSigned);
    data.proofHash->Update(serverHelloSigned);
    const auto pair = AsymetricEncrypt(serverHello);

    answer = handshake::MakeCommand(cmd::ServerHelloOuter);
    klhelper::AddParamUInt32(answer, serverhelloouter::kParamClientId, m_remoteID);
    const auto addressed = hello.GetParamUInt(clienthello::kParamTarget);
    klhelper::AddParamUInt32(answer, serverhelloouter::kParamTarget, addressed.second);
    answer.AddParam(serverhelloouter::kParamPayload, pair.first);
    answer.AddParam(serverhelloouter::kParamKey, pair.second);
    klhelper::AddParamUInt32(answer, serverhelloouter::kParamCipher, cipher);
    klhelper::AddParamUInt32(answer, serverhelloouter::kParamClientConnection, m_remoteConnection);
    klhelper::AddParamUInt32(answer, serverhelloouter::kParamServerConnection, m_connection);
    m_state = STATE_SERVER_HELLO_SENT;
    return HelloOutcome::Answered;
}

bool SecureNetworkConnection::NegotiateClientHello(const BCommand& hello, std::uint32_t& hash,
                                                   std::uint32_t& cipher)
{
    ConnectData& data = *m_connectData;
    data.peerRandom = hello.GetParam(clienthello::kParamRandom);
    const auto clientVersion = hello.GetParamUInt(clienthello::kParamProtocolVersion);
    data.protocolVersion = clientVersion.first == 4 && clientVersion.second != 0 ? 1 : 0;
    hash = ChooseHash(ReadUInt32List(hello.GetParam(clienthello::kParamHashOffers)),
                      OwnHashPreference());
    if (hash == 0)
    {
        return RefuseClientHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ClientHello: No common "
                                L"hash choice found %1%") %
            Describe());
    }
    data.hashFactory = CreateHashFactory(hash);
    cipher = ChooseCipher(ReadUInt32List(hello.GetParam(clienthello::kParamCipherOffers)),
                          OwnCipherPreference());
    if (cipher == 0)
    {
        return RefuseClientHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ClientHello: %1% No "
                                L"common symetric crypto choice found") %
            Describe());
    }
    m_remoteConnection = hello.GetParamUInt(clienthello::kParamConnection).second;
    m_cipherFactory = CreateCipherFactory(cipher);
    data.verifyHash = data.hashFactory->CreateHash();
    data.proofHash = data.hashFactory->CreateHash();
    const ByteArrayTuple helloSigned = GetSignableBytes(hello, clienthello::kParamFieldList);
    data.verifyHash->Update(helloSigned);
    data.proofHash->Update(helloSigned);
    return true;
}

bool SecureNetworkConnection::MakeSignedServerHello(const NetworkPtr& network,
                                                    const ByteArrayTuple& revocationResult,
                                                    std::uint32_t hash, std::uint32_t cipher,
                                                    BCommand& serverHello)
{
    ConnectData& data = *m_connectData;
    data.ownRandom = CreateRandomBytesTuple(handshake::kRandomLength);
    serverHello = handshake::MakeCommand(cmd::ServerHello);
    klhelper::AddParamUInt32(serverHello, serverhello::kParamClientId, m_remoteID);
    klhelper::AddParamUInt32(serverHello, serverhello::kParamSenderId, network->GetSenderID());
    serverHello.AddParam(serverhello::kParamCertificate, data.ownCertificate.Serialize());
    klhelper::AddParamUInt32(serverHello, serverhello::kParamCipher, cipher);
    klhelper::AddParamUInt32(serverHello, serverhello::kParamHash, hash);
    serverHello.AddParam(serverhello::kParamRandom, data.ownRandom);
    klhelper::AddParamUInt32(serverHello, serverhello::kParamProtocolVersion, data.protocolVersion);
    serverHello.AddParam(serverhello::kParamValidity, revocationResult);
    serverHello.AddParam(serverhello::kParamFieldList,
                         handshake::ToTuple(handshake::ServerHelloFieldList()));
    const std::vector<std::uint32_t> ownIDs = network->GetOwnIDs();
    if (!ownIDs.empty())
    {
        serverHello.AddParam(serverhello::kParamReachableIds, WriteUInt32List(ownIDs));
    }
    try
    {
        Sign(serverHello, serverhello::kParamFieldList, serverhello::kParamSignature);
    }
    catch (const CryptoException& error)
    {
        klhelper::LogException(L"SecureNetworkConnection::Handle_ClientHello: signing failed",
                               error);
        return false;
    }
    return true;
}

void SecureNetworkConnection::Handle_ClientHandshake(const BCommand& handshakeOuter,
                                                     const NetworkPtr& network, const AckPtr& ack)
{
    if (!ack)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ClientHandshake: No "
                                          L"Ackptr %1%") %
                          ToString(),
                      klhelper::LogLevelError);
        Fail(handshakeOuter, network);
        return;
    }
    BCommand answer;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try
        {
            accepted = ProcessClientHandshake(handshakeOuter, answer);
        }
        catch (const klhelper::CException& error)
        {
            klhelper::LogException(L"SecureNetworkConnection::Handle_ClientHandshake: failed",
                                   error);
            accepted = false;
        }
    }
    if (!accepted)
    {
        Fail(handshakeOuter, network);
        return;
    }
    ack->Complete(answer.Serialize(), 1);
    NotifyUpdate();
    RunPendingCallbacks();
}

bool SecureNetworkConnection::ProcessClientHandshake(const BCommand& outer, BCommand& answer)
{
    const auto refuse = [](const klhelper::LogFormat& line)
    {
        klhelper::Log(line, klhelper::LogLevelError);
        return false;
    };
    if (m_state == STATE_CLOSED)
    {
        return false;
    }
    if (!m_connectData)
    {
        return refuse(klhelper::LogFormat(
            L"SecureNetworkConnection::Handle_ClientHandshake: no connect data"));
    }
    if (!m_cipherFactory || !m_connectData->verifyHash || m_state != STATE_SERVER_HELLO_SENT)
    {
        return false;  // the server hello has not been sent
    }
    ConnectData& data = *m_connectData;
    const BCommand clientHandshake =
        AsymetricDecrypt(outer.GetParam(clienthandshakeouter::kParamPayload),
                         outer.GetParam(clienthandshakeouter::kParamKey));
    if (!handshake::IsCommand(clientHandshake, cmd::ClientHandshake) ||
        !CheckSignature(clientHandshake, clienthandshake::kParamFieldList,
                        clienthandshake::kParamSignature, handshake::ClientHandshakeFieldList()))
    {
        return refuse(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ClientHandshake: %1% "
                                          L"SignatureCheck failed") %
                      Describe());
    }
    data.clientSecret = clientHandshake.GetParam(clienthandshake::kParamSecret);
    if (!clientHandshake.GetParam(clienthandshake::kParamProof)
             .ContentEquals(data.verifyHash->GetDigest()))
    {
        return refuse(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ClientHandshake: Hello "
                                          L"Hashes check failed %1%") %
                      Describe());
    }
    DeriveSessionKey(data.peerRandom, data.ownRandom, data.clientSecret);
    const BCommand clientSwitch =
        SymetricDecrypt(outer.GetParam(clienthandshakeouter::kParamSwitch));
    if (!handshake::IsCommand(clientSwitch, cmd::ClientSwitch))
    {
        return refuse(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ClientHandshake: "
                                          L"invalid switch command %1%") %
                      Describe());
    }
    m_sendSerial = clientSwitch.GetParamUInt(cmd::serialswitch::kParamSerialSeed).second;
    const std::uint32_t seed = klhelper::ReadLE32(CreateRandomBytesTuple(4).Data());
    m_received.Start(seed);
    for (const std::uint8_t number : handshake::ClientHandshakeOuterTranscript())
    {
        data.proofHash->Update(outer.GetParam(number));
    }

    BCommand serverHandshake = handshake::MakeCommand(cmd::ServerHandshake);
    serverHandshake.AddParam(serverhandshake::kParamProof, data.proofHash->GetDigest());
    serverHandshake.AddParam(serverhandshake::kParamFieldList,
                             handshake::ToTuple(handshake::ServerHandshakeFieldList()));
    try
    {
        Sign(serverHandshake, serverhandshake::kParamFieldList, serverhandshake::kParamSignature);
    }
    catch (const CryptoException& error)
    {
        klhelper::LogException(L"SecureNetworkConnection::Handle_ClientHandshake: signing failed",
                               error);
        return false;
    }
    const auto pair = AsymetricEncrypt(serverHandshake);
    BCommand serverSwitch = handshake::MakeCommand(cmd::ServerSwitch);
    klhelper::AddParamUInt32(serverSwitch, cmd::serialswitch::kParamSerialSeed, seed);

    answer = handshake::MakeCommand(cmd::ServerHandshakeOuter);
    answer.AddParam(serverhandshakeouter::kParamSwitch, SymetricEncrypt(serverSwitch));
    answer.AddParam(serverhandshakeouter::kParamPayload, pair.first);
    answer.AddParam(serverhandshakeouter::kParamKey, pair.second);
    klhelper::AddParamUInt32(answer, serverhandshakeouter::kParamClientConnection,
                             m_remoteConnection);
    m_state = STATE_CONNECTED;
    return true;
}

void SecureNetworkConnection::CheckForConnectionTimeout()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int state = m_state;
        if (state == STATE_CLOSED || state == STATE_CONNECTED)
        {
            return;
        }
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::CheckForConnectionTimeout "
                                          L"timeout state=%1% %2%") %
                          state % Describe(),
                      klhelper::LogLevelWarning);
    }
    Reset();
}

}  // namespace klencrypt
