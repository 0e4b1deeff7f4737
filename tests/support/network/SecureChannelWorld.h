#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>

#include "crypto/certificates/Certificate.h"
#include "network/securenetwork/binding/SecureNetwork.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/network/CertificateAuthorityAnswers.h"
#include "tests/support/network/InMemoryRouter.h"
#include "tests/support/network/ManualChannelTimers.h"

namespace klnetwork
{
class MachineSettings;
}

namespace klencrypt
{
class CryptoKeyRSA;
class SecureNetworkConnectionMap;
}  // namespace klencrypt

namespace kltest
{

class SecureChannelWorld;

// 2048-bit certificate key pairs, made once per test process (index 0, 1, …).
std::shared_ptr<klencrypt::CryptoKeyRSA> CachedCertificateKey(std::size_t index);

// The terminal-server registry of a simulated machine: its own ID and the
// IDs of its other OS sessions.
class FakeTerminalServer : public klnetwork::ITerminalServerRegistry
{
public:
    std::vector<std::uint32_t> GetRegisteredIDs() override { return registeredIDs; }
    int StartDesktopInSession(int osSession) override
    {
        desktopStarts.push_back(osSession);
        return desktopResult;
    }
    void SetRemoteSessionFlag(int osSession) override { remoteFlags.push_back(osSession); }

    std::vector<std::uint32_t> registeredIDs;
    int desktopResult = 7;
    std::vector<int> desktopStarts;
    std::vector<int> remoteFlags;
};

// One machine on the world's router: its settings ("ClientID", the test
// roots), its secure-channel context and the neighbours of that context.
class SimulatedMachine
{
public:
    SimulatedMachine(SecureChannelWorld& world, std::uint32_t id,
                     std::vector<std::uint32_t> providerIDs, std::size_t keyIndex);
    ~SimulatedMachine();

    std::uint32_t GetID() const { return m_id; }
    const std::vector<std::uint32_t>& GetProviderIDs() const { return m_providerIDs; }
    const std::shared_ptr<klnetwork::SecureNetworkContext>& GetContext() const { return m_context; }
    const std::shared_ptr<klnetwork::MachineSettings>& GetSettings() const { return m_settings; }
    const std::shared_ptr<FakeTerminalServer>& GetTerminalServer() const { return m_terminal; }
    // A new facade on the machine's context.
    std::shared_ptr<klnetwork::SecureNetwork> Network() const;
    std::shared_ptr<klencrypt::SecureNetworkConnectionMap> GetConnectionMap() const;
    klencrypt::CertificateData GetCertificateData() const;
    // Changes the machine's other IDs (as new OS sessions would).
    void SetProviderIDs(std::vector<std::uint32_t> providerIDs);
    void SetNeighbours(const klnetwork::NetworkSideNeighbours& neighbours);
    klnetwork::NetworkSideNeighbours GetNeighbours() const;

    // Receives a router command for one of the machine's IDs.
    void Receive(const klhelper::BCommand& command, std::uint32_t receiverID,
                 std::uint32_t senderID, const std::shared_ptr<klhelper::CRCmdAck>& ack);

private:
    SecureChannelWorld& m_world;
    const std::uint32_t m_id;
    std::vector<std::uint32_t> m_providerIDs;
    std::shared_ptr<klnetwork::MachineSettings> m_settings;
    std::shared_ptr<FakeTerminalServer> m_terminal;
    std::shared_ptr<klnetwork::SecureNetworkContext> m_context;
};

// The product's certificate authority (ID 14) for the world: it signs
// machine certificates (type 13), answers revocation checks (15) and hands
// out machine certificates through the secure channel (19), under the
// world's test root. Its answers can be changed per test.
class FakeCertificateAuthority : public CertificateAuthorityAnswers
{
public:
    explicit FakeCertificateAuthority(SecureChannelWorld& world);
    ~FakeCertificateAuthority();

    void Receive(const klhelper::BCommand& command, std::uint32_t receiverID,
                 std::uint32_t senderID, const std::shared_ptr<klhelper::CRCmdAck>& ack);
    SimulatedMachine& GetMachine() { return *m_machine; }

    // Answers only while set (the command is dropped otherwise).
    bool answering = true;

private:
    std::unique_ptr<SimulatedMachine> m_machine;
    boost::signals2::scoped_connection m_receiver;
};

// Machines joined by an in-memory router on a manual clock, with the
// certificate authority and a test root. Destroying the world shuts every
// context down.
//
// Threads: the test's thread.
class SecureChannelWorld
{
public:
    static constexpr std::uint32_t kAuthorityID = 14;

    // The root the machines trust: one made for the world (the contexts
    // choose it for the test roots), or the built-in test root, signed for
    // with the test deployment key, that contexts choose themselves.
    enum class Root
    {
        Generated,
        TestDeployment
    };

    explicit SecureChannelWorld(Root root = Root::Generated);
    ~SecureChannelWorld();

    SimulatedMachine& AddMachine(std::uint32_t id, std::vector<std::uint32_t> providerIDs = {});

    // Delivers router traffic until the router is idle.
    void Pump();
    // Moves the clock (pumping between the due calls), then pumps.
    void Advance(std::chrono::milliseconds step);
    // The router time: a fixed start plus the manual clock.
    boost::posix_time::ptime Now() const;

    InMemoryRouter& GetRouter() { return *m_router; }
    ManualChannelTimers& GetTimers() { return *m_timers; }
    const std::shared_ptr<ManualChannelTimers>& GetTimersPointer() const { return m_timers; }
    FakeCertificateAuthority& GetAuthority() { return *m_authority; }
    const std::shared_ptr<klencrypt::CryptoKeyRSA>& GetRootKey() const { return m_rootKey; }
    const klencrypt::Certificate& GetRoot() const { return m_root; }
    std::shared_ptr<klnetwork::IRouterClockSource> GetRouterClock() const { return m_clock; }

    // Makes a context on the world's clock that chooses the world's root for
    // the test roots.
    std::shared_ptr<klnetwork::SecureNetworkContext> MakeContext();

    // Connects `from` to `to` (both IDs owned by machines) by a first send
    // and pumps; the result of that send.
    boost::system::error_code Connect(SimulatedMachine& from, std::uint32_t to);

private:
    SettingsTestHome m_home;
    std::shared_ptr<ManualChannelTimers> m_timers;
    std::unique_ptr<InMemoryRouter> m_router;
    std::shared_ptr<klnetwork::IRouterClockSource> m_clock;
    const Root m_rootKind;
    std::shared_ptr<klencrypt::CryptoKeyRSA> m_rootKey;
    klencrypt::Certificate m_root;
    std::unique_ptr<FakeCertificateAuthority> m_authority;
    std::vector<std::unique_ptr<SimulatedMachine>> m_machines;
    std::size_t m_nextKey = 1;
};

}  // namespace kltest
