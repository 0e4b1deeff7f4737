#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/wire/BCommand.h"
#include "datatransfer/features/DataTransceiverSendFile.h"
#include "datatransfer/filesharing/DataTransceiverFileBox.h"
#include "datatransfer/filetransfer/DataTransceiverClassicalFileTransfer.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "datatransfer/transceiver/options/DataTransceiverParticipantOptions.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "datatransfer/transceiver/status/IDataTransceiverStatusHandler.h"
#include "settings/records/RCAccessControl.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/datatransfer/FakeFileBoxInstance.h"
#include "tests/support/datatransfer/RecordingClipboard.h"

namespace kldatatransceiver
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kFileBoxId = 7;
constexpr std::uint32_t kSendFileId = 8;

// The file box's instance records what it is handed.
class FileBoxInstanceFactory
{
public:
    FileBoxInstanceFactory()
    {
        DataTransceiverFileBox::SetInstanceFactory(
            m_link->Factory([](const DataTransceiverFileBox::InstanceParameters&)
                            { return ParticipantIdentifier(); }));
    }
    ~FileBoxInstanceFactory() { DataTransceiverFileBox::SetInstanceFactory(nullptr); }

private:
    const std::shared_ptr<kltest::FakeFileBoxLink> m_link =
        std::make_shared<kltest::FakeFileBoxLink>();
};

std::shared_ptr<DataTransceiverManager> FullManager()
{
    const FileBoxInstanceFactory factory;
    const kltest::RecordingClipboardMaker clipboardMaker;
    auto manager = std::make_shared<DataTransceiverManager>();
    manager->CreateInstances(nullptr, 0x1F);
    manager->GetFileBox()->CreateInstance(DataTransceiverFileBox::kInstanceKind, nullptr, nullptr,
                                          0, {});
    manager->RegisterDataTransceiverId(kFileBoxId, 1);
    manager->RegisterDataTransceiverId(kSendFileId, 2);
    return manager;
}

std::vector<std::wstring> FileBoxCalls(const DataTransceiverManager& manager)
{
    const auto instance = std::dynamic_pointer_cast<kltest::FakeFileBoxInstance>(
        manager.GetFileBox()->GetInstance(DataTransceiverFileBox::kInstanceKind));
    return instance ? instance->calls : std::vector<std::wstring>{L"no instance"};
}

// Every call the features were handed, each named by its feature.
std::vector<std::wstring> AllCalls(const DataTransceiverManager& manager)
{
    std::vector<std::wstring> calls;
    const std::pair<const wchar_t*, std::vector<std::wstring>> features[] = {
        {L"file box", FileBoxCalls(manager)},
        {L"clipboard", kltest::RecordingClipboardMaker::Of(manager.GetClipboard())->GetCalls()},
    };
    for (const auto& [name, list] : features)
    {
        for (const auto& call : list)
        {
            calls.push_back(std::wstring(name) + L": " + call);
        }
    }
    return calls;
}

std::shared_ptr<BCommand> Command(std::uint8_t type, std::function<void(BCommand&)> fill)
{
    auto command = std::make_shared<BCommand>(type, 4, nullptr);
    fill(*command);
    return command;
}

void Byte(BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

void TwoBytes(BCommand& command, std::uint8_t number)
{
    const std::uint8_t bytes[2] = {7, 0};
    command.AddParam(number, bytes, 2);
}

// The send-file feature keeps its instance's DT id registered with its own
// class: a locally created instance, and the partner's ID adopted later,
// both receive the partner's file lists.
TEST(DataTransceiverManagerTest, TheSendFileInstanceReceivesItsPartnersCommands)
{
    auto manager = std::make_shared<DataTransceiverManager>();
    manager->CreateInstances(nullptr, DataTransceiverManager::kFeatureSendFile);
    const auto sendFile = manager->GetSendFile();
    EXPECT_FALSE(sendFile->CreateInstance(1, nullptr, {}, 1, nullptr));
    EXPECT_FALSE(sendFile->GetInstance());
    ASSERT_TRUE(sendFile->CreateInstance(2, nullptr, {}, 1, nullptr));
    const auto instance = sendFile->GetInstance();
    const std::uint32_t drawn = instance->GetDataTransceiverId();
    ASSERT_NE(drawn, 0u);
    EXPECT_EQ(manager->GetDataTransceiverKind(drawn), 2u);
    ASSERT_TRUE(instance->Activate());

    const auto list = [](std::uint32_t id)
    {
        LegacyFileInfoGroup group;
        group.Add(LegacyFileInfo(41, "a.txt", "", 3, 0, {}, {}));
        return Command(62, [id, group](BCommand& c)
                       { c.AddParamUInt(1, id), c.AddParam(3, group.Serialize(true)); });
    };
    manager->ProcessCommand(list(drawn));
    EXPECT_EQ(instance->GetRemoteFileInfos().Size(), 1u);

    manager->ProcessCommand(Command(61, [](BCommand& c) { c.AddParamUInt(1, 77), Byte(c, 2, 2); }));
    EXPECT_EQ(instance->GetDataTransceiverId(), 77u);
    EXPECT_EQ(manager->GetDataTransceiverKind(77), 2u);
    EXPECT_NE(manager->GetDataTransceiverKind(drawn), 2u);
    instance->RemoveRemoteFile(41);
    manager->ProcessCommand(list(77));
    EXPECT_EQ(instance->GetRemoteFileInfos().Size(), 1u);

    // An ID adopted before any instance is the next instance's.
    auto adopting = std::make_shared<DataTransceiverManager>();
    adopting->CreateInstances(nullptr, DataTransceiverManager::kFeatureSendFile);
    adopting->GetSendFile()->SetDataTransceiverId(55);
    EXPECT_EQ(adopting->GetDataTransceiverKind(55), 2u);
    ASSERT_TRUE(adopting->GetSendFile()->CreateInstance(2, nullptr, {}, 1, nullptr));
    EXPECT_EQ(adopting->GetSendFile()->GetInstance()->GetDataTransceiverId(), 55u);

    // A second instance keeps the ID and replaces the first.
    ASSERT_TRUE(sendFile->CreateInstance(2, nullptr, {}, 1, nullptr));
    EXPECT_NE(sendFile->GetInstance(), instance);
    EXPECT_EQ(sendFile->GetInstance()->GetDataTransceiverId(), 77u);
}

TEST(DataTransceiverManagerTest, RoutesEveryCommandToTheFeatureThatOwnsIt)
{
    const struct
    {
        const char* name;
        std::shared_ptr<BCommand> command;
        int side;  // -1: ProcessCommand, else ForwardLegacyFileTransferCommand
        std::wstring expected;
    } cases[] = {
        {"11 legacy clipboard", Command(11, [](BCommand&) {}), -1,
         L"clipboard: ReceivedClipboard 11"},
        {"61 class 2 adopts the DT id at the send-file feature",
         Command(61, [](BCommand& c) { c.AddParamUInt(1, 7), Byte(c, 2, 2); }), -1, L""},
        {"61 with DT id 0", Command(61, [](BCommand& c) { c.AddParamUInt(1, 0), Byte(c, 2, 1); }),
         -1, L""},
        {"61 with a two-byte DT id",
         Command(61, [](BCommand& c) { TwoBytes(c, 1), Byte(c, 2, 2); }), -1, L""},
        {"61 of another class",
         Command(61, [](BCommand& c) { c.AddParamUInt(1, 5), Byte(c, 2, 3); }), -1, L""},
        {"62 for the file box", Command(62, [](BCommand& c) { c.AddParamUInt(1, kFileBoxId); }), -1,
         L"file box: ProcessInfos 62"},
        {"62 for the send-file feature",
         Command(62, [](BCommand& c) { c.AddParamUInt(1, kSendFileId); }), -1, L""},
        {"62 for an unregistered DT id", Command(62, [](BCommand& c) { c.AddParamUInt(1, 99); }),
         -1, L""},
        {"62 without DT id", Command(62, [](BCommand&) {}), -1, L""},
        {"63 by DT id 1", Command(63, [](BCommand& c) { c.AddParamUInt(1, kFileBoxId); }), -1,
         L"file box: ProcessChunks 63"},
        {"63 by DT id 2",
         Command(63, [](BCommand& c) { c.AddParamUInt(1, kSendFileId), Byte(c, 101, 3); }), -1,
         L""},
        {"63 with a two-byte DT id is DT id 0",
         Command(63, [](BCommand& c) { TwoBytes(c, 1), Byte(c, 101, 3); }), -1, L""},
        {"63 by options kind 3", Command(63, [](BCommand& c) { Byte(c, 101, 3); }), -1,
         L"clipboard: ProcessCommand 63"},
        {"63 by options kind 2 does nothing", Command(63, [](BCommand& c) { Byte(c, 101, 2); }), -1,
         L""},
        {"63 by options kind 1", Command(63, [](BCommand& c) { Byte(c, 101, 1); }), -1, L""},
        {"63 without either", Command(63, [](BCommand&) {}), -1, L""},
        {"63 by an unknown kind", Command(63, [](BCommand& c) { Byte(c, 101, 9); }), -1, L""},
        {"another type", Command(64, [](BCommand&) {}), -1, L""},
        {"200 of a served session", Command(200, [](BCommand&) {}), 2, L""},
        {"201 of a client", Command(201, [](BCommand&) {}), 1, L""},
        {"255 of a client without a client thread is dropped", Command(255, [](BCommand&) {}), 1,
         L""},
        {"a type below 200 of a served session", Command(64, [](BCommand&) {}), 2, L""},
        {"29 of the session itself", Command(29, [](BCommand& c) { Byte(c, 1, 1); }), 0, L""},
    };
    // What the classic file transfer (without session options here) logs.
    const std::map<std::string, std::string> classicLogs = {
        {"200 of a served session",
         "ReceivedLegacyServerCommand: Recipient not found. CommandType 200"},
        {"201 of a client", "ReceivedLegacyClientCommand: Recipient not found. CommandType 201"},
        {"a type below 200 of a served session",
         "ReceivedLegacyCommand: Unexpected CommandType 64"},
        {"29 of the session itself", "ReceivedLegacySessionCommand: serverInstanceOptions not set"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto classicLog = classicLogs.find(c.name);
        const kltest::LogFileCapture log;
        const auto manager = FullManager();
        if (c.side < 0)
        {
            manager->ProcessCommand(c.command);
        }
        else
        {
            manager->ForwardLegacyFileTransferCommand(c.command,
                                                      static_cast<std::uint32_t>(c.side));
        }
        const auto calls = AllCalls(*manager);
        EXPECT_EQ(calls, c.expected.empty() ? std::vector<std::wstring>{}
                                            : std::vector<std::wstring>{c.expected});
        if (classicLog == classicLogs.end())
        {
            EXPECT_EQ(log.CountContaining("DataTransceiverClassicalFileTransfer::"), 0u);
        }
        else
        {
            EXPECT_TRUE(log.Contains(classicLog->second)) << log.Text();
        }
    }
}

TEST(DataTransceiverManagerTest, AFileBoxInitRegistersItsDataTransceiverId)
{
    const auto manager = FullManager();
    EXPECT_EQ(manager->GetDataTransceiverKind(9), DataTransceiverManager::kUnknownKind);
    manager->ProcessCommand(Command(61, [](BCommand& c) { c.AddParamUInt(1, 9), Byte(c, 2, 1); }));
    EXPECT_EQ(manager->GetDataTransceiverKind(9), 1u);
    manager->ProcessCommand(Command(62, [](BCommand& c) { c.AddParamUInt(1, 9); }));
    EXPECT_EQ(FileBoxCalls(*manager), std::vector<std::wstring>{L"ProcessInfos 62"});
    manager->UnregisterDataTransceiverId(9);
    EXPECT_EQ(manager->GetDataTransceiverKind(9), DataTransceiverManager::kUnknownKind);
}

TEST(DataTransceiverManagerTest, WithoutFeaturesEveryCommandIsDropped)
{
    const auto manager = std::make_shared<DataTransceiverManager>();
    manager->ProcessCommand(Command(11, [](BCommand&) {}));
    manager->ProcessCommand(Command(63, [](BCommand& c) { Byte(c, 101, 3); }));
    manager->ForwardLegacyFileTransferCommand(Command(200, [](BCommand&) {}), 2);
    manager->ProcessCommand(nullptr);
    EXPECT_FALSE(manager->GetClipboard());
    EXPECT_FALSE(manager->GetClassicalFileTransfer());
    EXPECT_TRUE(manager->GetFileShareController().expired());
}

TEST(DataTransceiverManagerTest, CreateInstancesKeepsOrReplacesFeaturesByBit)
{
    const auto manager = std::make_shared<DataTransceiverManager>();
    manager->CreateInstances(nullptr, 0x1D);
    EXPECT_TRUE(manager->GetFileBox());
    EXPECT_TRUE(manager->GetClipboard());
    EXPECT_TRUE(manager->GetClassicalFileTransfer());
    EXPECT_FALSE(manager->GetSendFile());
    EXPECT_FALSE(manager->GetFileShareController().expired());
    EXPECT_FALSE(manager->GetCloudStorageFileController().expired());

    manager->SetSessionOptions(2, nullptr, std::weak_ptr<klshared::CConnectParam>(), true);
    EXPECT_EQ(manager->GetClassicalFileTransfer()->GetSessionOptions(),
              manager->GetSessionOptions());
    manager->GetOrCreateParticipantOptions(ParticipantIdentifier(5));
    const auto fileBox = manager->GetFileBox();
    const auto transfer = manager->GetClassicalFileTransfer();
    const auto controller = manager->GetFileShareController().lock();

    manager->CreateInstances(nullptr, 0x12);
    EXPECT_EQ(manager->GetFileBox(), fileBox);
    EXPECT_NE(manager->GetClassicalFileTransfer(), transfer);
    EXPECT_NE(manager->GetFileShareController().lock(), controller);
    EXPECT_TRUE(manager->GetSendFile());
    EXPECT_FALSE(manager->GetSessionOptions());
    EXPECT_FALSE(manager->GetParticipantOptions(ParticipantIdentifier(5)));
}

TEST(DataTransceiverManagerTest, FreshDataTransceiverIdsAreNeverZeroOrRegistered)
{
    const auto manager = std::make_shared<DataTransceiverManager>();
    for (int i = 0; i < 64; ++i)
    {
        const std::uint32_t id = manager->NewDataTransceiverId();
        EXPECT_NE(id, 0u);
        EXPECT_EQ(manager->GetDataTransceiverKind(id), DataTransceiverManager::kUnknownKind);
        manager->RegisterDataTransceiverId(id, 1);
    }
}

TEST(DataTransceiverManagerTest, ParticipantsGetOptionsAccessAndTheClipboard)
{
    const auto manager = FullManager();
    manager->SetSessionOptions(1, nullptr, std::weak_ptr<klshared::CConnectParam>(), false);
    const ParticipantIdentifier partner(0x0A000002, 3);

    // Connection information without the clipboard value sets the identifier only.
    BCommand plain(37, 4, nullptr);
    plain.SetParticipantIdentifier(partner);
    plain.AddParamUInt(74, 6);
    manager->ReceivedConnectionInfo(plain);
    const auto options = manager->GetParticipantOptions(partner);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->GetClipboardOptions()->GetParticipantIdentifier(), partner);
    EXPECT_EQ(options->GetClipboardOptions()->GetVersion(), 0u);
    EXPECT_FALSE(options->GetClipboardOptions()->GetStatusHandler());
    EXPECT_EQ(options->GetClassicalFileTransferOptions()->GetSessionRole(), 1u);

    BCommand withClipboard = plain;
    withClipboard.AddParamUInt(71, 2);
    manager->ReceivedConnectionInfo(withClipboard);
    EXPECT_EQ(manager->GetParticipantOptions(partner), options);
    EXPECT_EQ(options->GetClipboardOptions()->GetClipboardVersion(), 2);
    EXPECT_EQ(options->GetClipboardOptions()->GetVersion(), 6u);
    ASSERT_TRUE(options->GetClipboardOptions()->GetStatusHandler());
    EXPECT_EQ(options->GetClipboardOptions()->GetStatusHandler()->GetKind(), 4u);

    klclientbase::RCAccessControl access(klclientbase::RCAccessControl::kCustomProfile);
    access.SetFileTransfer(0);
    manager->UpdateParticipantAccess(partner, access);
    EXPECT_TRUE(options->GetClassicalFileTransferOptions()->IsAccessGranted());
    EXPECT_TRUE(options->GetClipboardOptions()->IsAccessGranted());
    access.SetFileTransfer(1);
    manager->UpdateParticipantAccess(partner, access);
    EXPECT_FALSE(options->GetClassicalFileTransferOptions()->IsAccessGranted());

    const auto clipboard = kltest::RecordingClipboardMaker::Of(manager->GetClipboard());
    manager->SetFeatureEnabled(partner, 3, true, access);
    EXPECT_FALSE(clipboard->HasRecipient(partner));
    manager->EnableParticipantFeatures(partner, access);
    EXPECT_TRUE(clipboard->HasRecipient(partner));
    manager->SetFeatureEnabled(partner, 4, false, access);
    EXPECT_FALSE(clipboard->HasRecipient(partner));

    // A participant without options is removed, never added.
    const ParticipantIdentifier stranger(0x0A000003, 1);
    manager->SetFeatureEnabled(stranger, 4, true, access);
    EXPECT_FALSE(clipboard->HasRecipient(stranger));

    manager->SynchronizeParticipants({stranger, partner}, access);
    EXPECT_TRUE(clipboard->HasRecipient(partner));
    EXPECT_FALSE(clipboard->HasRecipient(stranger));
}

// A partner's information that came before it joined the session's meeting
// names it by its machine with this side's session number; the meeting names
// it otherwise, and its clipboard's private stream must name it that way.
TEST(DataTransceiverManagerTest, APartnerNamedBeforeItJoinedTheMeetingIsTakenUnderItsListedName)
{
    const auto manager = FullManager();
    manager->SetSessionOptions(1, nullptr, std::weak_ptr<klshared::CConnectParam>(), false);
    const auto clipboard = kltest::RecordingClipboardMaker::Of(manager->GetClipboard());
    klclientbase::RCAccessControl access(klclientbase::RCAccessControl::kCustomProfile);
    const ParticipantIdentifier own(0x0A000001, 7);
    const auto informationFrom = [&manager](const ParticipantIdentifier& sender)
    {
        BCommand information(37, 4, nullptr);
        information.SetParticipantIdentifier(sender);
        information.AddParamUInt(71, 2);
        manager->ReceivedConnectionInfo(information);
        return manager->GetParticipantOptions(sender);
    };
    const ParticipantIdentifier early(0x0A000002, 7);
    const ParticipantIdentifier listed(0x0A000002, 9);
    const auto options = informationFrom(early);

    manager->SynchronizeParticipants({own}, access);
    EXPECT_EQ(manager->GetParticipantOptions(early), options);
    EXPECT_FALSE(manager->GetParticipantOptions(listed));

    manager->SynchronizeParticipants({own, listed}, access);
    EXPECT_FALSE(manager->GetParticipantOptions(early));
    EXPECT_EQ(manager->GetParticipantOptions(listed), options);
    EXPECT_EQ(options->GetClipboardOptions()->GetParticipantIdentifier(), listed);
    EXPECT_TRUE(clipboard->HasRecipient(listed));

    // Two listed participants of one machine, or one with options of its
    // own: the early name stays as it is.
    const ParticipantIdentifier twoEarly(0x0A000003, 7);
    const auto twoOptions = informationFrom(twoEarly);
    const ParticipantIdentifier taken(0x0A000004, 7);
    const auto takenOptions = informationFrom(taken);
    const auto ownOptions = informationFrom(ParticipantIdentifier(0x0A000004, 9));
    manager->SynchronizeParticipants(
        {own, listed, ParticipantIdentifier(0x0A000003, 9), ParticipantIdentifier(0x0A000003, 10),
         ParticipantIdentifier(0x0A000004, 9)},
        access);
    EXPECT_EQ(manager->GetParticipantOptions(twoEarly), twoOptions);
    EXPECT_EQ(manager->GetParticipantOptions(taken), takenOptions);
    EXPECT_EQ(manager->GetParticipantOptions(ParticipantIdentifier(0x0A000004, 9)), ownOptions);
    EXPECT_EQ(manager->GetParticipantOptions(listed), options);
}

}  // namespace
}  // namespace kldatatransceiver
