#include <gtest/gtest.h>

#include "core/wire/BCommand.h"
#include "datatransfer/features/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/features/FileSharingControllers.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/transceiver/DataTransceiverSessionOptions.h"
#include "session/connect/CConnectParam.h"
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

TEST(DataTransceiverManagerGUITest, AttachingCreatesTheSessionFeaturesExceptForTheSessionPlayer)
{
    const struct
    {
        std::uint32_t mode;
        bool features;
    } cases[] = {{1, true}, {5, true}, {9, true}, {7, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Attached session(c.mode);
        const auto server = std::make_shared<DataTransceiverManagerGUI_Server>();
        server->AttachSession(session.connectParam, nullptr, &session.settings);
        EXPECT_EQ(static_cast<bool>(server->GetClassicalFileTransfer()), c.features);
        EXPECT_EQ(static_cast<bool>(server->GetFileBox()), c.features);
        EXPECT_EQ(static_cast<bool>(server->GetClipboard()), c.features);
        EXPECT_FALSE(server->GetSendFile());
        if (c.features)
        {
            ASSERT_TRUE(server->GetSessionOptions());
            EXPECT_EQ(server->GetSessionOptions()->GetRole(), 2u);
            EXPECT_EQ(server->GetClassicalFileTransfer()->GetSessionOptions(),
                      server->GetSessionOptions());
        }

        const auto client = std::make_shared<DataTransceiverManagerGUI_Client>();
        client->AttachSession(session.connectParam, nullptr, &session.settings);
        if (c.features)
        {
            EXPECT_EQ(client->GetSessionOptions()->GetRole(), 1u);
        }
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
    manager->AttachSession(nullptr, nullptr, &session.settings);
    EXPECT_FALSE(manager->GetClassicalFileTransfer());
    EXPECT_FALSE(manager->ProcessCloudStorageCommand(std::make_shared<klhelper::BCommand>(88)));
}

TEST(DataTransceiverManagerGUITest, OnlyTheServedSideReportsAndStopsTransfers)
{
    Attached session(1);
    const auto server = std::make_shared<DataTransceiverManagerGUI_Server>();
    const auto client = std::make_shared<DataTransceiverManagerGUI_Client>();
    for (const std::shared_ptr<DataTransceiverManagerGUI>& manager :
         {std::static_pointer_cast<DataTransceiverManagerGUI>(server),
          std::static_pointer_cast<DataTransceiverManagerGUI>(client)})
    {
        manager->AttachSession(session.connectParam, nullptr, &session.settings);
        EXPECT_FALSE(manager->IsTransferRunning(klhelper::InvalidParticipantIdentifier));
        EXPECT_FALSE(manager->IsFeatureRunning(3, klhelper::InvalidParticipantIdentifier));
        manager->StopTransfers();
    }
    EXPECT_EQ(server->GetClassicalFileTransfer()->GetCalls(),
              std::vector<std::wstring>{L"StopServers 0"});
    EXPECT_TRUE(client->GetClassicalFileTransfer()->GetCalls().empty());

    EXPECT_TRUE(server->ProcessCloudStorageCommand(std::make_shared<klhelper::BCommand>(88)));
    EXPECT_EQ(server->GetCloudStorageFileController().lock()->GetCalls(),
              std::vector<std::wstring>{L"HandleCommand 88"});
}

}  // namespace
}  // namespace klgui
