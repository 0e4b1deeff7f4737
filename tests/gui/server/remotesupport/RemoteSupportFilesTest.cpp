#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>

#include "core/master/RSCmdType.h"
#include "core/master/RSCommandFields.h"
#include "core/text/TextConversion.h"
#include "datatransfer/features/DataTransceiverSendFile.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"
#include "tests/gui/server/remotesupport/RemoteSupportTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/datatransfer/SessionCommandLink.h"

namespace klremotesupport
{
namespace
{

using kltest::RemoteSupportSide;
using kltest::RSCommand;
using Script = kltest::ScriptedNetworkSide;
using Command = std::shared_ptr<klhelper::BCommand>;

std::string Sha256Of(const std::string& path)
{
    const auto result = kltest::RunProcess({"sha256sum", path});
    return result.exitStatus == 0 ? result.output.substr(0, 64) : std::string();
}

void WriteSeeded(const std::string& path, std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
    {
        out.put(static_cast<char>(generator()));
    }
}

// The ID list of command 59 as the partner reads it: per ID its length 4
// and the ID, both little-endian.
std::vector<std::uint8_t> IDRecords(const std::vector<std::uint32_t>& ids)
{
    std::vector<std::uint8_t> bytes;
    for (const auto id : ids)
    {
        for (const std::uint32_t value : {4u, id})
        {
            for (int shift = 0; shift < 32; shift += 8)
            {
                bytes.push_back(static_cast<std::uint8_t>(value >> shift));
            }
        }
    }
    return bytes;
}

std::vector<std::uint8_t> ParamBytes(const klhelper::BCommand& command, std::uint8_t number)
{
    const auto tuple = command.GetParam(number);
    return std::vector<std::uint8_t>(tuple.Data(), tuple.Data() + tuple.Length());
}

// The interface's side of the module: answers the questions as told.
class AnsweringReceiver : public ISendFileModuleUIReceiver
{
public:
    void UpdateStatus(const SendFileStatus& status) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        statuses.push_back(status);
    }
    void DisplayError(const std::wstring& text) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(text);
    }
    std::pair<ConflictResolutionChoice, bool> AskFileAlreadyExists(const std::wstring& name,
                                                                   int count) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        conflictQuestions.emplace_back(name, count);
        return {conflictAnswer, false};
    }
    std::pair<ReceiveFilesChoice, bool> AskReceiveOfferedFiles(const std::wstring& first, int count,
                                                               const std::wstring& partner) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++receiveQuestions;
        receiveAsked = {first, count, partner};
        return receiveAnswer;
    }
    void CloseAllDialogs() override { closed = true; }

    std::mutex mutex;
    std::vector<SendFileStatus> statuses;
    std::vector<std::wstring> errors;
    std::vector<std::pair<std::wstring, int>> conflictQuestions;
    int receiveQuestions = 0;
    std::tuple<std::wstring, int, std::wstring> receiveAsked;
    std::pair<ReceiveFilesChoice, bool> receiveAnswer{ReceiveAllow, false};
    ConflictResolutionChoice conflictAnswer = ConflictOverwrite;
    std::atomic<bool> closed{false};
};

// The supported side and a scripted supporter joined as the session's
// network side joins them: the supporter answers the handshake, offers
// files through a stream instance of its own, and the two participant
// managers hear the streams and subscriptions of both.
struct SupportedAndSupporter
{
    static constexpr std::uint32_t kSupporterSocket = 4601;

    SupportedAndSupporter()
    {
        supporterSocket->SetSocketID(kSupporterSocket);
        supporterParam->sessionID = RemoteSupportSide::kSession;
        supporterParam->GetParticipantManager()->SetMyParticipantIdentifier(side.partner);
        supporterParam->GetParticipantManager()->Received_MeetingCommand(
            Script::SynchronizationComplete());
        link.ObserveTypedRegistrations(
            [this](std::uint32_t, std::uint32_t streamId, std::uint32_t type)
            {
                if (type >= 14 && type <= 23)
                {
                    // The supported side's own streams, which the supporter
                    // subscribes at once.
                    side.PartnerSubscribes(streamId, type);
                    return;
                }
                for (const auto& param : {side.param, supporterParam})
                {
                    param->GetParticipantManager()->Received_MeetingCommand(
                        Script::RegisterStream(streamId, side.partner, type));
                }
            });
        link.Route(RemoteSupportSide::kSession, [this](const Command& c) { FromSupported(c); });
        link.Route(kSupporterSocket, [this](const Command& c) { FromSupporter(c); });
    }

    ~SupportedAndSupporter()
    {
        link.WaitIdle();
        link.Route(RemoteSupportSide::kSession, {});
        link.Route(kSupporterSocket, {});
        link.ObserveTypedRegistrations({});
        if (supporter)
        {
            supporter->SetGuiCallback(nullptr);
        }
    }

    void CloseStream(const Command& command)
    {
        for (const auto& param : {side.param, supporterParam})
        {
            param->GetParticipantManager()->Received_MeetingCommand(
                Script::CloseStream(command->GetParamUInt(3).second));
        }
    }

    void FromSupported(const Command& command)
    {
        const auto commandClass = command->GetParamUChar(254).second;
        if (commandClass == 6 && command->GetCommandType() == 3)
        {
            supporterParam->GetParticipantManager()->Received_MeetingCommand(
                Script::Subscribe(command->GetParamUInt(3).second, side.own,
                                  command->GetParamUChar(100).second == 1, side.own));
        }
        else if (commandClass == 6 && command->GetCommandType() == 2)
        {
            CloseStream(command);
        }
        else if (commandClass == 4 && supporter)
        {
            Script::AddIdentifier(*command, 248, side.own);
            if (command->GetCommandType() == 62)
            {
                supporter->ProcessInfos(*command);
            }
            else if (command->GetCommandType() == 63)
            {
                supporter->ProcessChunks(*command);
            }
            link.Acknowledge(*command);
        }
    }

    void FromSupporter(const Command& command)
    {
        const auto commandClass = command->GetParamUChar(254).second;
        if (commandClass == 6 && command->GetCommandType() == 2)
        {
            CloseStream(command);
            return;
        }
        if (commandClass == 4)
        {
            Script::AddIdentifier(*command, 248, side.partner);
        }
        if (commandClass == 4 || commandClass == 12)
        {
            side.Deliver(command);
        }
        if (commandClass == 4)
        {
            link.Acknowledge(*command);
        }
    }

    void PartnerSends(const Command& command)
    {
        supporterSocket->Send(*command, 0x88, 1, nullptr, 0);
        link.WaitIdle();
    }

    // A version-1 handshake with the send-file module subscribed and
    // confirmed; then the supporter's stream instance exists, bound to the
    // module's data transceiver.
    void StartWithRunningModule()
    {
        side.Start();
        auto request = RSCommand(klhelper::RSCmdRequestSession);
        namespace requestsession = klhelper::rscommand::requestsession;
        request->AddParamUInt(requestsession::kParamVersion, 1);
        const std::uint64_t flags = 0;
        request->AddParam(requestsession::kParamFlags, &flags, sizeof(flags));
        PartnerSends(request);
        auto discover = RSCommand(klhelper::RSCmdDiscoverModules);
        kltest::PutValues<std::uint32_t>(*discover, klhelper::rscommand::modules::kParamTypes,
                                         {16});
        PartnerSends(discover);
        auto complete = RSCommand(klhelper::RSCmdSetupCompleteResponse);
        Script::AddIdentifier(*complete, 248, side.partner);
        PartnerSends(complete);
        auto subscribe = RSCommand(klhelper::RSCmdSubscribeModules);
        kltest::PutValues<std::uint32_t>(*subscribe, klhelper::rscommand::modules::kParamTypes,
                                         {16});
        kltest::PutValues<std::uint64_t>(*subscribe, klhelper::rscommand::modules::kParamFlags,
                                         {1});
        PartnerSends(subscribe);
        module = std::dynamic_pointer_cast<CSendFileModule_Server>(
            side.session->GetModuleManager()->GetModule(RSModuleType::SendFile));
        ASSERT_TRUE(module);
        module->SetReceiver(receiver);
        auto confirm = RSCommand(klhelper::RSCmdSubscribeModulesConfirmed);
        kltest::PutValues<std::uint32_t>(*confirm, klhelper::rscommand::modules::kParamTypes, {16});
        PartnerSends(confirm);
        ASSERT_EQ(module->GetRunState(), RunStateStarted);
        ASSERT_EQ(module->GetOperationalState(), CSendFileOperationalState::TransferInProgress);

        const auto ours = side.session->GetDataTransceiverManager()->GetSendFile()->GetInstance();
        ASSERT_TRUE(ours);
        supporter = std::make_shared<kldatatransceiver::DataTransceiverInstanceKLStreams>(
            ours->GetDataTransceiverId(), supporterSocket,
            [](const kldatatransceiver::LegacyFileEventObject&) { return 0u; }, 2, 2,
            supporterParam, kldatatransceiver::DataTransceiverSendFile::kMaxFileSize);
        supporter->SetWeakSelf(supporter);
        ASSERT_TRUE(supporter->Init(false));
        link.WaitIdle();
    }

    void Offer(const std::vector<std::string>& names)
    {
        for (const auto& name : names)
        {
            ASSERT_TRUE(supporter->AddFile(klhelper::Utf8ToWString(source.File(name)), true));
        }
        ASSERT_TRUE(supporter->RegisterFileStreams(true));
    }

    // Runs the link and the posted work until the module has ended.
    bool RunUntilModuleEnded()
    {
        return kltest::WaitUntil(
            [this]
            {
                link.WaitIdle(std::chrono::milliseconds(50));
                side.RunQueues();
                return module->GetOperationalState() == CSendFileOperationalState::ShutDown;
            });
    }

    // The class-12 commands the supported side sent, in order.
    std::vector<klhelper::BCommand> SentRS() const
    {
        std::vector<klhelper::BCommand> sent;
        for (const auto& command : link.Sent())
        {
            if (command.GetParamUChar(254).second == 12 &&
                command.GetParamUInt(252).second == RemoteSupportSide::kSession)
            {
                sent.push_back(command);
            }
        }
        return sent;
    }

    std::uint32_t RemoteId(const std::wstring& name) const
    {
        const auto offered = side.session->GetDataTransceiverManager()
                                 ->GetSendFile()
                                 ->GetInstance()
                                 ->GetRemoteFileInfos();
        for (std::size_t i = 0; i < offered.Size(); ++i)
        {
            if (offered.GetAt(i).GetName() == name)
            {
                return offered.GetAt(i).GetId();
            }
        }
        return 0;
    }

    RemoteSupportSide side;
    kltest::SessionCommandLink link;
    std::shared_ptr<klshared::CPseudoSocket> supporterSocket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> supporterParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<kldatatransceiver::DataTransceiverInstanceKLStreams> supporter;
    std::shared_ptr<AnsweringReceiver> receiver = std::make_shared<AnsweringReceiver>();
    std::shared_ptr<CSendFileModule_Server> module;
    kltest::TempDir source;
};

TEST(RemoteSupportFilesTest, OfferedFilesLandInDownloadsAndThePartnerHearsHowEachEnded)
{
    if (kltest::RunProcess({"sha256sum", "--version"}).exitStatus != 0)
    {
        GTEST_SKIP() << "sha256sum is not installed";
    }
    struct Case
    {
        ISendFileModuleUIReceiver::ConflictResolutionChoice answer;
        bool overwritten;
    };
    for (const Case c : {Case{ISendFileModuleUIReceiver::ConflictOverwrite, true},
                         Case{ISendFileModuleUIReceiver::ConflictSkip, false}})
    {
        SCOPED_TRACE(c.overwritten);
        // Each case in a fresh pair of sides.
        SupportedAndSupporter run;
        // An automated send-file session ends with command 60.
        run.side.param->SetModeChangedFlag(true);
        run.receiver->conflictAnswer = c.answer;
        WriteSeeded(run.source.File("report.bin"), 300'007, 1);
        WriteSeeded(run.source.File("notes.txt"), 70'001, 2);
        WriteSeeded(run.side.downloads.File("report.bin"), 10, 3);
        const std::string existing = Sha256Of(run.side.downloads.File("report.bin"));
        run.StartWithRunningModule();
        run.Offer({"report.bin", "notes.txt"});
        ASSERT_TRUE(run.RunUntilModuleEnded());

        const std::uint32_t report = run.RemoteId(L"report.bin");
        const std::uint32_t notes = run.RemoteId(L"notes.txt");
        ASSERT_NE(report, 0u);
        ASSERT_NE(notes, 0u);
        // The first offer is taken without a question; the clash is asked
        // about once, with its name.
        EXPECT_EQ(run.receiver->receiveQuestions, 0);
        ASSERT_EQ(run.receiver->conflictQuestions.size(), 1u);
        EXPECT_EQ(run.receiver->conflictQuestions[0].first, L"report.bin");
        EXPECT_EQ(run.receiver->conflictQuestions[0].second, 1);

        EXPECT_EQ(Sha256Of(run.side.downloads.File("notes.txt")),
                  Sha256Of(run.source.File("notes.txt")));
        EXPECT_EQ(Sha256Of(run.side.downloads.File("report.bin")),
                  c.overwritten ? Sha256Of(run.source.File("report.bin")) : existing);
        const auto entry = run.module->GetDownloads().GetFileInfo(notes);
        EXPECT_EQ(std::filesystem::path(klhelper::ToUtf8(entry.info.GetPath())),
                  std::filesystem::path(run.side.downloads.File("notes.txt")));

        // The last two commands: how each file ended, then all received.
        const auto sent = run.SentRS();
        ASSERT_GE(sent.size(), 2u);
        const auto& statistics = sent[sent.size() - 2];
        EXPECT_EQ(statistics.GetCommandType(), klhelper::RSCmdSendFileStatisticsUpdate);
        EXPECT_EQ(sent.back().GetCommandType(), klhelper::RSCmdSendFileAllFilesReceived);
        std::vector<std::uint32_t> succeeded{notes};
        if (c.overwritten)
        {
            succeeded = {std::min(report, notes), std::max(report, notes)};
        }
        EXPECT_EQ(ParamBytes(statistics, 1), IDRecords(succeeded));
        EXPECT_EQ(ParamBytes(statistics, 2),
                  c.overwritten ? std::vector<std::uint8_t>() : IDRecords({report}));
        EXPECT_FALSE(statistics.HasParam(3));
        // On the module's own stream (type 15).
        EXPECT_NE(statistics.GetParamUInt(246).second, 0u);
        EXPECT_TRUE(run.receiver->closed);
        std::lock_guard<std::mutex> lock(run.receiver->mutex);
        ASSERT_FALSE(run.receiver->statuses.empty());
        EXPECT_EQ(run.receiver->statuses.back().kind, 1);
        EXPECT_TRUE(run.receiver->statuses.back().extraFlag);
    }
}

TEST(RemoteSupportFilesTest, ALaterOfferIsAskedAboutAndADenialSkipsIt)
{
    SupportedAndSupporter pair;
    pair.side.param->SetModeChangedFlag(true);
    pair.receiver->conflictAnswer = ISendFileModuleUIReceiver::ConflictSkip;
    pair.receiver->receiveAnswer = {ISendFileModuleUIReceiver::ReceiveDeny, true};
    for (const char* name : {"first.txt", "second.txt"})
    {
        WriteSeeded(pair.source.File(name), 1000, 4);
    }
    // The first offer clashes, and its question waits for the user.
    WriteSeeded(pair.side.downloads.File("first.txt"), 10, 5);
    pair.StartWithRunningModule();
    pair.Offer({"first.txt"});
    pair.link.WaitIdle();
    pair.Offer({"second.txt"});
    pair.link.WaitIdle();
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(pair.side.queueMutex);
            return pair.side.mainQueue.size() == 2;
        }));
    // The conflict (skipped), then the second offer (denied for good).
    pair.side.RunQueues();
    EXPECT_EQ(pair.receiver->receiveQuestions, 1);
    EXPECT_EQ(std::get<0>(pair.receiver->receiveAsked), L"second.txt");
    EXPECT_EQ(std::get<1>(pair.receiver->receiveAsked), 1);
    // Everything is decided and nothing arrived: the module ends.
    ASSERT_TRUE(pair.RunUntilModuleEnded());

    const std::uint32_t first = pair.RemoteId(L"first.txt");
    const std::uint32_t second = pair.RemoteId(L"second.txt");
    const auto sent = pair.SentRS();
    ASSERT_GE(sent.size(), 2u);
    const auto& statistics = sent[sent.size() - 2];
    EXPECT_EQ(statistics.GetCommandType(), klhelper::RSCmdSendFileStatisticsUpdate);
    EXPECT_FALSE(statistics.HasParam(1));
    EXPECT_EQ(ParamBytes(statistics, 2), IDRecords({first, second}));
    EXPECT_EQ(sent.back().GetCommandType(), klhelper::RSCmdSendFileAllFilesReceived);
    EXPECT_FALSE(std::filesystem::exists(pair.side.downloads.File("second.txt")));
    // Nothing arrived: no final status is shown.
    std::lock_guard<std::mutex> lock(pair.receiver->mutex);
    for (const auto& status : pair.receiver->statuses)
    {
        EXPECT_FALSE(status.extraFlag);
    }
}

TEST(RemoteSupportFilesTest, AnAutomatedSessionWithoutActivityEndsAfterThirtySeconds)
{
    SupportedAndSupporter pair;
    auto& side = pair.side;
    auto& module = pair.module;
    side.param->SetModeChangedFlag(true);
    pair.StartWithRunningModule();
    ASSERT_TRUE(module);
    // An event within the period postpones the check by one period.
    module->FileEventCallback(kldatatransceiver::LegacyFileEventObject(1));
    side.timers->Advance(std::chrono::milliseconds(30000));
    side.RunQueues();
    EXPECT_EQ(module->GetOperationalState(), CSendFileOperationalState::TransferInProgress);
    side.timers->Advance(std::chrono::milliseconds(29999));
    EXPECT_EQ(module->GetOperationalState(), CSendFileOperationalState::TransferInProgress);
    side.timers->Advance(std::chrono::milliseconds(1));
    EXPECT_EQ(module->GetOperationalState(), CSendFileOperationalState::ShutDown);
    EXPECT_EQ(module->GetShutdownReason(), SendFileShutdownReason::NoActivity);
    // The teardown runs on the I/O thread.
    EXPECT_EQ(side.session->GetState(), RSStateRunning);
    side.RunQueues();
    EXPECT_EQ(side.session->GetState(), RSStateTeardown);
    pair.link.WaitIdle();
    EXPECT_EQ(pair.SentRS().back().GetCommandType(), klhelper::RSCmdSessionTeardown);
}

}  // namespace
}  // namespace klremotesupport
