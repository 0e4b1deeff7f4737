#include "network/securenetwork/channel/SecureNetworkImplementation.h"

#include <atomic>
#include <map>

#include <boost/signals2/signal.hpp>

#include "core/logging/Logging.h"
#include "core/wire/BCommandValues.h"
#include "crypto/errors/SecureNetworkErrors.h"
#include "crypto/securechannel/SecureNetworkData.h"
#include "network/securenetwork/channel/SecureNetwork.h"
#include "network/securenetwork/channel/SecureNetworkCommands.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnection.h"
#include "network/securenetwork/channel/connection/SecureNetworkConnectionMap.h"
#include "transport/router/CRCmdAck.h"

namespace klencrypt
{

namespace cmd = klhelper::SecureNetworkCommands;

namespace
{

// Receivers by key: one signal per key, created on first use. Emitting
// copies the key's signal under the mutex and emits outside it; a registry
// that never had a receiver is passed by without the mutex (most packets go
// to command receivers alone). A closed registry refuses registrations.
template <typename Key>
class ReceiverRegistry
{
public:
    using Signal = boost::signals2::signal<void(const SecureNetworkData&)>;

    boost::signals2::connection Register(const Key& key,
                                         const ISecureNetwork::DataReceiver& receiver)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed || !receiver)
        {
            return boost::signals2::connection();
        }
        std::shared_ptr<Signal>& signal = m_signals[key];
        if (!signal)
        {
            signal = std::make_shared<Signal>();
        }
        m_everRegistered.store(true, std::memory_order_release);
        return signal->connect(receiver);
    }

    void Emit(const Key& key, const SecureNetworkData& data)
    {
        if (!m_everRegistered.load(std::memory_order_acquire))
        {
            return;
        }
        std::shared_ptr<Signal> signal;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_signals.find(key);
            if (found == m_signals.end())
            {
                return;
            }
            signal = found->second;
        }
        (*signal)(data);
    }

    void Close()
    {
        std::map<Key, std::shared_ptr<Signal>> signals;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
            signals.swap(m_signals);
        }
    }

private:
    std::mutex m_mutex;
    std::map<Key, std::shared_ptr<Signal>> m_signals;
    std::atomic<bool> m_everRegistered{false};
    bool m_closed = false;
};

}  // namespace

class SecureNetworkImplementation::ReceiverRegistries
{
public:
    ReceiverRegistry<int> commandReceivers;
    ReceiverRegistry<std::uint32_t> destinationReceivers;
};

SecureNetworkImplementation::SecureNetworkImplementation(
    std::shared_ptr<SecureChannelTimers> timers)
    : m_connectionMap(std::make_shared<SecureNetworkConnectionMap>(std::move(timers))),
      m_receivers(std::make_unique<ReceiverRegistries>())
{
}

SecureNetworkImplementation::~SecureNetworkImplementation() = default;

std::shared_ptr<SecureNetworkImplementation> SecureNetworkImplementation::Create(
    std::shared_ptr<SecureChannelTimers> timers)
{
    std::shared_ptr<SecureNetworkImplementation> implementation(
        new SecureNetworkImplementation(std::move(timers)));
    implementation->m_connectionMap->Start();
    return implementation;
}

void SecureNetworkImplementation::SendSecureCommand(const NetworkPtr& network,
                                                    std::uint32_t destination,
                                                    const klhelper::BCommand& command,
                                                    Completion completion)
{
    SendSecurePayload(network, destination, cmd::PayloadBCommand, command.Serialize(),
                      std::move(completion));
}

void SecureNetworkImplementation::SendSecurePayload(const NetworkPtr& network,
                                                    std::uint32_t destination,
                                                    std::uint32_t payloadType,
                                                    const klhelper::ByteArrayTuple& payload,
                                                    Completion completion)
{
    const auto type = static_cast<cmd::PayloadType>(payloadType);
    const std::shared_ptr<SecureNetworkConnection> connection =
        m_connectionMap->GetConnectionForSend(destination, network);
    if (connection->SendPacket(destination, type, payload, network, completion))
    {
        return;
    }
    connection->AddPendingCallback(
        [connection, destination, type, payload, network, completion]
        {
            if (!connection->SendPacket(destination, type, payload, network, completion) &&
                completion)
            {
                completion(MakeSecureNetworkError(SecureNetworkError::CouldNotConnect),
                           klhelper::BCommand());
            }
        });
}

boost::signals2::connection SecureNetworkImplementation::RegisterCommandReceiver(
    int commandClass, DataReceiver receiver)
{
    return m_receivers->commandReceivers.Register(commandClass, receiver);
}

boost::signals2::connection SecureNetworkImplementation::RegisterDestinationReceiver(
    std::uint32_t destination, DataReceiver receiver)
{
    return m_receivers->destinationReceivers.Register(destination, receiver);
}

void SecureNetworkImplementation::DispatchReceivedData(const SecureNetworkData& data)
{
    const int commandClass =
        data.payload.GetParamUChar(klhelper::BCommand::kParamCommandClass).second;
    m_receivers->commandReceivers.Emit(commandClass, data);
    m_receivers->destinationReceivers.Emit(data.receiver, data);
}

void SecureNetworkImplementation::ReceiveCommand(const klhelper::BCommand& command,
                                                 const NetworkPtr& network, std::uint32_t senderID,
                                                 const std::shared_ptr<klhelper::CRCmdAck>& ack)
{
    if (command.GetParamUChar(klhelper::BCommand::kParamCommandClass) !=
        std::make_pair(1u, cmd::kCommandClass))
    {
        klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::ReceiveCommand: Ignoring "
                                          L"invalid Command: %1%") %
                          command.ToString(),
                      klhelper::LogLevelWarning);
        return;
    }
    switch (command.GetCommandType())
    {
        case cmd::ClientHello:
            m_connectionMap->CreateIncomingConnection(senderID)->HandleBCommand(command, network,
                                                                                ack);
            return;
        case cmd::ClientHandshakeOuter:
            HandleConnectionCommand(
                senderID, command, cmd::clienthandshakeouter::kParamServerConnection, network, ack);
            return;
        case cmd::SecurePacket:
            HandleConnectionCommand(senderID, command, cmd::securepacket::kParamConnection, network,
                                    ack);
            return;
        case cmd::SecureNetworkError:
            return;
        default:
            klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::ReceiveCommand: "
                                              L"received unknown packetType: %1%") %
                              command.ToString(),
                          klhelper::LogLevelError);
    }
}

void SecureNetworkImplementation::HandleConnectionCommand(
    std::uint32_t senderID, const klhelper::BCommand& command, std::uint8_t connectionParameter,
    const NetworkPtr& network, const std::shared_ptr<klhelper::CRCmdAck>& ack)
{
    const std::uint32_t connectionID = command.GetParamUInt(connectionParameter).second;
    if (const auto connection = m_connectionMap->FindConnection(senderID, connectionID))
    {
        connection->HandleBCommand(command, network, ack);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"SecureNetworkImplementation::HandleConnectionCommand(): "
                                      L"Sending Resetpacket for unknown connection: SenderID: "
                                      L"%1%, Connection: %2%") %
                      senderID % connectionID,
                  klhelper::LogLevelInfo);
    if (ack)
    {
        klhelper::BCommand reset(cmd::SecureNetworkError, cmd::kCommandClass, nullptr);
        klhelper::AddParamUInt8(reset, cmd::error::kParamReset, 1);
        klhelper::AddParamUInt32(reset, cmd::error::kParamCode,
                                 SecureNetworkError::ConnectionNotFound);
        ack->Complete(reset.Serialize(), 1);
    }
}

void SecureNetworkImplementation::ResetConnections()
{
    m_connectionMap->ResetConnections();
}

void SecureNetworkImplementation::Shutdown()
{
    m_receivers->commandReceivers.Close();
    m_receivers->destinationReceivers.Close();
    m_connectionMap->Shutdown();
}

}  // namespace klencrypt
