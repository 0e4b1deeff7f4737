#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "session/CEventProperties.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "settings/records/RCAccessControl.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;

// Records what the endpoint asks of its data transceiver.
class RecordingTransceiver : public IDataTransceiverManagerGUI
{
public:
    explicit RecordingTransceiver(std::uint32_t kind) : madeFor(kind) {}

    void InitializeSession(std::uint32_t role,
                           const std::shared_ptr<klshared::CParticipantManager>& participantManager,
                           klhelper::ISettings* settings,
                           const std::weak_ptr<klshared::CConnectParam>& connectParam,
                           const std::shared_ptr<klshared::CPseudoSocket>& socket) override
    {
        initialisedAs.push_back(role);
        initialisedParticipants = participantManager;
        initialisedSettings = settings;
        initialisedParam = connectParam.lock();
        initialisedSocket = socket;
    }
    void SetupFileSharing(const std::shared_ptr<klshared::CConnectParam>& param,
                          const std::shared_ptr<klshared::CPseudoSocket>& socket,
                          const std::shared_ptr<CServerClientBaseGUI>& endpoint) override
    {
        fileSharingSetups.push_back({param, socket, endpoint});
    }
    void ConnectFileSharingToWidgets(const std::shared_ptr<CServerClientBaseGUI>&) override {}
    void ReceivedPartnerInformation(const BCommand&, const klclientbase::RCAccessControl&) override
    {
    }
    void SynchronizeParticipants(const std::vector<klhelper::ParticipantIdentifier>&,
                                 const klclientbase::RCAccessControl&) override
    {
    }
    void ProcessCommand(const std::shared_ptr<BCommand>& command) override
    {
        processed.push_back(command->GetCommandType());
    }
    void ForwardLegacyFileTransferCommand(const std::shared_ptr<BCommand>& command,
                                          std::uint32_t side) override
    {
        forwarded.emplace_back(command->GetCommandType(), side);
    }
    bool ProcessCloudStorageCommand(const std::shared_ptr<BCommand>&) override { return false; }
    bool IsTransferRunning(const klhelper::ParticipantIdentifier&) const override { return false; }
    void StopTransfers(bool) override {}
    void SetClipboardSyncEnabled(const klhelper::ParticipantIdentifier& participant, bool enabled,
                                 const klclientbase::RCAccessControl& access) override
    {
        clipboard.emplace_back(participant, enabled);
        clipboardAccess.push_back(access.GetProfile());
    }
    void ApplyParticipantAccessControl(const klhelper::ParticipantIdentifier& participant,
                                       const klclientbase::RCAccessControl& access) override
    {
        participantAccess.emplace_back(participant, access.GetFileTransfer());
    }

    const std::uint32_t madeFor;
    std::vector<std::pair<klhelper::ParticipantIdentifier, bool>> clipboard;
    std::vector<int> clipboardAccess;
    std::vector<std::pair<klhelper::ParticipantIdentifier, int>> participantAccess;
    std::vector<std::uint32_t> initialisedAs;
    std::shared_ptr<klshared::CParticipantManager> initialisedParticipants;
    klhelper::ISettings* initialisedSettings = nullptr;
    std::shared_ptr<klshared::CConnectParam> initialisedParam;
    std::shared_ptr<klshared::CPseudoSocket> initialisedSocket;
    std::vector<std::uint8_t> processed;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> forwarded;
    struct Setup
    {
        std::shared_ptr<klshared::CConnectParam> param;
        std::shared_ptr<klshared::CPseudoSocket> socket;
        std::shared_ptr<CServerClientBaseGUI> endpoint;
    };
    std::vector<Setup> fileSharingSetups;
};

class DirectedEndpoint : public CServerClientBaseGUI
{
public:
    DirectedEndpoint(std::shared_ptr<klshared::CConnectParam> connectParam, int side)
        : CServerClientBaseGUI(std::move(connectParam)), m_side(side)
    {
    }
    int GetEndpointSide() const override { return m_side; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    const int m_side;
};

struct Direction
{
    const char* name;
    int endpointSide;
    std::uint32_t role;
};
// The outgoing session controller is side 2 and the client of its session,
// the incoming session side 1 and its served side.
const Direction kDirections[] = {
    {"outgoing", 2, IDataTransceiverManagerGUI::kRoleClient},
    {"incoming", 1, IDataTransceiverManagerGUI::kRoleServer},
};

class ServerClientBaseGUIDataTransceiverTest : public ::testing::Test
{
protected:
    ServerClientBaseGUIDataTransceiverTest()
    {
        klshared::SetUserSettings(settings);
        connectParam->sessionID = 4711;
        connectParam->connectionMode = 1;
    }
    ~ServerClientBaseGUIDataTransceiverTest() override
    {
        IDataTransceiverManagerGUI::SetFactory(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    // Installs a factory that makes recording managers and keeps them.
    void InstallFactory()
    {
        IDataTransceiverManagerGUI::SetFactory(
            [this](std::uint32_t role)
            {
                auto manager = std::make_shared<RecordingTransceiver>(role);
                made.push_back(manager);
                return manager;
            });
    }

    std::shared_ptr<DirectedEndpoint> MakeEndpoint(int side)
    {
        auto session = std::make_shared<DirectedEndpoint>(connectParam, side);
        session->SetSelfReference(session);
        session->SetPseudoSocket(socket);
        return session;
    }

    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::vector<std::shared_ptr<RecordingTransceiver>> made;
};

TEST_F(ServerClientBaseGUIDataTransceiverTest,
       AttachingMakesTheKindOfTheDirectionOnceAndInitialisesIt)
{
    InstallFactory();
    for (const Direction& direction : kDirections)
    {
        SCOPED_TRACE(direction.name);
        made.clear();
        const auto session = MakeEndpoint(direction.endpointSide);
        EXPECT_EQ(session->GetDataTransceiverManagerPtr(), nullptr);
        session->AttachDataTransceiverManager();
        ASSERT_EQ(made.size(), 1u);
        const auto& manager = made.front();
        EXPECT_EQ(session->GetDataTransceiverManagerPtr(), manager);
        EXPECT_EQ(manager->madeFor, direction.role);
        EXPECT_EQ(manager->initialisedAs, std::vector<std::uint32_t>{direction.role});
        EXPECT_EQ(manager->initialisedParam, connectParam);
        EXPECT_EQ(manager->initialisedParticipants, connectParam->GetParticipantManager());
        EXPECT_EQ(manager->initialisedSettings, settings.get());
        EXPECT_EQ(manager->initialisedSocket, socket);

        // Attached again, the session keeps its manager and initialises it
        // again.
        session->AttachDataTransceiverManager();
        EXPECT_EQ(made.size(), 1u);
        EXPECT_EQ(manager->initialisedAs,
                  (std::vector<std::uint32_t>{direction.role, direction.role}));
    }
}

TEST_F(ServerClientBaseGUIDataTransceiverTest, ASessionPlayerHasAManagerThatIsNotInitialised)
{
    InstallFactory();
    connectParam->connectionMode = 7;
    const auto session = MakeEndpoint(1);
    session->AttachDataTransceiverManager();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(session->GetDataTransceiverManagerPtr(), made.front());
    EXPECT_TRUE(made.front()->initialisedAs.empty());
}

TEST_F(ServerClientBaseGUIDataTransceiverTest, CommandsReachTheManagerOfTheSession)
{
    InstallFactory();
    struct Case
    {
        std::uint8_t type;
        bool processed;
        bool forwarded;
    };
    const Case cases[] = {
        {11, true, false},  {61, true, false},   {62, true, false},  {63, true, false},
        {200, false, true}, {255, false, true},  {10, false, false}, {60, false, false},
        {64, false, false}, {199, false, false},
    };
    for (const Direction& direction : kDirections)
    {
        SCOPED_TRACE(direction.name);
        made.clear();
        const auto session = MakeEndpoint(direction.endpointSide);
        session->AttachDataTransceiverManager();
        ASSERT_EQ(made.size(), 1u);
        const auto& manager = made.front();
        for (const Case& c : cases)
        {
            SCOPED_TRACE(static_cast<int>(c.type));
            manager->processed.clear();
            manager->forwarded.clear();
            auto command = std::make_shared<BCommand>(BCommand(c.type, 4, nullptr));
            // The derived sessions hand 11 and 61 to 63 on from their own
            // command handling; the session base takes the classic ones.
            EXPECT_EQ(session->ForwardDataTransceiverCommand(command), c.processed);
            EXPECT_EQ(session->HandleReceivedCommand(command), c.forwarded);
            EXPECT_EQ(manager->processed, c.processed ? std::vector<std::uint8_t>{c.type}
                                                      : std::vector<std::uint8_t>{});
            using Forwarded = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
            const Forwarded expected =
                c.forwarded ? Forwarded{{c.type, direction.role}} : Forwarded{};
            EXPECT_EQ(manager->forwarded, expected);
        }
    }
}

// Once the participants are synchronised, a session whose partner announced
// file sharing before the login sets it up; one without the flag waits for
// the data transceiver's own start, and another session's event is not its.
TEST_F(ServerClientBaseGUIDataTransceiverTest,
       TheSynchronisationSetsUpFileSharingWhenThePartnerAnnouncedIt)
{
    InstallFactory();
    struct Case
    {
        const char* name;
        bool announced;
        std::uint32_t eventSession;
        std::size_t setups;
    };
    const Case cases[] = {
        {"announced", true, 4711, 1},
        {"not announced", false, 4711, 0},
        {"another session's event", true, 4712, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        made.clear();
        connectParam->partnerFlag14 = c.announced;
        const auto session = MakeEndpoint(2);
        session->AttachDataTransceiverManager();
        ASSERT_EQ(made.size(), 1u);
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID,
                           static_cast<std::int32_t>(c.eventSession));
        session->HandleEvent(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
        const auto& setups = made.front()->fileSharingSetups;
        ASSERT_EQ(setups.size(), c.setups);
        if (c.setups != 0)
        {
            EXPECT_EQ(setups.front().param, connectParam);
            EXPECT_EQ(setups.front().socket, socket);
            EXPECT_EQ(setups.front().endpoint, session);
        }
    }
}

TEST_F(ServerClientBaseGUIDataTransceiverTest, WithoutAFactoryTheSessionWarnsOnceAndHasNone)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    const auto session = MakeEndpoint(1);
    session->AttachDataTransceiverManager();
    EXPECT_EQ(session->GetDataTransceiverManagerPtr(), nullptr);
    EXPECT_EQ(log.CountContaining("no data transceiver can be made here"), 1u);
    for (const std::uint8_t type : {11, 61, 63, 200})
    {
        auto command = std::make_shared<BCommand>(BCommand(type, 4, nullptr));
        EXPECT_FALSE(session->ForwardDataTransceiverCommand(command));
        EXPECT_FALSE(session->ForwardClassicFileTransferCommand(command));
    }
    EXPECT_EQ(log.CountContaining("no data transceiver can be made here"), 1u);
}

TEST_F(ServerClientBaseGUIDataTransceiverTest, ClipboardSyncAndAParticipantsRecordReachTheManager)
{
    const klhelper::ParticipantIdentifier participant(300, 4711);
    // Without a manager nothing happens.
    MakeEndpoint(2)->SetClipboardSyncEnabledFor(participant, true);

    InstallFactory();
    const auto session = MakeEndpoint(2);
    session->AttachDataTransceiverManager();
    ASSERT_EQ(made.size(), 1u);
    session->SetClipboardSyncEnabledFor(participant, true);
    session->SetClipboardSyncEnabledFor(participant, false);
    session->ApplyParticipantAccessControl(
        participant, klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile)
                         .SetFileTransfer(klclientbase::AccessAfterConfirmation));
    EXPECT_EQ(made[0]->clipboard, (std::vector<std::pair<klhelper::ParticipantIdentifier, bool>>{
                                      {participant, true}, {participant, false}}));
    // Under the session's own access control.
    EXPECT_EQ(made[0]->clipboardAccess.size(), 2u);
    EXPECT_EQ(made[0]->participantAccess,
              (std::vector<std::pair<klhelper::ParticipantIdentifier, int>>{
                  {participant, klclientbase::AccessAfterConfirmation}}));
}

}  // namespace
}  // namespace klgui
