// The client side of a secure connection's handshake: client hello, the
// server's answer, the client handshake with the switch, the server's
// handshake.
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

bool RefuseServerHello(const klhelper::LogFormat& line)
{
    klhelper::Log(line, klhelper::LogLevelError);
    return false;
}

}  // namespace

void SecureNetworkConnection::Connect(const NetworkPtr& network)
{
    m_state = STATE_GETTING_CERTIFICATE;
    auto self = shared_from_this();
    network->CallbackWithCertificateData(
        [self, network](const CertificateData& data, const ByteArrayTuple& revocationResult,
                        const Certificate&)
        { self->OnConnectCertificateData(network, data, revocationResult); });
}

void SecureNetworkConnection::OnConnectCertificateData(const NetworkPtr& network,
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
    ConnectInternal(network, revocationResult);
}

void SecureNetworkConnection::ConnectInternal(const NetworkPtr& network,
                                              const ByteArrayTuple& revocationResult)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto close = [&]
    {
        m_state = STATE_CLOSED;
        lock.unlock();
        NotifyUpdate();
        RunPendingCallbacks();
    };
    if (revocationResult.Empty() || !m_connectData || m_state != STATE_GETTING_CERTIFICATE)
    {
        close();
        return;
    }
    BCommand hello = handshake::MakeCommand(cmd::ClientHello);
    try
    {
        m_connectData->ownRandom = CreateRandomBytesTuple(handshake::kRandomLength);
        klhelper::AddParamUInt32(hello, clienthello::kParamTarget, m_remoteID);
        klhelper::AddParamUInt32(hello, clienthello::kParamOwnId, network->GetOwnQuorlixID());
        hello.AddParam(clienthello::kParamCertificate, m_connectData->ownCertificate.Serialize());
        hello.AddParam(clienthello::kParamRandom, m_connectData->ownRandom);
        hello.AddParam(clienthello::kParamCipherOffers, WriteUInt32List(OwnCipherPreference()));
        hello.AddParam(clienthello::kParamHashOffers, WriteUInt32List(OwnHashPreference()));
        klhelper::AddParamUInt32(hello, clienthello::kParamProtocolVersion,
                                 handshake::kProtocolVersion);
        hello.AddParam(clienthello::kParamValidity, revocationResult);
        klhelper::AddParamUInt32(hello, clienthello::kParamConnection, m_connection);
        hello.AddParam(clienthello::kParamFieldList,
                       handshake::ToTuple(handshake::ClientHelloFieldList()));
        const std::vector<std::uint32_t> ownIDs = network->GetOwnIDs();
        if (!ownIDs.empty())
        {
            hello.AddParam(clienthello::kParamReachableIds, WriteUInt32List(ownIDs));
        }
        m_connectData->clientHelloSignedData =
            GetSignableBytes(hello, clienthello::kParamFieldList);
        Sign(hello, clienthello::kParamFieldList, clienthello::kParamSignature);
    }
    catch (const klhelper::CException& error)
    {
        klhelper::LogException(L"SecureNetworkConnection::ConnectInternal: Could not Sign message",
                               error);
        close();
        return;
    }
    m_state = STATE_CLIENT_HELLO_SENT;
    auto self = shared_from_this();
    QueueSend(
        network, hello,
        [self, network](const boost::system::error_code& error, const BCommand& reply)
        { self->Handle_ServerHello(error, reply, network); },
        true);
    lock.unlock();
    FlushSendQueue();
}

void SecureNetworkConnection::Handle_ServerHello(const boost::system::error_code& error,
                                                 const BCommand& reply, const NetworkPtr& network)
{
    if (error)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello(): %1% "
                                          L"Error %2% (%3%)") %
                          ToString() % error.category().name() % error.message(),
                      klhelper::LogLevelInfo);
        return;
    }
    auto self = shared_from_this();
    network->GetCurrentTime([self, reply, network](const boost::posix_time::ptime& now)
                            { self->Handle_ServerHelloInternal(reply, now, network); });
}

void SecureNetworkConnection::Handle_ServerHelloInternal(const BCommand& reply,
                                                         const boost::posix_time::ptime& now,
                                                         const NetworkPtr& network)
{
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try
        {
            accepted = ProcessServerHello(reply, now, network);
        }
        catch (const klhelper::CException& error)
        {
            klhelper::LogException(L"SecureNetworkConnection::Handle_ServerHello: failed", error);
            accepted = false;
        }
    }
    if (!accepted)
    {
        Fail(reply, network);
        return;
    }
    FlushSendQueue();
}

bool SecureNetworkConnection::ProcessServerHello(const BCommand& reply,
                                                 const boost::posix_time::ptime& now,
                                                 const NetworkPtr& network)
{
    if (m_state == STATE_CLOSED)
    {
        return false;
    }
    if (!m_connectData)
    {
        return RefuseServerHello(klhelper::LogFormat(
            L"SecureNetworkConnection::Handle_ServerHelloInternal: No connectData"));
    }
    BCommand serverHello;
    if (!OpenServerHello(reply, network, serverHello) ||
        !VerifyServerHello(reply, serverHello, now, network))
    {
        return false;
    }
    StartClientKeyExchange(reply, serverHello);
    BCommand outer;
    if (!MakeClientHandshakeOuter(outer))
    {
        return false;
    }
    m_state = STATE_CLIENT_HANDSHAKE_SENT;
    auto self = shared_from_this();
    QueueSend(
        network, outer,
        [self, network](const boost::system::error_code& error, const BCommand& answer)
        { self->Handle_ServerHandshake(error, answer, network); },
        true);
    return true;
}

bool SecureNetworkConnection::OpenServerHello(const BCommand& reply, const NetworkPtr& network,
                                              BCommand& serverHello)
{
    if (!handshake::IsCommand(reply, cmd::ServerHelloOuter))
    {
        return RefuseServerHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello: %1% "
                                L"invalid response: %2%") %
            Describe() % reply.ToString());
    }
    const std::uint32_t outerCipher = reply.GetParamUInt(serverhelloouter::kParamCipher).second;
    if (!IsAcceptableCipher(outerCipher))
    {
        return RefuseServerHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello: %1% "
                                L"invalid Cipher choice: %2%") %
            Describe() % outerCipher);
    }
    m_cipherFactory = CreateCipherFactory(outerCipher);

    serverHello = AsymetricDecrypt(reply.GetParam(serverhelloouter::kParamPayload),
                                   reply.GetParam(serverhelloouter::kParamKey));
    const std::uint32_t addressed = serverHello.GetParamUInt(serverhello::kParamClientId).second;
    if (!handshake::IsCommand(serverHello, cmd::ServerHello) ||
        (addressed != network->GetOwnQuorlixID() && addressed != network->GetSenderID()))
    {
        return RefuseServerHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello: invalid "
                                L"serverhello from %1%") %
            Describe());
    }
    return true;
}

bool SecureNetworkConnection::VerifyServerHello(const BCommand& reply, const BCommand& serverHello,
                                                const boost::posix_time::ptime& now,
                                                const NetworkPtr& network)
{
    const Certificate caCertificate = network->GetCACertificate();
    if (!caCertificate.IsValid())
    {
        return RefuseServerHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello: %1% "
                                L"Certificate could not be verified: No CACert") %
            Describe());
    }
    const HelloCheck check{
        serverhello::kParamFieldList,
        serverhello::kParamSignature,
        serverhello::kParamReachableIds,
        handshake::ServerHelloRequired(),
        L"SecureNetworkConnection::Handle_ServerHello: %1% Certificate could not "
        L"be verified cert: %2% caCert: %3%",
        L"SecureNetworkConnection::Handle_ServerHello: invalid certificate %1%",
        L"SecureNetworkConnection::Handle_ServerHello: SignatureCheck failed %1%",
        L"SecureNetworkConnection::Handle_ServerHello: %1% wrong sender id: %2%"};
    // The echoed ID the client addressed must be one the server speaks for.
    if (!CheckPeerHello(serverHello, caCertificate, now,
                        reply.GetParamUInt(serverhelloouter::kParamTarget).second, check))
    {
        return false;
    }
    m_connectData->protocolVersion =
        serverHello.GetParamUInt(serverhello::kParamProtocolVersion).second;
    if (m_connectData->protocolVersion >= 2)
    {
        return RefuseServerHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello: %1% "
                                L"version mismatch: %2%") %
            Describe() % m_connectData->protocolVersion);
    }
    const std::uint32_t hash = serverHello.GetParamUInt(serverhello::kParamHash).second;
    if (!IsAcceptableHash(hash))
    {
        return RefuseServerHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello: "
                                L"%1%invalid Hash choice: %2%") %
            Describe() % hash);
    }
    m_connectData->hashFactory = CreateHashFactory(hash);
    const std::uint32_t outerCipher = reply.GetParamUInt(serverhelloouter::kParamCipher).second;
    const std::uint32_t innerCipher = serverHello.GetParamUInt(serverhello::kParamCipher).second;
    if (innerCipher != outerCipher)
    {
        return RefuseServerHello(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHello: %1% inner "
                                L"cipher choice differs from outer: %2%") %
            Describe() % innerCipher);
    }
    return true;
}

void SecureNetworkConnection::StartClientKeyExchange(const BCommand& reply,
                                                     const BCommand& serverHello)
{
    ConnectData& data = *m_connectData;
    data.peerRandom = serverHello.GetParam(serverhello::kParamRandom);
    data.verifyHash = data.hashFactory->CreateHash();
    data.proofHash = data.hashFactory->CreateHash();
    const ByteArrayTuple serverHelloSigned =
        GetSignableBytes(serverHello, serverhello::kParamFieldList);
    for (const auto& hashObject : {data.verifyHash, data.proofHash})
    {
        hashObject->Update(data.clientHelloSignedData);
        hashObject->Update(serverHelloSigned);
    }
    data.clientHelloSignedData = ByteArrayTuple();
    data.clientSecret = CreateRandomBytesTuple(handshake::kClientSecretLength);
    m_remoteConnection = reply.GetParamUInt(serverhelloouter::kParamServerConnection).second;
    DeriveSessionKey(data.ownRandom, data.peerRandom, data.clientSecret);
}

bool SecureNetworkConnection::MakeClientHandshakeOuter(BCommand& outer)
{
    ConnectData& data = *m_connectData;
    BCommand clientHandshake = handshake::MakeCommand(cmd::ClientHandshake);
    clientHandshake.AddParam(clienthandshake::kParamProof, data.proofHash->GetDigest());
    clientHandshake.AddParam(clienthandshake::kParamSecret, data.clientSecret);
    clientHandshake.AddParam(clienthandshake::kParamFieldList,
                             handshake::ToTuple(handshake::ClientHandshakeFieldList()));
    try
    {
        Sign(clientHandshake, clienthandshake::kParamFieldList, clienthandshake::kParamSignature);
    }
    catch (const CryptoException& error)
    {
        klhelper::LogException(L"SecureNetworkConnection::Handle_ServerHello: signing failed",
                               error);
        return false;
    }
    const auto pair = AsymetricEncrypt(clientHandshake);

    const std::uint32_t seed = klhelper::ReadLE32(CreateRandomBytesTuple(4).Data());
    m_received.Start(seed);
    BCommand clientSwitch = handshake::MakeCommand(cmd::ClientSwitch);
    klhelper::AddParamUInt32(clientSwitch, cmd::serialswitch::kParamSerialSeed, seed);

    outer = handshake::MakeCommand(cmd::ClientHandshakeOuter);
    outer.AddParam(clienthandshakeouter::kParamSwitch, SymetricEncrypt(clientSwitch));
    outer.AddParam(clienthandshakeouter::kParamPayload, pair.first);
    outer.AddParam(clienthandshakeouter::kParamKey, pair.second);
    klhelper::AddParamUInt32(outer, clienthandshakeouter::kParamServerConnection,
                             m_remoteConnection);
    for (const std::uint8_t number : handshake::ClientHandshakeOuterTranscript())
    {
        data.verifyHash->Update(outer.GetParam(number));
    }
    return true;
}

void SecureNetworkConnection::Handle_ServerHandshake(const boost::system::error_code& error,
                                                     const BCommand& reply,
                                                     const NetworkPtr& network)
{
    if (error)
    {
        klhelper::LogErrorCode(
            klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHandshake(): %1% Error") %
                ToString(),
            error);
        return;
    }
    bool accepted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        try
        {
            accepted = ProcessServerHandshake(reply);
        }
        catch (const klhelper::CException& failure)
        {
            klhelper::LogException(L"SecureNetworkConnection::Handle_ServerHandshake: failed",
                                   failure);
            accepted = false;
        }
    }
    if (!accepted)
    {
        Fail(reply, network);
        return;
    }
    NotifyUpdate();
    RunPendingCallbacks();
}

bool SecureNetworkConnection::ProcessServerHandshake(const BCommand& reply)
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
    if (!m_connectData || !m_connectData->verifyHash)
    {
        return refuse(klhelper::LogFormat(
            L"SecureNetworkConnection::Handle_ServerHandshake: no connect data"));
    }
    if (!handshake::IsCommand(reply, cmd::ServerHandshakeOuter))
    {
        return refuse(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHandshake: %1% "
                                          L"Invalid Response: %2%") %
                      Describe() % reply.ToString());
    }
    const BCommand serverHandshake =
        AsymetricDecrypt(reply.GetParam(serverhandshakeouter::kParamPayload),
                         reply.GetParam(serverhandshakeouter::kParamKey));
    if (!handshake::IsCommand(serverHandshake, cmd::ServerHandshake) ||
        !CheckSignature(serverHandshake, serverhandshake::kParamFieldList,
                        serverhandshake::kParamSignature, handshake::ServerHandshakeFieldList()))
    {
        return refuse(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHandshake: "
                                          L"SignatureCheck failed %1%") %
                      Describe());
    }
    if (!serverHandshake.GetParam(serverhandshake::kParamProof)
             .ContentEquals(m_connectData->verifyHash->GetDigest()))
    {
        return refuse(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHandshake: %1% "
                                          L"Hello Hashes check failed") %
                      Describe());
    }
    const BCommand serverSwitch =
        SymetricDecrypt(reply.GetParam(serverhandshakeouter::kParamSwitch));
    if (!handshake::IsCommand(serverSwitch, cmd::ServerSwitch))
    {
        return refuse(klhelper::LogFormat(L"SecureNetworkConnection::Handle_ServerHandshake: "
                                          L"invalid switch command %1%") %
                      Describe());
    }
    m_sendSerial = serverSwitch.GetParamUInt(cmd::serialswitch::kParamSerialSeed).second;
    m_state = STATE_CONNECTED;
    return true;
}

}  // namespace klencrypt
