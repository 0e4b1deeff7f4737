#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include <boost/signals2/connection.hpp>

#include "network/securenetwork/channel/SecureNetworkState.h"
#include "network/securenetwork/neighbours/NetworkSideNeighbours.h"

namespace klnetwork
{

// The secure channel of one network side: the state every facade shares
// (implementation, connection map, retry logic, certificate data, running
// time-outs), the network side's objects the channel uses, and the choice
// of the root certificate. The process uses Default(); a test may make one
// context per simulated machine and must Shut it down.
//
// Threads: any. The neighbours are read as a copy under their own mutex.
class SecureNetworkContext : public klencrypt::SecureNetworkState,
                             public std::enable_shared_from_this<SecureNetworkContext>
{
public:
    // The built-in root for the setting "UseTestMasterKeys"; tests may choose
    // their own.
    using RootCertificateChooser = std::function<klencrypt::Certificate(bool useTestRoot)>;

    explicit SecureNetworkContext(std::shared_ptr<klencrypt::SecureChannelTimers> timers);
    ~SecureNetworkContext() override;

    // The process's context, created on first use with the system's timers.
    static std::shared_ptr<SecureNetworkContext> Default();

    void SetNeighbours(NetworkSideNeighbours neighbours);
    NetworkSideNeighbours GetNeighbours() const;
    // The neighbours' settings alone, for the own ID of every packet.
    std::shared_ptr<klhelper::ISettings> GetSettings() const;
    // What every router command asks of the neighbours, in one look.
    struct RouterCommandNeighbours
    {
        std::shared_ptr<klhelper::ISettings> settings;
        std::shared_ptr<ITerminalServerRegistry> terminalServer;
        std::shared_ptr<IKeepAliveRouterPath> routerPath;
    };
    RouterCommandNeighbours GetRouterCommandNeighbours() const;

    void SetRootCertificateChooser(RootCertificateChooser chooser);
    klencrypt::Certificate ChooseRootCertificate(bool useTestRoot) const;

    // The one-time initialisation: the channel objects, the reset of the
    // connections at logout ("Is_Logged_In" false) and the certificate data
    // from "Certificate" and "CertificateKey". Runs once; later calls return
    // at once.
    void EnsureInitialised();

    // Shuts the channel down through a facade of this context (for owners
    // that hold no facade, such as tests and the network side's stop).
    void Shutdown();

private:
    void LoadCertificateData(klhelper::ISettings& settings);

    mutable std::mutex m_neighboursMutex;
    NetworkSideNeighbours m_neighbours;
    RootCertificateChooser m_rootChooser;
    std::atomic<bool> m_initialised{false};
    boost::signals2::scoped_connection m_loginConnection;
};

}  // namespace klnetwork
