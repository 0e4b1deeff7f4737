#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"

#include <algorithm>

#include "core/errors/RCommandErrorCategory.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommandValues.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "network/securenetwork/channel/AlgorithmChoice.h"
#include "network/securenetwork/channel/CipherFactory.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectData.h"

namespace klencrypt
{

namespace handshake
{

namespace cmd = klhelper::SecureNetworkCommands;

const std::vector<std::uint8_t>& ClientHelloFieldList()
{
    // The connection number before the revocation result, as the peers sign
    // it.
    static const std::vector<std::uint8_t> kList = {
        clienthello::kParamTarget,          clienthello::kParamOwnId,
        clienthello::kParamCertificate,     clienthello::kParamRandom,
        clienthello::kParamCipherOffers,    clienthello::kParamHashOffers,
        clienthello::kParamProtocolVersion, clienthello::kParamConnection,
        clienthello::kParamValidity,        clienthello::kParamFieldList,
        clienthello::kParamReachableIds};
    return kList;
}

const std::vector<std::uint8_t>& ClientHelloRequired()
{
    static const std::vector<std::uint8_t> kList = {
        clienthello::kParamTarget,          clienthello::kParamOwnId,
        clienthello::kParamCertificate,     clienthello::kParamRandom,
        clienthello::kParamCipherOffers,    clienthello::kParamHashOffers,
        clienthello::kParamProtocolVersion, clienthello::kParamValidity,
        clienthello::kParamConnection,      clienthello::kParamFieldList};
    return kList;
}

const std::vector<std::uint8_t>& ServerHelloFieldList()
{
    static const std::vector<std::uint8_t> kList = {serverhello::kParamClientId,
                                                    serverhello::kParamSenderId,
                                                    serverhello::kParamCertificate,
                                                    serverhello::kParamCipher,
                                                    serverhello::kParamHash,
                                                    serverhello::kParamRandom,
                                                    serverhello::kParamProtocolVersion,
                                                    serverhello::kParamValidity,
                                                    serverhello::kParamFieldList,
                                                    serverhello::kParamReachableIds};
    return kList;
}

const std::vector<std::uint8_t>& ServerHelloRequired()
{
    static const std::vector<std::uint8_t> kList = {serverhello::kParamClientId,
                                                    serverhello::kParamSenderId,
                                                    serverhello::kParamCertificate,
                                                    serverhello::kParamCipher,
                                                    serverhello::kParamHash,
                                                    serverhello::kParamRandom,
                                                    serverhello::kParamProtocolVersion,
                                                    serverhello::kParamValidity,
                                                    serverhello::kParamFieldList};
    return kList;
}

const std::vector<std::uint8_t>& ClientHandshakeFieldList()
{
    static const std::vector<std::uint8_t> kList = {clienthandshake::kParamProof,
                                                    clienthandshake::kParamSecret,
                                                    clienthandshake::kParamFieldList};
    return kList;
}

const std::vector<std::uint8_t>& ServerHandshakeFieldList()
{
    static const std::vector<std::uint8_t> kList = {serverhandshake::kParamProof,
                                                    serverhandshake::kParamFieldList};
    return kList;
}

const std::vector<std::uint8_t>& ClientHandshakeOuterTranscript()
{
    static const std::vector<std::uint8_t> kList = {cmd::clienthandshakeouter::kParamSwitch,
                                                    cmd::clienthandshakeouter::kParamPayload,
                                                    cmd::clienthandshakeouter::kParamKey};
    return kList;
}

klhelper::ByteArrayTuple ToTuple(const std::vector<std::uint8_t>& bytes)
{
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

klhelper::BCommand MakeCommand(std::uint8_t type)
{
    return klhelper::BCommand(type, klhelper::SecureNetworkCommands::kCommandClass, nullptr);
}

bool IsCommand(const klhelper::BCommand& command, std::uint8_t type)
{
    return command.GetCommandType() == type &&
           command.GetParamUChar(klhelper::BCommand::kParamCommandClass) ==
               std::make_pair(1u, klhelper::SecureNetworkCommands::kCommandClass);
}

klhelper::BCommand MakeErrorCommand(std::uint32_t errorValue)
{
    klhelper::BCommand command = MakeCommand(klhelper::SecureNetworkCommands::SecureNetworkError);
    klhelper::AddParamUInt8(command, cmd::error::kParamReset, 1);
    klhelper::AddParamUInt32(command, cmd::error::kParamCode, errorValue);
    return command;
}

}  // namespace handshake

SecureNetworkConnection::SecureNetworkConnection(std::uint32_t remoteID, std::uint32_t connection,
                                                 bool incoming)
    : m_remoteID(remoteID),
      m_connectData(std::make_unique<ConnectData>()),
      m_connection(connection),
      m_incoming(incoming)
{
}

SecureNetworkConnection::~SecureNetworkConnection() = default;

std::uint32_t SecureNetworkConnection::ChooseCipher(const std::vector<std::uint32_t>& offer,
                                                    const std::vector<std::uint32_t>& own)
{
    return ChooseAlgorithm(offer, own);
}

std::uint32_t SecureNetworkConnection::ChooseHash(const std::vector<std::uint32_t>& offer,
                                                  const std::vector<std::uint32_t>& own)
{
    return ChooseAlgorithm(offer, own);
}

void SecureNetworkConnection::HandleBCommand(const klhelper::BCommand& command,
                                             const NetworkPtr& network, const AckPtr& ack)
{
    namespace cmd = klhelper::SecureNetworkCommands;
    switch (command.GetCommandType())
    {
        case cmd::ClientHello:
            Handle_ClientHello(command, network, ack);
            return;
        case cmd::ClientHandshakeOuter:
            Handle_ClientHandshake(command, network, ack);
            return;
        case cmd::SecureNetworkError:
            Handle_SecureNetworkError(command, ack);
            return;
        case cmd::SecurePacket:
            HandleSecurePacket(command, network, ack);
            return;
        default:
            klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::HandleBCommand: %1% "
                                              L"unexpected command: %2%") %
                              ToString() % static_cast<int>(command.GetCommandType()),
                          klhelper::LogLevelError);
            Fail(command, network);
    }
}

void SecureNetworkConnection::Handle_SecureNetworkError(const klhelper::BCommand& command,
                                                        const AckPtr& ack)
{
    if (ack)
    {
        ack->Complete(klhelper::ByteArrayTuple(), 1);
    }
    const auto resetFlag =
        command.GetParamUChar(klhelper::SecureNetworkCommands::error::kParamReset);
    if (resetFlag.first == 1 && resetFlag.second != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::Handle_SecureNetworkError: "
                                          L"resetting Connection %1% cmd:%2%") %
                          ToString() % command.ToString(),
                      klhelper::LogLevelError);
        Reset();
    }
}

void SecureNetworkConnection::Reset()
{
    std::deque<QueuedSend> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = STATE_CLOSED;
        m_cipherFactory.reset();
        m_sessionKey.reset();
        m_sessionCipher.reset();
        m_sendSerial = 0;
        m_received.Clear();
        m_remoteConnection = 0;
        m_flushing = false;
        dropped.swap(m_sendQueue);
        m_reachableIDs.clear();
    }
    NotifyUpdate();
    RunPendingCallbacks();
    // After the map has forgotten this connection, so that a retry of a
    // dropped send finds a new one.
    for (const QueuedSend& send : dropped)
    {
        CompleteSend(send.securePacket, send.network, send.serial, send.next,
                     MakeSecureNetworkError(SecureNetworkError::ConnectionReset),
                     klhelper::BCommand());
    }
}

void SecureNetworkConnection::Fail(const klhelper::BCommand& command, const NetworkPtr& network)
{
    m_state = STATE_CLOSED;
    std::uint32_t remoteID = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        remoteID = m_remoteID;
    }
    klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::Fail(): Resetting connection %1% "
                                      L"due to Command %2%") %
                      ToString() % command.ToString(),
                  klhelper::LogLevelVerbose);
    if (network)
    {
        network->SendBCommand(remoteID,
                              handshake::MakeErrorCommand(SecureNetworkError::ConnectionReset),
                              nullptr, false);
    }
    Reset();
}

void SecureNetworkConnection::QueueSend(const NetworkPtr& network, klhelper::BCommand command,
                                        Completion next, bool resetOnAnyError)
{
    m_sendQueue.push_back(
        QueuedSend{network, std::move(command), std::move(next), resetOnAnyError});
}

void SecureNetworkConnection::FlushSendQueue()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_flushing)
    {
        return;
    }
    m_flushing = true;
    while (!m_sendQueue.empty())
    {
        QueuedSend send = std::move(m_sendQueue.front());
        m_sendQueue.pop_front();
        const std::uint32_t remoteID = m_remoteID;
        lock.unlock();
        const NetworkPtr& network = send.network;
        network->SendBCommand(
            remoteID, send.command,
            [self = shared_from_this(), network, next = std::move(send.next),
             securePacket = send.securePacket, serial = send.serial,
             resetOnAnyError = send.resetOnAnyError](const boost::system::error_code& error,
                                                     const klhelper::BCommand& reply)
            {
                self->CompleteSend(securePacket, network, serial, next,
                                   self->SendCallbackHandler(error, reply, resetOnAnyError), reply);
            },
            false);
        lock.lock();
    }
    m_flushing = false;
}

void SecureNetworkConnection::CompleteSend(bool securePacket, const NetworkPtr& network,
                                           std::uint32_t serial, const Completion& next,
                                           const boost::system::error_code& result,
                                           const klhelper::BCommand& reply)
{
    if (securePacket)
    {
        Handle_SecureResponse(result, reply, network, serial, next);
    }
    else if (next)
    {
        next(result, reply);
    }
}

boost::system::error_code SecureNetworkConnection::SendCallbackHandler(
    const boost::system::error_code& error, const klhelper::BCommand& reply, bool resetOnAnyError)
{
    boost::system::error_code result = error;
    if (result)
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::SendCallbackHandler(): %1%, "
                                          L"Error: %2% (%3%)") %
                          ToString() % result.category().name() % result.message(),
                      klhelper::LogLevelInfo);
        const bool routerLost =
            result.category() == klrcmd::GetErrorCategory() &&
            (result.value() == klrcmd::Timeout || result.value() == klrcmd::NoRoute);
        if (resetOnAnyError || result.category() == GetSecureNetworkErrorCategory() || routerLost)
        {
            klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::SendCallbackHandler(): "
                                              L"%1% Resetting connection due to error %2% (%3%)") %
                              ToString() % result.category().name() % result.message(),
                          klhelper::LogLevelInfo);
            Reset();
        }
    }
    else if (handshake::IsCommand(reply, klhelper::SecureNetworkCommands::SecureNetworkError))
    {
        const auto resetFlag =
            reply.GetParamUChar(klhelper::SecureNetworkCommands::error::kParamReset);
        if (resetFlag.first == 1 && resetFlag.second != 0)
        {
            const auto value =
                reply.GetParamUInt(klhelper::SecureNetworkCommands::error::kParamCode);
            result = MakeSecureNetworkError(value.first == 4 ? static_cast<int>(value.second)
                                                             : SecureNetworkError::ConnectionError);
            klhelper::Log(klhelper::LogFormat(L"SecureNetworkConnection::SendCallbackHandler(): "
                                              L"%1%, Error: %2% (%3%)") %
                              ToString() % result.category().name() % result.message(),
                          klhelper::LogLevelInfo);
            Reset();
        }
    }
    return result;
}

void SecureNetworkConnection::NotifyUpdate()
{
    if (m_updateCallback)
    {
        m_updateCallback(shared_from_this());
    }
}

void SecureNetworkConnection::AddPendingCallback(std::function<void()> callback)
{
    if (!callback)
    {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_connectData)
        {
            m_connectData->pendingCallbacks.push_back(std::move(callback));
        }
        else
        {
            lock.unlock();
            callback();
        }
    }
    RunPendingCallbacks();
}

void SecureNetworkConnection::RunPendingCallbacks()
{
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int state = m_state;
        if ((state != STATE_CLOSED && state != STATE_CONNECTED) || !m_connectData)
        {
            return;
        }
        callbacks = std::move(m_connectData->pendingCallbacks);
        m_connectData.reset();
    }
    for (const auto& callback : callbacks)
    {
        callback();
    }
}

void SecureNetworkConnection::SetUpdateCallback(UpdateCallback callback)
{
    m_updateCallback = std::move(callback);
}

std::uint32_t SecureNetworkConnection::GetConnectionID() const
{
    return m_connection;
}

std::uint32_t SecureNetworkConnection::GetRemoteID() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_remoteID;
}

std::vector<std::uint32_t> SecureNetworkConnection::GetReachableIDs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reachableIDs;
}

klhelper::ByteArrayTuple SecureNetworkConnection::GetKeyMaterial() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keyMaterial;
}

bool SecureNetworkConnection::IsReachable(std::uint32_t id) const
{
    return std::binary_search(m_reachableIDs.begin(), m_reachableIDs.end(), id);
}

std::wstring SecureNetworkConnection::ToString() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return Describe();
}

std::wstring SecureNetworkConnection::Describe() const
{
    return (klhelper::LogFormat(L"[ remoteID: %1% connection: %2% remoteConnection: %3% ]") %
            m_remoteID % m_connection % m_remoteConnection)
        .Str();
}

}  // namespace klencrypt
