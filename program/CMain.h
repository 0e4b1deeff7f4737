#pragma once

#include <memory>

#include <boost/signals2/connection.hpp>

namespace klhelper
{
class ArgumentSettings;
class ISettings;
}  // namespace klhelper

namespace klgui
{

class OwnAccountPublishing;
class SettingsObserver;

// The application object of the interface process. Start-up builds every
// process-wide object in a fixed order and links the interface to the
// network side; the shutdown and the final termination release them, each at
// most once per process however often they are called. Main thread.
class CMain
{
public:
    CMain();
    ~CMain();
    CMain(const CMain&) = delete;
    CMain& operator=(const CMain&) = delete;

    // True when the interface is ready; false when the service link could not
    // be created, or, as an agent, the service could not be reached.
    bool Startup();
    void ShutDownOnce();
    void TerminateOnce();

    // The start-up information values, sent to the service once by Startup.
    static void SendStartupInformation();

private:
    // The start-up's phases, in their order; each returns false when the
    // start-up cannot go on.
    // Settings given on the command line apply to the interface's settings
    // here and to the network side's when it runs in this process.
    std::shared_ptr<klhelper::ISettings> CreateSettingsAndLogging(
        klhelper::ArgumentSettings& arguments);
    static bool CreateServiceLink();
    void CreateSessionObjects(const std::shared_ptr<klhelper::ISettings>& settings);
    static bool LinkToNetworkSide(klhelper::ArgumentSettings& commandLine);
    static void CreateMainWindowObjects();

    // The shutdown's phases, in their order.
    static void ShutDownSessionsAndAccount();
    static void ShutDownInterface();
    static void ShutDownNetworkSideAndIo();

    std::shared_ptr<SettingsObserver> m_settingsObserver;
    std::unique_ptr<OwnAccountPublishing> m_ownAccountPublishing;
    // Takes out of the contact tree what the contact list says went away.
    boost::signals2::scoped_connection m_contactTreeRemovals;
    // Opens and closes the signed-in account's picture cache.
    boost::signals2::scoped_connection m_accountPicturesLogin;
};

}  // namespace klgui
