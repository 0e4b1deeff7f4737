#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/identity/SessionIdentifier.h"

namespace klhelper
{
class BCommand;
class CProcessConnector;
class ISettings;
}  // namespace klhelper

namespace klencrypt
{
class ISecureNetwork;
struct SecureNetworkData;
}  // namespace klencrypt

namespace klnetwork
{

// Keeps, per interface process, the instant-support session code it
// registered with the instant-support service, and acts on the service's
// class-21 messages from the secure channel: a supporter's connection
// request builds the instant-support session on behalf of the registering
// process, a notification is passed to that process, a registration error
// is reported to it and the registration dropped. When the machine logs in
// again every live registration is repeated, and after a remote reboot a
// stored code is registered on behalf of an interface that is not running
// yet (through a dummy connector).
//
// Messages for a code that no process registered, or addressed to another
// client ID than the registering process's, are dropped and logged.
//
// Threads: messages arrive on the secure channel's thread, the login change
// on the thread that changed the setting, registrations on the IPC server's.
// The list is guarded by a mutex; sends and session creation happen outside
// it. The receivers hold the handler weakly.
class InstantSupportCommandHandler
    : public std::enable_shared_from_this<InstantSupportCommandHandler>
{
public:
    static constexpr std::uint32_t kServiceID = 17;
    static constexpr std::uint32_t kServiceDestination = 13;

    // What the handler uses outside itself; empty fields are the process's
    // own (a new secure channel, SecureNetworkSender, the IPC server's
    // receive path, the session environment's settings).
    struct Services
    {
        std::shared_ptr<klencrypt::ISecureNetwork> channel;
        // A command to the service under a process's ID.
        std::function<void(std::uint32_t senderID, const klhelper::BCommand& command)>
            sendToService;
        // A command into the IPC server as if that connector had sent it;
        // false without an IPC server.
        std::function<bool(const std::shared_ptr<klhelper::BCommand>& command,
                           const std::shared_ptr<klhelper::CProcessConnector>& connector)>
            receiveFromConnector;
        std::shared_ptr<klhelper::ISettings> settings;
    };

    // The process-wide handler, made on first use.
    static std::shared_ptr<InstantSupportCommandHandler> Instance();
    // The process-wide handler if one was made (null otherwise).
    static std::shared_ptr<InstantSupportCommandHandler> Existing();
    // A handler of its own, receiving and watching the login as Instance's.
    static std::shared_ptr<InstantSupportCommandHandler> Create(Services services);
    // Replaces the process-wide handler (null forgets it).
    static void SetInstance(std::shared_ptr<InstantSupportCommandHandler> handler);

    ~InstantSupportCommandHandler();

    // The service accepted the process's registration (type 72, parameter
    // 4 the serialised provider registration); one entry per process.
    void RegisterProvider(const std::shared_ptr<klhelper::CProcessConnector>& connector,
                          const klhelper::BCommand& registration);
    void UnregisterConnector(std::int32_t connectorID);
    void SendProviderRegistrationAfterRemoteReboot(std::int32_t sessionNumber);

    // A class-21 message of the secure channel.
    void ReceivedSecureData(const klencrypt::SecureNetworkData& data);
    // The "Is_Logged_In" change: repeats the live registrations when the
    // machine is logged in now.
    void LoginChanged();

    // The provider registration (type 1, class 21) and its wrappers.
    static klhelper::BCommand MakeProviderRegistration(std::int32_t sessionNumber);
    static klhelper::BCommand MakeRegistrationRequest(std::int32_t sessionNumber);

    struct Entry
    {
        klhelper::SupportSessionIdentifier identifier;
        std::int32_t connectorID = 0;
        std::weak_ptr<klhelper::CProcessConnector> connector;
    };
    std::vector<Entry> GetEntries() const;

private:
    explicit InstantSupportCommandHandler(Services services);
    void Connect();
    Entry Lookup(std::int32_t sessionNumber) const;
    void ReceivedRequestConnection(const klencrypt::SecureNetworkData& data);
    void ReceivedNotification(const klencrypt::SecureNetworkData& data);
    void ReceivedProviderRegistrationError(const klencrypt::SecureNetworkData& data);

    Services m_services;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    boost::signals2::scoped_connection m_receiver;
    boost::signals2::scoped_connection m_login;
};

}  // namespace klnetwork
