#pragma once

// The machine of the outgoing-session tests: its settings as the
// transport's, the session environment double, the loopback master (with
// the keys its encrypted route requests need) and the router behind the
// keep-alive server, and an interface process whose connector keeps what
// it is sent.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/io/CProcessConnector.h"
#include "core/wire/BCommand.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/legacy/CEncryption.h"
#include "network/sessions/outgoing/OutgoingSessionServices.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "tests/support/transport/RouterFixture.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"

namespace kltest
{

// An interface process's end of the link: keeps every command sent to it.
class RecordingConnector : public klhelper::CProcessConnector
{
public:
    static std::shared_ptr<RecordingConnector> Make(std::int32_t id, std::int32_t user)
    {
        auto connector = MakeConnector<RecordingConnector>();
        connector->SetID(id);
        connector->SetUserID(user);
        return connector;
    }
    RecordingConnector() : CProcessConnector(nullptr) {}

    bool SendBCommand(const klhelper::BCommand& command) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent.push_back(command);
        return true;
    }
    std::shared_ptr<klhelper::BCommand> ReadBCommand() override { return nullptr; }
    void Stop() override {}
    void CloseConnection(EventFuncError) override {}
    int GetConnectorType() const override { return ConnectorTypeInProcess; }
    std::shared_ptr<klhelper::IOStrand> GetStrand() const override { return nullptr; }

    std::vector<klhelper::BCommand> Sent() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<klhelper::BCommand> m_sent;
};

struct OutgoingSessionWorld
{
    static constexpr std::uint32_t kOwnID = 424242;
    static constexpr int kOSSession = 501;

    // The fixtures' servers need the transport's settings: they come first.
    struct TransportSettingsFirst
    {
        SettingsTestHome home;
        std::shared_ptr<klnetwork::MachineSettings> settings =
            std::make_shared<klnetwork::MachineSettings>();
        TransportSettingsFirst() { klasiolib::SetTransportSettings(settings); }
    } first;
    std::shared_ptr<klnetwork::MachineSettings> settings = first.settings;
    SessionEnvironmentDouble environment;
    KeepAliveServerFixture server;
    RouterFixture router{server};
    MasterServerFixture master;
    // What the own-key request answers (a key, or none).
    std::atomic<bool> ownKeyAvailable{true};

    OutgoingSessionWorld()
    {
        settings->SetProperty(klnetwork::MachineSettingsKeys::ConnectionProtocol, 8, true,
                              klhelper::ChangedByLogic);
        settings->SetProperty(klhelper::BaseSettingsKeys::ClientID, static_cast<int>(kOwnID), true,
                              klhelper::ChangedByLogic);
        environment.settings = settings;
        environment.routerPort = router.GetPort();
        if (klhelper::CEncryption::GetPublicKeysChecksum() == 0)
        {
            klhelper::CEncryption::GeneratePrivateKeys();
        }
        klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(master.MakeMasterKey());
        master.SetMode(MasterServerFixture::Mode::AsRequested);
        klnetwork::OutgoingSessionServices services;
        const std::uint16_t masterPort = master.GetPort();
        services.masterRoute = [masterPort]
        {
            klnetwork::MasterRoute route;
            route.kind = klasiolib::IConnection::PortIndexTcp;
            route.host = "127.0.0.1";
            route.port = masterPort;
            return route;
        };
        services.requestOwnPrivateKey = [this](klnetwork::OutgoingSessionServices::KeyHandler key)
        { key(ownKeyAvailable ? std::make_shared<klencrypt::CryptoKeyAES>(false) : nullptr); };
        klnetwork::SetOutgoingSessionServices(std::move(services));
    }

    ~OutgoingSessionWorld()
    {
        router.DropRoutingSessions();
        klasiolib::CAcceptServer::StopAllAcceptServers();
        klasiolib::CAcceptServer::ReleaseAllAcceptServers();
        for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
        {
            session->EndAllCarriers(false);
        }
        EXPECT_TRUE(WaitUntil(
            [] { return klasiolib::RemoteSessionManager::GetAllRemoteSessions().empty(); }));
        // Handlers already posted may still hold a record for a moment; the
        // next test must not find one.
        EXPECT_TRUE(WaitUntil(
            [] {
                return klnetwork::KLSessionInformationManager::GetInstance()
                    .GetSessions(-1)
                    .empty();
            }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        klnetwork::SetOutgoingSessionServices(klnetwork::OutgoingSessionServices());
        klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(nullptr);
        klasiolib::SetTransportSettings(nullptr);
    }

    // The interface process of the OS session, connected as the machine.
    std::shared_ptr<RecordingConnector> Interface(
        std::int32_t id = static_cast<std::int32_t>(kOwnID))
    {
        return RecordingConnector::Make(id, kOSSession);
    }

    // The first connect answer (type 2, class 2) the connector received.
    klhelper::BCommand AnswerOf(const RecordingConnector& connector)
    {
        klhelper::BCommand found;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                for (const auto& sent : connector.Sent())
                {
                    if (sent.GetCommandType() == 2 && sent.GetParamUChar(254).second == 2)
                    {
                        found = sent;
                        return true;
                    }
                }
                return false;
            }));
        return found;
    }

    // The traffic reports (class 2, type 12) the interface got.
    std::vector<klhelper::BCommand> TrafficReports() const
    {
        std::vector<klhelper::BCommand> reports;
        for (const auto& sent : environment.SentOfType(2, 12))
        {
            reports.push_back(sent.command);
        }
        return reports;
    }

    // The interface heard that the session ended.
    bool SessionEnded(std::uint32_t sessionID) const
    {
        for (const auto& sent : environment.SentOfType(2, 4))
        {
            if (sent.command.GetParamUInt(252).second == sessionID)
            {
                return true;
            }
        }
        return false;
    }

    // A loopback port nothing listens on.
    static std::uint16_t ClosedPort() { return 1; }
};

}  // namespace kltest
