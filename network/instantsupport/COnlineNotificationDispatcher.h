#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/signals2/connection.hpp>

#include "core/io/CProcessConnector.h"

namespace klhelper
{
class BCommand;
class ISettings;
}  // namespace klhelper

namespace klnetwork
{

// The stand-in for an interface process that is not running yet: it takes
// the place of the registering process of an instant-support code
// registered after a remote reboot. It drops (and logs) every command sent
// to it, reporting success, and never delivers one; it has no strand.
//
// Threads: any; it keeps no state.
class DummyProcessConnectorForInstantSupportRegistration : public klhelper::CProcessConnector
{
public:
    // Kept in a process-wide list for the life of the process, so that weak
    // references to it stay valid.
    static std::shared_ptr<DummyProcessConnectorForInstantSupportRegistration> Create(
        std::int32_t connectorID);

    bool SendBCommand(const klhelper::BCommand& command) override;
    std::shared_ptr<klhelper::BCommand> ReadBCommand() override;
    void Stop() override;
    void CloseConnection(EventFuncError reason) override;
    int GetConnectorType() const override;
    std::shared_ptr<klhelper::IOStrand> GetStrand() const override;

private:
    friend class klhelper::CProcessConnector;
    explicit DummyProcessConnectorForInstantSupportRegistration(std::int32_t connectorID);
};

std::shared_ptr<klhelper::CProcessConnector> CreateDummyConnector(std::int32_t connectorID);

// Tells a supporter through the master that this machine is online again
// after the supporter restarted it from a session (the "Restore_Session_"
// settings), and registers a stored instant-support code again on behalf of
// the interface. Restore values whose token is older than one hour are
// cleared.
//
// Threads: Send runs on the IPC server's thread or on the thread that
// changed "Is_Logged_In"; it takes no lock. The instance is made under a
// mutex.
class COnlineNotificationDispatcher
{
public:
    // What Send uses outside itself; empty fields are the process's own
    // (the session environment's settings, the master sender, the UTC clock,
    // the instant-support command handler).
    struct Services
    {
        std::shared_ptr<klhelper::ISettings> settings;
        std::function<bool(klhelper::BCommand& command, std::uint32_t ownID)> sendToMaster;
        std::function<boost::posix_time::ptime()> now;
        std::function<void(std::int32_t sessionNumber)> registerInstantSupport;
    };

    static COnlineNotificationDispatcher& Instance();
    explicit COnlineNotificationDispatcher(Services services = Services());

    // True when the notification was sent; `loginRequired` (once true, for
    // good) waits for "Is_Logged_In".
    bool Send(bool loginRequired);
    // Connects the "Is_Logged_In" change of the settings.
    void StartWatchingLogin(klhelper::ISettings& settings);

    // Whether a token issued at the text's time ("YYYYMMDDTHHMMSS" with an
    // optional fraction, UTC) is still valid at `now` (one hour).
    static bool IsTokenValid(const std::wstring& tokenTime, const boost::posix_time::ptime& now);
    static klhelper::BCommand MakeOnlineNotification(std::uint32_t ownID, std::uint32_t partnerID);

private:
    Services Resolved() const;
    void LoginChanged();

    Services m_services;
    bool m_loginRequired = false;
    boost::signals2::scoped_connection m_login;
};

}  // namespace klnetwork
