#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include <boost/signals2/connection.hpp>

#include "network/securenetwork/channel/ISecureNetwork.h"

namespace klhelper
{
class BCommand;
}

namespace klshared
{

class ISecureNetworkIpcEndpoint;

// Keeps one receiver of relayed secure-channel commands registered; its
// destruction stops the delivery at once and unregisters at the network
// side (type 79) when the IPC endpoint exists.
class SecureNetworkCallbackHandle
{
public:
    using Uuid = std::array<std::uint8_t, 16>;

    SecureNetworkCallbackHandle(Uuid uuid, boost::signals2::connection connection);
    ~SecureNetworkCallbackHandle();
    SecureNetworkCallbackHandle(const SecureNetworkCallbackHandle&) = delete;
    SecureNetworkCallbackHandle& operator=(const SecureNetworkCallbackHandle&) = delete;

    const Uuid& GetUuid() const { return m_uuid; }

private:
    Uuid m_uuid;
    boost::signals2::connection m_connection;
};

// The interface process's secure channel: every request is relayed over the
// IPC link to the network side (types 75 to 81, class 1), which performs it
// with the real channel. Sends complete once with the network side's answer,
// or with "RCommand" "Cancel" when the link drops, at Shutdown, or when there
// is no endpoint to send through.
//
// Threads: requests and registrations from any thread; answers and data
// arrive on the thread that processes IPC commands. Each map has its own
// mutex; completions and receivers run outside them.
class SecureNetwork : public klencrypt::ISecureNetwork
{
public:
    using CommandCallback = std::function<void(const klencrypt::SecureNetworkData&)>;

    // Uses the process-wide IPC endpoint unless one is given.
    explicit SecureNetwork(std::shared_ptr<ISecureNetworkIpcEndpoint> endpoint = nullptr);
    ~SecureNetwork() override;

    // The process-wide instance, made when none is alive (held weakly: the
    // interface's IPC endpoint keeps it for its lifetime).
    static std::shared_ptr<SecureNetwork> GetInstance();

    void SendSecureCommand(std::uint32_t destination, const klhelper::BCommand& command,
                           Completion completion) override;
    // Not relayed (no relay command exists): the completion gets
    // "SecureNetwork" "Invalid parameters" at once.
    void SendSecurePayload(std::uint32_t destination,
                           klhelper::SecureNetworkCommands::PayloadType payloadType,
                           const klhelper::ByteArrayTuple& payload, Completion completion) override;
    // Not relayed: an empty connection. Use RegisterCommandCallback.
    boost::signals2::connection RegisterCommandReceiver(int commandClass,
                                                        DataReceiver receiver) override;

    // Registers a receiver for a command class at the network side; empty
    // when the endpoint refused the registration.
    std::shared_ptr<SecureNetworkCallbackHandle> RegisterCommandCallback(int commandClass,
                                                                         CommandCallback callback);

    // Type 76: the answer to a send.
    void HandleAcknowledge(const klhelper::BCommand& command);
    // Type 80: data for a registered receiver.
    void HandleBCmdCallback(const klhelper::BCommand& command);
    // The link to the network side dropped, or the interface shuts down:
    // every pending send completes with "Cancel".
    void OnLinkDropped();
    void Shutdown();

    std::size_t GetPendingRequestCount() const;

private:
    class ReceiverSignal;
    using Uuid = SecureNetworkCallbackHandle::Uuid;

    std::shared_ptr<ISecureNetworkIpcEndpoint> Endpoint() const;
    void CompleteRequest(const klhelper::BCommand& answer, const boost::system::error_code& error,
                         std::uint32_t requestID);
    void CancelPendingRequests();

    const std::weak_ptr<ISecureNetworkIpcEndpoint> m_endpoint;
    const bool m_useProcessEndpoint;

    mutable std::mutex m_requestsMutex;
    std::map<std::uint32_t, Completion> m_pendingRequests;
    std::uint32_t m_nextRequestID = 0;

    std::mutex m_receiversMutex;
    std::map<Uuid, std::shared_ptr<ReceiverSignal>> m_receivers;
};

}  // namespace klshared
