#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "datatransfer/cloudstorage/CloudStorageFileController.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klgui
{
namespace
{

struct Attached
{
    explicit Attached(std::uint32_t mode) { connectParam->connectionMode = mode; }
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    kltest::TestUserSettings settings;
};

TEST(DataTransceiverManagerGUITest, TheFactoryMakesTheKindOfTheRoleWhoseSessionGetsTheFeatures)
{
    EXPECT_FALSE(DataTransceiverManagerGUI::Create(0));
    EXPECT_FALSE(DataTransceiverManagerGUI::Create(3));
    for (const std::uint32_t role : {1u, 2u})
    {
        SCOPED_TRACE(role);
        Attached session(1);
        const auto manager = DataTransceiverManagerGUI::Create(role);
        ASSERT_TRUE(manager);
        EXPECT_EQ(
            static_cast<bool>(std::dynamic_pointer_cast<DataTransceiverManagerGUI_Client>(manager)),
            role == 1);
        EXPECT_EQ(
            static_cast<bool>(std::dynamic_pointer_cast<DataTransceiverManagerGUI_Server>(manager)),
            role == 2);
        manager->InitializeSession(role, session.connectParam->GetParticipantManager(),
                                   &session.settings, session.connectParam, nullptr);
        EXPECT_TRUE(manager->GetClassicalFileTransfer());
        EXPECT_TRUE(manager->GetFileBox());
        EXPECT_TRUE(manager->GetClipboard());
        EXPECT_FALSE(manager->GetSendFile());
        ASSERT_TRUE(manager->GetSessionOptions());
        EXPECT_EQ(manager->GetSessionOptions()->GetRole(), role);
        EXPECT_EQ(manager->GetClassicalFileTransfer()->GetSessionOptions(),
                  manager->GetSessionOptions());
    }
}

TEST(DataTransceiverManagerGUITest, MissingInputsLeaveTheManagerEmpty)
{
    Attached session(1);
    const auto manager = std::make_shared<DataTransceiverManagerGUI_Server>();
    manager->InitializeSession(2, nullptr, &session.settings, session.connectParam, nullptr);
    manager->InitializeSession(2, session.connectParam->GetParticipantManager(), nullptr,
                               session.connectParam, nullptr);
    manager->InitializeSession(2, session.connectParam->GetParticipantManager(), &session.settings,
                               std::weak_ptr<klshared::CConnectParam>(), nullptr);
    EXPECT_FALSE(manager->GetClassicalFileTransfer());
    EXPECT_FALSE(manager->ProcessCloudStorageCommand(std::make_shared<klhelper::BCommand>(88)));
}

TEST(DataTransceiverManagerGUITest, OnlyTheServedSideReportsAndStopsTransfers)
{
    const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(2, 5);
    const kltest::ScopedSessionEndpoint installed(endpoint);
    const auto socket = klshared::CPseudoSocket::Create();
    socket->SetSocketID(4712);
    Attached session(1);
    const auto server = std::make_shared<DataTransceiverManagerGUI_Server>();
    const auto client = std::make_shared<DataTransceiverManagerGUI_Client>();
    const klhelper::ParticipantIdentifier partner(0x0A000002, 3);
    for (const std::shared_ptr<DataTransceiverManagerGUI>& manager :
         {std::static_pointer_cast<DataTransceiverManagerGUI>(server),
          std::static_pointer_cast<DataTransceiverManagerGUI>(client)})
    {
        SCOPED_TRACE(manager == server ? "server" : "client");
        manager->InitializeSession(manager == server ? 2 : 1,
                                   session.connectParam->GetParticipantManager(), &session.settings,
                                   session.connectParam, socket);
        EXPECT_TRUE(manager->GetTransferLog());
        manager->GetOrCreateParticipantOptions(partner);
        EXPECT_FALSE(manager->IsTransferRunning(klhelper::InvalidParticipantIdentifier));
        // The partner opens a classic file transfer: on the served side a
        // server thread runs for it.
        auto request = std::make_shared<klhelper::BCommand>(200, 4, nullptr);
        request->SetParticipantIdentifier(partner);
        manager->ForwardLegacyFileTransferCommand(request, manager == server ? 2 : 1);
        EXPECT_EQ(manager->IsTransferRunning(klhelper::InvalidParticipantIdentifier),
                  manager == server);
        EXPECT_EQ(manager->IsFeatureRunning(0, partner), manager == server);
        EXPECT_FALSE(manager->IsFeatureRunning(3, klhelper::InvalidParticipantIdentifier));
        manager->StopTransfers(false);
        EXPECT_FALSE(manager->IsTransferRunning(klhelper::InvalidParticipantIdentifier));
    }
    // A new session set-up makes a new transfer log.
    const auto log = server->GetTransferLog();
    server->InitializeSession(2, session.connectParam->GetParticipantManager(), &session.settings,
                              session.connectParam, socket);
    EXPECT_NE(server->GetTransferLog(), log);

    // A cloud-file list goes to the cloud-storage controller; other types do not.
    EXPECT_TRUE(server->ProcessCloudStorageCommand(std::make_shared<klhelper::BCommand>(88)));
    EXPECT_FALSE(server->ProcessCloudStorageCommand(std::make_shared<klhelper::BCommand>(89)));
}

}  // namespace
}  // namespace klgui
