#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/text/PasteboardText.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/clipboard/ClipboardController.h"
#include "datatransfer/clipboard/ClipboardRecords.h"
#include "datatransfer/clipboard/DataTransceiverClipboard.h"
#include "datatransfer/transceiver/options/DataTransceiverSessionOptions.h"
#include "datatransfer/transceiver/options/ParticipantOptionsClipboard.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"
#include "settings/records/RCAccessControl.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/datatransfer/SessionCommandLink.h"

namespace kldatatransceiver
{
namespace
{

using Script = kltest::ScriptedNetworkSide;
using klhelper::ParticipantIdentifier;
using SyncCommand = std::shared_ptr<klhelper::BCommand>;

const ParticipantIdentifier kFirst{0x0A000001, 1};
const ParticipantIdentifier kSecond{0x0A000002, 2};

// One side of a remote-control session between two participants: its own
// pasteboard and controller (watched on the fixture's loop), its session
// channel and the clipboard feature with the partner's options.
// A participant as the network side announces it to an interface that
// does not administrate the session (distribution state 2).
SyncCommand Known(const ParticipantIdentifier& participant)
{
    auto command = Script::Participant(participant, 1, L"participant");
    command->AddParamUInt(101, 2);
    return command;
}

struct SyncSide
{
    SyncSide(std::uint32_t socketId, const ParticipantIdentifier& own,
             const ParticipantIdentifier& partner, klplatform::MainLoop& loop,
             std::int32_t partnerClipboardVersion, bool partnerListed = true)
        : identifier(own), controller(std::make_shared<ClipboardController>(pasteboard, &loop))
    {
        socket->SetSocketID(socketId);
        connectParam->SetConnectionMode(1);
        const auto& participants = connectParam->GetParticipantManager();
        participants->SetMyParticipantIdentifier(own);
        participants->Received_MeetingCommand(Script::SynchronizationComplete());
        participants->Received_MeetingCommand(Known(own));
        if (partnerListed)
        {
            participants->Received_MeetingCommand(Known(partner));
        }
        session->SetPseudoSocket(socket);
        session->SetConnectParam(connectParam);
        options->SetParticipantIdentifier(partner);
        options->SetClipboardVersion(partnerClipboardVersion);
        options->SetEnabled(true);
        options->SetAccessGranted(true);
        controller->Start();
        feature = std::make_shared<DataTransceiverClipboard>(controller);
    }

    void Join()
    {
        klclientbase::RCAccessControl access(klclientbase::RCAccessControl::kCustomProfile);
        access.SetRemoteControl(0);
        access.SetFileTransfer(0);
        feature->AddParticipant(options, access);
    }

    void End()
    {
        feature.reset();
        controller->Stop();
    }

    void Copy(const std::wstring& text) { klhelper::CopyTextToPasteboard(*pasteboard, text); }

    const ParticipantIdentifier identifier;
    const std::shared_ptr<klplatform::Pasteboard> pasteboard =
        std::make_shared<klplatform::Pasteboard>();
    const std::shared_ptr<ClipboardController> controller;
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<DataTransceiverSessionOptions> session =
        std::make_shared<DataTransceiverSessionOptions>(1);
    std::shared_ptr<ParticipantOptionsClipboard> options =
        std::make_shared<ParticipantOptionsClipboard>(session);
    std::shared_ptr<DataTransceiverClipboard> feature;
};

// The form of a partner's clipboard stays for the session once chosen, so
// it waits for the participant list to hold the partner: two listed take the
// extended form, more the text form, and an older partner gets the text form
// whatever the list holds.
TEST(ClipboardFormTest, APartnerGetsItsFormOnceThePartnerIsListed)
{
    const auto loop = klplatform::MainLoop::Create();
    const ParticipantIdentifier third{0x0A000003, 3};
    struct Case
    {
        const char* name;
        std::int32_t partnerVersion;
        bool partnerListed;
        bool thirdListed;
        const char* form;
    };
    const Case cases[] = {
        {"two", 1, true, false, "extended"},
        {"three", 1, true, true, "text"},
        {"only this side", 1, false, false, "none"},
        // The partner as it was named before it joined the session's meeting.
        {"this side and another", 1, false, true, "none"},
        {"older partner, only this side", 0, false, false, "text"},
    };
    const auto formOf = [](SyncSide& side) -> std::string
    {
        const auto instance = side.feature->GetInstance(kSecond);
        if (!instance)
        {
            return "none";
        }
        return std::dynamic_pointer_cast<DataTransceiverInstanceClipboard>(instance) ? "extended"
                                                                                     : "text";
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        SyncSide side(1001, kFirst, kSecond, *loop, test.partnerVersion, test.partnerListed);
        if (test.thirdListed)
        {
            side.connectParam->GetParticipantManager()->Received_MeetingCommand(Known(third));
        }
        side.Join();
        EXPECT_EQ(test.form, formOf(side));
        if (!test.partnerListed)
        {
            // The partner joins the list: added again, it gets its form.
            side.connectParam->GetParticipantManager()->Received_MeetingCommand(Known(kSecond));
            side.Join();
            EXPECT_EQ(test.partnerVersion > 0 && !test.thirdListed ? "extended" : "text",
                      formOf(side));
        }
        side.End();
    }
}

// Two sides joined as a session's channel joins them: what one sends
// reaches the other's clipboard feature with the sender's participant.
// `secondSeesFirstAs` is the clipboard version the second side knows of the
// first (0: an older partner, which gets the text only).
struct ClipboardSyncFixture : ::testing::Test
{
    explicit ClipboardSyncFixture(std::int32_t firstSeesSecondAs = 1)
        : first(1001, kFirst, kSecond, *loop, firstSeesSecondAs),
          second(1002, kSecond, kFirst, *loop, 1)
    {
        loopThread = std::thread([this] { loop->Run(); });
        // A Stop before the loop runs does nothing: the end of a short test
        // would otherwise wait for a loop that never stops.
        EXPECT_TRUE(kltest::WaitUntil([this] { return loop->IsRunning(); }));
        link.Route(1001, [this](const SyncCommand& c) { Deliver(first, second, c); });
        link.Route(1002, [this](const SyncCommand& c) { Deliver(second, first, c); });
        first.Join();
        second.Join();
        // Each side announces once its private stream is registered.
        EXPECT_TRUE(kltest::WaitUntil(
            [this, firstSeesSecondAs]
            {
                return (firstSeesSecondAs <= 0 || first.options->GetStreamId() != 0) &&
                       second.options->GetStreamId() != 0;
            }));
    }

    ~ClipboardSyncFixture() override
    {
        // The routes go before the sides end: a delivery still running would
        // find its side's feature freed under it.
        link.WaitIdle();
        link.Route(1001, {});
        link.Route(1002, {});
        link.WaitIdle();
        first.End();
        second.End();
        loop->Stop();
        loopThread.join();
    }

    void Deliver(SyncSide& from, SyncSide& to, const SyncCommand& command)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (command->GetCommandType() == 11)
            {
                ++announcements[from.identifier.ToInt64()];
                if (dropAnnouncements)
                {
                    return;
                }
            }
        }
        command->SetParticipantIdentifier(from.identifier);
        if (command->GetCommandType() == 11)
        {
            to.feature ? to.feature->ReceivedClipboard(command) : void();
        }
        else if (command->GetCommandType() == 63)
        {
            to.feature ? to.feature->ProcessCommand(command) : void();
        }
    }

    int Announcements(const SyncSide& side)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return announcements[side.identifier.ToInt64()];
    }

    // Until the side's pasteboard holds the partner's content.
    static bool HoldsPartnerContent(SyncSide& side)
    {
        return kltest::WaitUntil(
            [&] { return side.pasteboard->HasType("com.kolmarinth.KLClipboard"); });
    }

    const std::unique_ptr<klplatform::MainLoop> loop = klplatform::MainLoop::Create();
    std::thread loopThread;
    kltest::SessionCommandLink link;
    std::mutex mutex;
    std::map<std::int64_t, int> announcements;
    bool dropAnnouncements = false;
    SyncSide first;
    SyncSide second;
};

TEST_F(ClipboardSyncFixture, ACopiedTextIsPastedAtThePartnerAndNotSentBack)
{
    ASSERT_TRUE(kltest::WaitUntil([&] { return first.feature->HasInstance(kSecond); }));
    first.Copy(L"line one\nline two");
    ASSERT_TRUE(HoldsPartnerContent(second));
    EXPECT_EQ(1, Announcements(first));
    // The announcement: class 4, the registered stream, and the description
    // with the private row naming this side's snapshot, after the formats.
    link.WaitIdle();
    for (const auto& sent : link.Sent())
    {
        if (sent.GetCommandType() != 11 || sent.GetParamUInt(252).second != 1001)
        {
            continue;
        }
        EXPECT_EQ(4, sent.GetParamUChar(254).second);
        EXPECT_EQ(first.options->GetStreamId(), sent.GetParamUInt(246).second);
        EXPECT_FALSE(sent.HasParam(0));
        const auto content = ClipboardContent::Deserialize(sent.GetParam(1));
        std::vector<std::wstring> names;
        for (const auto& row : content.GetRows())
        {
            names.push_back(row->GetFormatName());
        }
        EXPECT_EQ((std::vector<std::wstring>{L"text/plain;charset=utf-8",
                                             L"com.kolmarinth.clipboard.unicode-plain-text",
                                             L"KLClipboard"}),
                  names);
        const auto& origin = *content.GetRows().back();
        EXPECT_EQ(0u, origin.GetRowFlag());
        const auto information = ClipboardInformation::Deserialize(origin.GetIncludedData());
        EXPECT_EQ(kFirst, information.GetParticipant());
        EXPECT_EQ(content.GetSnapshotId(), information.GetSnapshotId());
        EXPECT_EQ(13u, origin.GetDataSize());
        EXPECT_TRUE(first.controller->IsOwnSnapshot(content.GetSnapshotId()));
    }
    // The paste fetches the text from the first side, trimmed of its NUL.
    EXPECT_EQ(L"line one\nline two", klhelper::PasteboardString(*second.pasteboard));
    // The partner's content on the second pasteboard is a change there that
    // is read but never announced back to its only source.
    ASSERT_TRUE(kltest::WaitUntil([&] { return second.controller->GetReadCount() >= 1; }));
    link.WaitIdle();
    EXPECT_EQ(0, Announcements(second));
    EXPECT_EQ(1, first.pasteboard->GetChangeCount());
}

// Stands in for the controller's pause after a read: the controller thread
// waits in it until the test lets it go. Shared, as the thread may still
// leave it after the test's body ended.
struct PauseGate
{
    void Pause()
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++pauses;
        changed.notify_all();
        changed.wait(lock, [this] { return released > 0; });
        --released;
    }
    bool WaitForPauses(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kltest::kPatience, [&] { return pauses == count; });
    }
    void Release(int count = 1)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released += count;
        }
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    int pauses = 0;
    int released = 0;
};

TEST_F(ClipboardSyncFixture, ChangesDuringAReadAndItsPauseMakeOneMoreRead)
{
    const kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    const auto gate = std::make_shared<PauseGate>();
    first.controller->SetPause([gate] { gate->Pause(); });
    first.Copy(L"first");
    ASSERT_TRUE(gate->WaitForPauses(1));
    EXPECT_EQ(1u, first.controller->GetReadCount());
    const std::size_t signals = log.CountContaining("SignalClipboardChanged");
    {
        // Five copies at once: the watcher sees none or all of them.
        std::lock_guard<std::recursive_mutex> lock(first.pasteboard->Lock());
        for (int i = 0; i < 5; ++i)
        {
            first.Copy(L"copy " + std::to_wstring(i));
        }
    }
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return log.CountContaining("SignalClipboardChanged") > signals; }));
    gate->Release();
    ASSERT_TRUE(gate->WaitForPauses(2));
    EXPECT_EQ(2u, first.controller->GetReadCount());
    ASSERT_TRUE(kltest::WaitUntil([&] { return Announcements(first) == 2; }));
    link.WaitIdle();
    gate->Release(100);
    EXPECT_EQ(L"copy 4", klhelper::PasteboardString(*second.pasteboard));
    EXPECT_EQ(2u, first.controller->GetReadCount());
}

TEST_F(ClipboardSyncFixture, APasteAfterThePartnerCopiedAgainGetsNoData)
{
    first.Copy(L"old");
    ASSERT_TRUE(HoldsPartnerContent(second));
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropAnnouncements = true;
    }
    first.Copy(L"new");
    ASSERT_TRUE(kltest::WaitUntil([&] { return Announcements(first) == 2; }));
    link.WaitIdle();
    // The old snapshot went with the new read: the paste of each of its
    // formats ends without data, at once.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(L"", klhelper::PasteboardString(*second.pasteboard));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST_F(ClipboardSyncFixture, ContentOfAnOwnSnapshotIsNotAppliedAgain)
{
    ASSERT_TRUE(kltest::WaitUntil([&] { return first.feature->HasInstance(kSecond); }));
    first.controller->AddOwnSnapshot(42);
    ClipboardContent content(
        42, {std::make_shared<ClipboardContentRow>(L"text/plain;charset=utf-8", L"", 3,
                                                   klhelper::ByteArrayTuple())});
    const auto bytes = ClipboardContent::Serialize(content);
    auto command = std::make_shared<klhelper::BCommand>(11, 4, nullptr);
    command->AddParam(1, bytes.Data(), bytes.Length());
    command->SetParticipantIdentifier(kSecond);
    first.feature->ReceivedClipboard(command);
    EXPECT_EQ(0, first.pasteboard->GetChangeCount());
    // A description that does not parse is dropped as well.
    const kltest::LogFileCapture log(klhelper::LogLevelError);
    command->AddParam(1, bytes.Data(), 11);
    first.feature->ReceivedClipboard(command);
    EXPECT_TRUE(log.Contains("Received invalid clipboard content"));
    EXPECT_EQ(0, first.pasteboard->GetChangeCount());
}

// The first side knows the second as an older partner: it sends the text
// alone, with CR LF, and the second side puts it on its pasteboard with LF.
struct LegacyClipboardFixture : ClipboardSyncFixture
{
    LegacyClipboardFixture() : ClipboardSyncFixture(0) {}
};

TEST_F(LegacyClipboardFixture, ThePartnerGetsTextWithWindowsLineEnds)
{
    first.Copy(L"one\ntwo");
    ASSERT_TRUE(kltest::WaitUntil([&] { return Announcements(first) == 1; }));
    link.WaitIdle();
    bool sawText = false;
    for (const auto& sent : link.Sent())
    {
        if (sent.GetCommandType() == 11 && sent.GetParamUInt(252).second == 1001)
        {
            EXPECT_EQ(L"one\r\ntwo", sent.GetParamString(0).second);
            EXPECT_FALSE(sent.HasParam(1));
            EXPECT_EQ(kSecond, klhelper::ParticipantIdentifier(
                                   static_cast<std::int64_t>(sent.GetParamUINT64(247).second)));
            sawText = true;
        }
    }
    EXPECT_TRUE(sawText);
    ASSERT_TRUE(kltest::WaitUntil([&] { return second.pasteboard->GetChangeCount() == 1; }));
    EXPECT_EQ(L"one\ntwo", klhelper::PasteboardString(*second.pasteboard));
    // The same text again is not sent a second time.
    first.Copy(L"one\ntwo");
    ASSERT_TRUE(kltest::WaitUntil([&] { return first.controller->GetReadCount() == 2; }));
    link.WaitIdle();
    EXPECT_EQ(1, Announcements(first));
}

}  // namespace
}  // namespace kldatatransceiver
