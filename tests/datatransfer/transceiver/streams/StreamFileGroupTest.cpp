#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <vector>

#include "core/text/TextConversion.h"
#include "datatransfer/filetransfer/CAsyncTreeList.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/LegacyFileInfoGroup.h"
#include "datatransfer/transceiver/streams/DataTransceiverInstanceKLStreams.h"
#include "network/meeting/MeetingCommands.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/TempDir.h"
#include "tests/support/datatransfer/SessionCommandLink.h"

namespace kldatatransceiver
{
namespace
{

using Script = kltest::ScriptedNetworkSide;
using StreamCommand = std::shared_ptr<klhelper::BCommand>;

constexpr std::uint32_t kStreamSession = 4646;
constexpr std::uint32_t kStreamDtId = 812;
constexpr std::uint64_t kSendFileMaxSize = 2'147'483'648ULL;

std::string FileSha256(const std::string& path)
{
    const auto result = kltest::RunProcess({"sha256sum", path});
    return result.exitStatus == 0 ? result.output.substr(0, 64) : std::string();
}

void WriteSeededFile(const std::string& path, std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < size; ++i)
    {
        out.put(static_cast<char>(generator()));
    }
}

// One participant of the session: socket, connection parameters with the
// participant manager, and a stream instance whose reports are recorded.
struct StreamParticipant
{
    StreamParticipant(std::uint32_t socketId, const klhelper::ParticipantIdentifier& own,
                      std::uint64_t maxFileSize)
        : identifier(own)
    {
        socket->SetSocketID(socketId);
        connectParam->sessionID = kStreamSession;
        connectParam->GetParticipantManager()->SetMyParticipantIdentifier(own);
        connectParam->GetParticipantManager()->Received_MeetingCommand(
            Script::SynchronizationComplete());
        // The record outlives the participant: answers still in flight may
        // keep the instance a little longer.
        instance = std::make_shared<DataTransceiverInstanceKLStreams>(
            kStreamDtId, socket,
            [record = record](const LegacyFileEventObject& event)
            {
                std::lock_guard<std::mutex> lock(record->mutex);
                record->events.push_back(event);
                return record->answer;
            },
            2, 2, connectParam, maxFileSize);
        instance->SetWeakSelf(instance);
    }

    std::vector<LegacyFileEventObject> Events(std::uint32_t type) const
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        std::vector<LegacyFileEventObject> found;
        for (const auto& event : record->events)
        {
            if (event.GetType() == type)
            {
                found.push_back(event);
            }
        }
        return found;
    }

    // Forgets the events so far; later questions get `answer`.
    void Reset(std::uint32_t answer = 0)
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->events.clear();
        record->answer = answer;
    }

    struct Record
    {
        std::mutex mutex;
        std::vector<LegacyFileEventObject> events;
        std::uint32_t answer = 0;
    };
    const std::shared_ptr<Record> record = std::make_shared<Record>();
    const klhelper::ParticipantIdentifier identifier;
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<DataTransceiverInstanceKLStreams> instance;
};

// Two participants joined as the session's network side would join them:
// a registered stream becomes known to both participant managers with its
// owner as source, a subscription reaches the owner's manager, type 62 and
// 63 commands reach the other instance carrying their sender, and every
// chunk that waits for an answer is acknowledged with its transmission ID.
struct StreamFileGroupFixture : ::testing::Test
{
    StreamFileGroupFixture()
    {
        link.ObserveRegistrations(
            [this](std::uint32_t, std::uint32_t streamId)
            {
                // Only the owner offers files here (the registration carries
                // the session's ID, not the socket's).
                const auto& owner = owner_;
                for (StreamParticipant* side : {&owner_, &receiver})
                {
                    side->connectParam->GetParticipantManager()->Received_MeetingCommand(
                        Script::RegisterStream(streamId, owner.identifier, 8));
                }
            });
        link.Route(kOwnerSocket, [this](const StreamCommand& c) { Deliver(owner_, receiver, c); });
        link.Route(kReceiverSocket,
                   [this](const StreamCommand& c) { Deliver(receiver, owner_, c); });
        EXPECT_TRUE(owner_.instance->Init(false));
        EXPECT_TRUE(receiver.instance->Activate());
    }

    ~StreamFileGroupFixture() override
    {
        link.WaitIdle();
        link.Route(kOwnerSocket, {});
        link.Route(kReceiverSocket, {});
        link.ObserveRegistrations({});
    }

    void Deliver(StreamParticipant& from, StreamParticipant& to, const StreamCommand& command)
    {
        namespace meetingcommand = klnetwork::meetingcommand;
        const auto commandClass = command->GetParamUChar(254).second;
        const auto type = command->GetCommandType();
        if (commandClass == meetingcommand::kClass && type == meetingcommand::kSubscribeStream)
        {
            const bool subscribe =
                command->GetParamUChar(meetingcommand::subscribestream::kParamSubscribe).second ==
                1;
            to.connectParam->GetParticipantManager()->Received_MeetingCommand(
                Script::Subscribe(command->GetParamUInt(meetingcommand::kParamStreamId).second,
                                  from.identifier, subscribe, from.identifier));
            return;
        }
        if (commandClass == meetingcommand::kClass && type == meetingcommand::kCloseStream)
        {
            for (StreamParticipant* side : {&from, &to})
            {
                side->connectParam->GetParticipantManager()->Received_MeetingCommand(
                    Script::CloseStream(
                        command->GetParamUInt(meetingcommand::kParamStreamId).second));
            }
            return;
        }
        if (commandClass != 4)
        {
            return;
        }
        Script::AddIdentifier(*command, 248, forgedSender ? *forgedSender : from.identifier);
        if (type == 62)
        {
            to.instance->ProcessInfos(*command);
        }
        else if (type == 63)
        {
            to.instance->ProcessChunks(*command);
        }
        link.Acknowledge(*command);
    }

    // Offers `path` and waits until the receiver knows it; its file ID.
    std::uint32_t Offer(const std::string& path)
    {
        EXPECT_TRUE(owner_.instance->AddFile(klhelper::Utf8ToWString(path), false));
        EXPECT_TRUE(kltest::WaitUntil(
            [this] { return receiver.instance->GetRemoteFileInfos().Size() != 0; }));
        link.WaitIdle();
        return receiver.instance->GetRemoteFileInfos().GetFirstId();
    }

    bool WaitForEvent(StreamParticipant& side, std::uint32_t type)
    {
        return kltest::WaitUntil([&] { return !side.Events(type).empty(); });
    }

    static constexpr std::uint32_t kOwnerSocket = 1001;
    static constexpr std::uint32_t kReceiverSocket = 1002;
    kltest::LogFileCapture log;
    kltest::SessionCommandLink link;
    // The offering side sets no maximum (0): its groups go whatever their size.
    StreamParticipant owner_{kOwnerSocket, klhelper::ParticipantIdentifier(100, kStreamSession), 0};
    StreamParticipant receiver{
        kReceiverSocket, klhelper::ParticipantIdentifier(200, kStreamSession), kSendFileMaxSize};
    std::optional<klhelper::ParticipantIdentifier> forgedSender;
    kltest::TempDir source;
    kltest::TempDir downloads;
};

TEST_F(StreamFileGroupFixture, AnOfferedFileArrivesByteIdentical)
{
    if (kltest::RunProcess({"sha256sum", "--version"}).exitStatus != 0)
    {
        GTEST_SKIP() << "sha256sum is not installed";
    }
    WriteSeededFile(source.File("report.bin"), 300'007, 1);
    const std::uint32_t id = Offer(source.File("report.bin"));
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(owner_.Events(3).empty());

    ASSERT_TRUE(receiver.instance->RequestFile(id, klhelper::Utf8ToWString(downloads.Path()), 1));
    ASSERT_TRUE(WaitForEvent(receiver, 9));
    ASSERT_TRUE(WaitForEvent(owner_, 9));

    EXPECT_EQ(FileSha256(downloads.File("report.bin")), FileSha256(source.File("report.bin")));
    const auto done = receiver.Events(9).at(0);
    EXPECT_EQ(done.GetFileId(), id);
    EXPECT_EQ(done.GetParam2(), id);
    EXPECT_EQ(std::filesystem::path(klhelper::ToUtf8(done.GetPath())),
              std::filesystem::path(downloads.Path()));
    ASSERT_EQ(receiver.Events(4).size(), 1u);
    EXPECT_EQ(receiver.Events(4)[0].GetSize(), 300'007u);
    std::uint64_t progress = 0;
    for (const auto& step : receiver.Events(5))
    {
        progress += step.GetParam1();
    }
    EXPECT_EQ(progress, 300'007u);
    EXPECT_EQ(owner_.instance->GetFileGroupState(id), DataTransceiverInstanceKLStreams::kGroupSent);
}

// A folder's files land in the destination under their own names (the
// writer creates nothing for folder entries); one whose name is taken gets a
// free name and the existing file stays as it was. Folders are offered by
// the supporter's side, which is scripted here: the group is gathered by the
// tree listing and sent as that side sends it.
TEST_F(StreamFileGroupFixture, AFolderGroupArrivesAndAClashGetsAFreeName)
{
    if (kltest::RunProcess({"sha256sum", "--version"}).exitStatus != 0)
    {
        GTEST_SKIP() << "sha256sum is not installed";
    }
    std::filesystem::create_directories(source.File("album/inner"));
    WriteSeededFile(source.File("album/one.bin"), 70'000, 2);
    WriteSeededFile(source.File("album/inner/two.bin"), 5, 3);
    std::ofstream(downloads.File("one.bin")) << "keep me";
    constexpr std::uint32_t kStream = 500;
    receiver.connectParam->GetParticipantManager()->Received_MeetingCommand(
        Script::RegisterStream(kStream, owner_.identifier, 8));

    LegacyFileInfoGroup offered;
    offered.Add(LegacyFileInfo(source.File("album"), kStream));
    std::promise<LegacyFileInfoGroup> gathered;
    CAsyncTreeList listing(
        [&](void*, std::uint32_t state, std::uint32_t, const LegacyFileInfoGroup* group)
        {
            if (state == CAsyncTreeList::kExpansionComplete && group)
            {
                gathered.set_value(*group);
            }
            return true;
        },
        nullptr);
    listing.StartJob(kStream, offered);
    LegacyFileInfoGroup group = gathered.get_future().get();
    ASSERT_GE(group.Size(), 4u);

    auto fromOwner = [this](klhelper::BCommand& command)
    {
        command.AddParamUInt(1, kStreamDtId);
        Script::AddIdentifier(command, 248, owner_.identifier);
    };
    LegacyFileInfoGroup list = offered;
    list.ClearPaths();
    klhelper::BCommand announce(62, 4, nullptr);
    fromOwner(announce);
    announce.AddParam(3, list.Serialize(true));
    ASSERT_TRUE(receiver.instance->ProcessInfos(announce));
    ASSERT_TRUE(
        receiver.instance->RequestFile(kStream, klhelper::Utf8ToWString(downloads.Path()), 1));

    LegacyFileInfoGroup announced = group;
    announced.ClearPaths();
    klhelper::BCommand infos(62, 4, nullptr);
    fromOwner(infos);
    infos.AddParamUInt(5, kStream);
    infos.AddParam(6, announced.Serialize(true));
    ASSERT_TRUE(receiver.instance->ProcessInfos(infos));
    for (std::size_t i = 0; i < group.Size(); ++i)
    {
        const auto entry = group.GetAt(i);
        if (entry.IsDirectory())
        {
            continue;
        }
        std::ifstream in(klhelper::ToUtf8(entry.GetFullPath()), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        klhelper::BCommand data(63, 4, nullptr);
        fromOwner(data);
        data.AddParamUInt(2, kStream);
        data.AddParam(4, bytes.data(), static_cast<std::int32_t>(bytes.size()));
        EXPECT_TRUE(receiver.instance->ProcessChunks(data));
        klhelper::BCommand fin(63, 4, nullptr);
        fromOwner(fin);
        fin.AddParamUInt(2, kStream);
        const std::uint8_t ok = 1;
        fin.AddParam(6, &ok, 1);
        EXPECT_TRUE(receiver.instance->ProcessChunks(fin));
    }
    ASSERT_EQ(receiver.Events(9).size(), 1u);
    EXPECT_EQ(receiver.Events(9)[0].GetFileId(), kStream);

    std::ifstream kept(downloads.File("one.bin"));
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
    EXPECT_EQ(FileSha256(downloads.File("one (1).bin")), FileSha256(source.File("album/one.bin")));
    EXPECT_EQ(FileSha256(downloads.File("two.bin")),
              FileSha256(source.File("album/inner/two.bin")));
    EXPECT_FALSE(std::filesystem::exists(downloads.File("album")));
}

TEST_F(StreamFileGroupFixture, ChunksOfAnotherParticipantAreRefused)
{
    WriteSeededFile(source.File("data.bin"), 1000, 4);
    const std::uint32_t id = Offer(source.File("data.bin"));
    forgedSender = klhelper::ParticipantIdentifier(300, kStreamSession);
    ASSERT_TRUE(receiver.instance->RequestFile(id, klhelper::Utf8ToWString(downloads.Path()), 1));
    // The transmitter's thread sends the chunks; each one is refused.
    EXPECT_TRUE(log.WaitForLine("from a participant that does not own it"));
    link.WaitIdle();
    EXPECT_TRUE(receiver.Events(9).empty());
    EXPECT_TRUE(receiver.Events(5).empty());
    EXPECT_EQ(std::filesystem::file_size(downloads.File("data.bin")), 0u);
}

// A chunk beyond the size the detailed infos announced aborts the entry
// and deletes what was written.
TEST_F(StreamFileGroupFixture, AnEntryGrowingBeyondItsAnnouncedSizeIsAborted)
{
    WriteSeededFile(source.File("small.bin"), 10, 5);
    const std::uint32_t id = Offer(source.File("small.bin"));
    // The owner's own commands are dropped; the detailed infos announce 10
    // bytes, then 11 come.
    link.Route(kOwnerSocket, {});
    ASSERT_TRUE(receiver.instance->RequestFile(id, klhelper::Utf8ToWString(downloads.Path()), 3));
    link.WaitIdle();
    LegacyFileInfoGroup group;
    group.Add(LegacyFileInfo(source.File("small.bin"), id));
    group.ClearPaths();
    klhelper::BCommand infos(62, 4, nullptr);
    infos.AddParamUInt(1, kStreamDtId);
    infos.AddParamUInt(5, id);
    infos.AddParam(6, group.Serialize(true));
    ASSERT_TRUE(receiver.instance->ProcessInfos(infos));
    klhelper::BCommand chunk(63, 4, nullptr);
    chunk.AddParamUInt(1, kStreamDtId);
    chunk.AddParamUInt(2, id);
    const std::vector<std::uint8_t> bytes(11, 0x5A);
    chunk.AddParam(4, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    Script::AddIdentifier(chunk, 248, owner_.identifier);
    Script::AddIdentifier(infos, 248, owner_.identifier);
    EXPECT_FALSE(receiver.instance->ProcessChunks(chunk));
    EXPECT_EQ(receiver.Events(11).size(), 1u);
    EXPECT_FALSE(receiver.instance->ProcessChunks(chunk));
}

TEST_F(StreamFileGroupFixture, ExistingTargetsAreAskedAbout)
{
    struct Case
    {
        std::uint32_t mode;
        std::uint32_t answer;
        std::size_t questions;
        bool received;
    };
    const Case cases[] = {
        {1, 2, 1, false},  // skip this file
        {1, 1, 1, false},  // cancel the request
        {1, 4, 1, true},   // overwrite
        {3, 0, 0, true},   // mode 3 overwrites without asking
        {2, 4, 1, false},  // mode 2 asks and requests nothing
    };
    WriteSeededFile(source.File("same.bin"), 2000, 6);
    const std::uint32_t id = Offer(source.File("same.bin"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " answer " << c.answer);
        std::ofstream(downloads.File("same.bin")) << "old";
        receiver.Reset(c.answer);
        ASSERT_TRUE(
            receiver.instance->RequestFile(id, klhelper::Utf8ToWString(downloads.Path()), c.mode));
        EXPECT_EQ(receiver.Events(12).size(), c.questions);
        if (c.received)
        {
            ASSERT_TRUE(WaitForEvent(receiver, 9));
            EXPECT_EQ(std::filesystem::file_size(downloads.File("same.bin")), 2000u);
        }
        else
        {
            link.WaitIdle();
            EXPECT_TRUE(receiver.Events(9).empty());
            EXPECT_EQ(std::filesystem::file_size(downloads.File("same.bin")), 3u);
        }
        // The owner sends a group once per subscription cycle.
        link.WaitIdle();
        owner_.instance->SetFileGroupState(DataTransceiverInstanceKLStreams::kGroupIdle, id);
    }
}

// A reset of a sent stream's cache returns its group to idle; the next
// subscriber gets the group again, announced as a repeat (244 = 4). A reset
// for another session, or of a stream that is not the owner's, changes
// nothing.
TEST_F(StreamFileGroupFixture, AResetCachedStreamIsSentAgainMarkedAsARepeat)
{
    WriteSeededFile(source.File("again.bin"), 5000, 10);
    const std::uint32_t id = Offer(source.File("again.bin"));
    ASSERT_TRUE(receiver.instance->RequestFile(id, klhelper::Utf8ToWString(downloads.Path()), 3));
    ASSERT_TRUE(WaitForEvent(owner_, 9));
    link.WaitIdle();

    const auto reset = [](std::uint32_t session, std::uint32_t stream)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        properties->SetInt(klshared::PROPERTY_STREAM_ID, static_cast<std::int32_t>(stream));
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_MEETING_RESET_CACHED_STREAM,
                                                       properties);
    };
    reset(kStreamSession + 1, id);
    EXPECT_TRUE(owner_.Events(17).empty());
    EXPECT_EQ(owner_.instance->GetFileGroupState(id), DataTransceiverInstanceKLStreams::kGroupSent);
    reset(kStreamSession, id);
    ASSERT_EQ(owner_.Events(17).size(), 1u);
    EXPECT_EQ(owner_.Events(17)[0].GetFileId(), id);
    EXPECT_EQ(owner_.instance->GetFileGroupState(id), DataTransceiverInstanceKLStreams::kGroupIdle);

    receiver.Reset();
    ASSERT_TRUE(receiver.instance->RequestFile(id, klhelper::Utf8ToWString(downloads.Path()), 3));
    ASSERT_TRUE(WaitForEvent(receiver, 9));
    std::vector<std::uint16_t> announcements;
    for (const auto& sent : link.Sent())
    {
        if (sent.GetCommandType() == 62 && sent.HasParam(5))
        {
            announcements.push_back(sent.GetParamUShort(244).second);
        }
    }
    EXPECT_EQ(announcements, (std::vector<std::uint16_t>{1, 4}));
}

// Files queued together are announced together, once the last stream is
// granted; a request for one of them starts exactly one transmission.
TEST_F(StreamFileGroupFixture, AQueuedBatchIsAnnouncedOnceAndEachSubscriptionStartsOneGroup)
{
    const auto fileLists = [this]
    {
        std::vector<std::size_t> sizes;
        for (const auto& sent : link.Sent())
        {
            if (sent.GetCommandType() == 62 && sent.HasParam(3))
            {
                sizes.push_back(LegacyFileInfoGroup(sent.GetParam(3)).Size());
            }
        }
        return sizes;
    };
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
    {
        WriteSeededFile(source.File(name), 100, 11);
        ASSERT_TRUE(owner_.instance->AddFile(klhelper::Utf8ToWString(source.File(name)), true));
    }
    EXPECT_EQ(owner_.instance->GetFileCount(), 3u);
    ASSERT_TRUE(owner_.instance->RegisterFileStreams(true));
    link.WaitIdle();
    EXPECT_EQ(owner_.Events(3).size(), 1u);
    // The empty list of the start, then the three files at once.
    EXPECT_EQ(fileLists(), (std::vector<std::size_t>{1, 3}));
    ASSERT_EQ(receiver.instance->GetRemoteFileInfos().Size(), 3u);
    EXPECT_FALSE(owner_.instance->RegisterFileStreams(true));

    const std::uint32_t second = receiver.instance->GetRemoteFileInfos().GetAt(1).GetId();
    ASSERT_TRUE(
        receiver.instance->RequestFile(second, klhelper::Utf8ToWString(downloads.Path()), 3));
    ASSERT_TRUE(WaitForEvent(receiver, 9));
    link.WaitIdle();
    std::size_t groups = 0;
    for (const auto& sent : link.Sent())
    {
        groups += sent.GetCommandType() == 62 && sent.HasParam(5) ? 1 : 0;
    }
    EXPECT_EQ(groups, 1u);
    EXPECT_FALSE(log.Contains("is already in use"));
}

TEST_F(StreamFileGroupFixture, RequestsOutsideAWritableFolderOrOfUnknownFilesFail)
{
    WriteSeededFile(source.File("x.bin"), 10, 7);
    const std::uint32_t id = Offer(source.File("x.bin"));
    EXPECT_FALSE(receiver.instance->RequestFile(id, L"/nonexistent/folder", 1));
    EXPECT_EQ(receiver.Events(14).size(), 1u);
    EXPECT_FALSE(
        receiver.instance->RequestFile(id + 1000, klhelper::Utf8ToWString(downloads.Path()), 1));
    EXPECT_FALSE(receiver.instance->RequestFiles({}, klhelper::Utf8ToWString(downloads.Path()), 1));
}

TEST_F(StreamFileGroupFixture, WithdrawnFilesLeaveTheReceiversList)
{
    WriteSeededFile(source.File("gone.bin"), 10, 8);
    const std::uint32_t id = Offer(source.File("gone.bin"));
    ASSERT_TRUE(owner_.instance->RemoveLocalFile(id));
    link.WaitIdle();
    EXPECT_EQ(receiver.instance->GetRemoteFileInfos().Size(), 0u);
    EXPECT_FALSE(owner_.instance->RemoveLocalFile(id));
}

TEST_F(StreamFileGroupFixture, AFolderOrAnOversizeFileIsNotOffered)
{
    StreamParticipant small{1003, klhelper::ParticipantIdentifier(400, kStreamSession), 5};
    std::filesystem::create_directories(source.File("folder"));
    WriteSeededFile(source.File("big.bin"), 6, 9);
    EXPECT_FALSE(small.instance->AddFile(klhelper::Utf8ToWString(source.File("folder")), true));
    EXPECT_FALSE(small.instance->AddFile(klhelper::Utf8ToWString(source.File("big.bin")), true));
    EXPECT_EQ(small.Events(15).size(), 1u);
    EXPECT_EQ(small.Events(16).size(), 1u);
    EXPECT_EQ(small.instance->GetFileCount(), 0u);
}

// A partner's list as it arrives: entries whose names could not be stored
// as they read are not listed, each logged once with its name escaped.
TEST(StreamFileListTest, EntriesWithUnstorableNamesAreNotListed)
{
    StreamParticipant receiver{1004, klhelper::ParticipantIdentifier(500, kStreamSession),
                               kSendFileMaxSize};
    const klhelper::ParticipantIdentifier partner(600, kStreamSession);
    struct Case
    {
        std::string name;
        const char* logged;
    };
    const Case refused[] = {
        {"line\nbreak.txt", "\"line\\nbreak.txt\" is not listed"},
        {std::string("plain\0.exe", 10), "\"plain\\x00.exe\" is not listed"},
        {"esc\x1b]0;x\x07", "\"esc\\x1b]0;x\\x07\" is not listed"},
        {"..", "\"..\" is not listed"},
    };
    LegacyFileInfoGroup offered;
    offered.Add(LegacyFileInfo(1, "fine.bin", "", 3, 0, {}, {}));
    std::uint32_t id = 2;
    for (const Case& c : refused)
    {
        offered.Add(LegacyFileInfo(id++, c.name, "", 3, 0, {}, {}));
    }
    klhelper::BCommand list(klhelper::KLCmdDataTransceiverInfos, 4, nullptr);
    list.AddParamUInt(1, kStreamDtId);
    list.AddParam(3, offered.Serialize(true));
    Script::AddIdentifier(list, 248, partner);

    const kltest::LogFileCapture log;
    ASSERT_TRUE(receiver.instance->ProcessInfos(list));
    const LegacyFileInfoGroup listed = receiver.instance->GetRemoteFileInfos();
    ASSERT_EQ(listed.Size(), 1u);
    EXPECT_EQ(listed.GetAt(0).GetName(), L"fine.bin");
    EXPECT_EQ(log.CountContaining("is not listed"), std::size(refused)) << log.Text();
    for (const Case& c : refused)
    {
        EXPECT_EQ(log.CountContaining(c.logged), 1u) << c.logged << "\n" << log.Text();
    }
}

}  // namespace
}  // namespace kldatatransceiver
