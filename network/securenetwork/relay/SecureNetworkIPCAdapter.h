#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include <boost/signals2/connection.hpp>
#include <boost/system/error_code.hpp>

namespace klhelper
{
class BCommand;
class CRCmdAck;
}  // namespace klhelper

namespace klencrypt
{
struct SecureNetworkData;
}

namespace klnetwork
{

class SecureNetwork;
class SecureNetworkContext;

// The interface client a relay command came from: what the IPC server knows
// of its connection.
struct SecureNetworkRelayClient
{
    std::uint32_t quorlixID = 0;
    std::uint32_t processType = 0;
    int userID = -1;
    // The connection's ID as it is when asked: a receiver is registered at
    // the client's start, often before the master gave the machine its ID,
    // and must get the data addressed to the ID the machine has then.
    // Empty: quorlixID.
    std::function<std::uint32_t()> currentQuorlixID;

    std::uint32_t CurrentQuorlixID() const
    {
        return currentQuorlixID ? currentQuorlixID() : quorlixID;
    }
};

// The network side's end of the secure-channel relay: performs the
// interface's sends (with retries, under the client's ID), registers its
// receivers and forwards them the data addressed to the client's ID,
// and hands the interface's replies to the waiting acknowledgements.
// Answers and data go to the client's connections through the local IPC
// network (process type and user ID).
//
// Threads: the IPC server's handler and the I/O worker; the data and
// registration maps have their own mutexes. Owned by a shared pointer.
class SecureNetworkIPCAdapter : public std::enable_shared_from_this<SecureNetworkIPCAdapter>
{
public:
    using Uuid = std::array<std::uint8_t, 16>;

    // On the process's secure-channel context unless one is given.
    explicit SecureNetworkIPCAdapter(std::shared_ptr<SecureNetworkContext> context = nullptr);
    ~SecureNetworkIPCAdapter();
    SecureNetworkIPCAdapter(const SecureNetworkIPCAdapter&) = delete;
    SecureNetworkIPCAdapter& operator=(const SecureNetworkIPCAdapter&) = delete;

    // A class-1 command of the interface: types 75, 78, 79 and 81; false for
    // any other.
    bool HandleCommand(const klhelper::BCommand& command, const SecureNetworkRelayClient& client);

    void HandleSendCommand(const klhelper::BCommand& command,
                           const SecureNetworkRelayClient& client);
    void HandleRegisterReceiver(const klhelper::BCommand& command,
                                const SecureNetworkRelayClient& client);
    void HandleUnregisterReceiver(const klhelper::BCommand& command);
    void HandleDataReply(const klhelper::BCommand& command);

    std::size_t GetPendingAckCount() const;
    std::size_t GetRegistrationCount() const;

private:
    void SendAcknowledge(std::uint32_t requestID, const boost::system::error_code& error,
                         const klhelper::BCommand& answer, const SecureNetworkRelayClient& client);
    void ForwardData(const klencrypt::SecureNetworkData& data, const Uuid& uuid,
                     const SecureNetworkRelayClient& client);

    const std::shared_ptr<SecureNetworkContext> m_context;
    const std::shared_ptr<SecureNetwork> m_network;

    mutable std::mutex m_dataMutex;
    std::map<std::uint32_t, std::shared_ptr<klhelper::CRCmdAck>> m_pendingAcks;
    std::uint32_t m_dataIDCounter = 0;

    mutable std::mutex m_registrationsMutex;
    std::map<Uuid, boost::signals2::scoped_connection> m_registrations;
};

}  // namespace klnetwork
