#include "gui/server/recording/CSessionRecorder.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/text/TextConversion.h"
#include "core/wire/session/CursorCommand.h"
#include "core/wire/session/MediaSessionCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "media/audio/CMediaManager.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "platform/files/PrivateFolders.h"
#include "tests/gui/server/recording/RecordingFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klgui::CSessionRecorder;
using klgui::StoreSessionFileHelper;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
namespace ScreenParam = klshared::ScreenParam;

const ParticipantIdentifier kThird{0x300000003LL};

BCommand Typed(std::uint8_t type, const ParticipantIdentifier& participant = {})
{
    BCommand command(type);
    if (participant != klhelper::InvalidParticipantIdentifier)
    {
        command.SetParticipantIdentifier(participant);
    }
    return command;
}

BCommand ScreenUpdate(std::uint32_t encoding, std::uint32_t tag)
{
    BCommand update(2);
    update.AddParamUInt(ScreenParam::kEncoding, encoding);
    update.AddParamUInt(3, tag);
    return update;
}

class SessionRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.tickCount = [this] { return tick.load(); };
        environment.localTime = [] { return kltest::FixedRecordingTime(); };
        environment.postToMainThread = [](std::function<void()> work) { work(); };
        environment.schedule = [this](std::uint32_t delay, std::function<void()> work)
        { scheduled.emplace_back(delay, std::move(work)); };
        environment.temporaryFolder = [this] { return temp.Path(); };
        environment.settings = [this] { return settings; };
        environment.store = [this](int mode, const StoreSessionFileHelper::Parameters& p)
        { stored.emplace_back(mode, p); };
        settings.version = L"15.2.1";
        settings.gatewayName = L"gateway.example";
        settings.clientIdOfSession = 987654321;
        session = std::make_shared<kltest::FakeRecordedSession>();
        session->participants = {{session->own, L"Me", 0x1F, true},
                                 {session->partner, L"Partner", 0x3, true},
                                 {kThird, L"Third", 0, true}};
        recorder = kltest::TestRecorder::Create(environment);
        recorder->SetServerClientBase(session);
    }

    // The screen side's part of a key frame.
    void KeyFrame()
    {
        ASSERT_TRUE(recorder->IsKeyFrameDue());
        recorder->KeyFrameReady();
        BCommand full(25);
        full.AddParamUInt(1, ++keyFrames);
        recorder->Send(full, 0, 0, {}, 0);
    }

    std::string StoredTemporaryPath() const
    {
        return klhelper::WStringToUtf8(stored.at(0).second.temporaryPath);
    }

    kltest::TempDir temp;
    std::atomic<std::uint64_t> tick{1000000};
    klgui::RecorderEnvironment environment;
    klgui::RecorderSettings settings;
    std::vector<std::pair<std::uint32_t, std::function<void()>>> scheduled;
    std::vector<std::pair<int, StoreSessionFileHelper::Parameters>> stored;
    std::shared_ptr<kltest::FakeRecordedSession> session;
    std::shared_ptr<kltest::TestRecorder> recorder;
    std::uint32_t keyFrames = 0;
};

// A meeting with every kind of state command, media of three participants
// (one of whom never agreed), remote audio, a pause and three key frames.
TEST_F(SessionRecorderTest, AScriptedSessionReadsBackInAnOutsideReader)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    BCommand display(1);
    display.AddParamUInt(klshared::remotescreen::display::kParamRemoteDesktopNumber, 2);
    display.AddParamUInt(BCommand::kParamStreamType, 3);
    recorder->RecordCommand(display);
    BCommand cursor(klshared::cursorcommand::kType);
    cursor.AddParamUInt(klshared::cursorcommand::kParamHotSpotX, 1);
    recorder->RecordCommand(cursor);
    BCommand ownVideo = Typed(41, session->own);
    ownVideo.AddParamUInt(klmultimedia::IVideoCodec::kParamCodecType, 4);
    recorder->RecordCommand(ownVideo);
    BCommand partnerAudio = Typed(41, session->partner);
    partnerAudio.AddParamUInt(klmultimedia::IVideoCodec::kParamCodecType, 1);
    recorder->RecordCommand(partnerAudio);
    BCommand thirdAudio = Typed(41, kThird);
    thirdAudio.AddParamUInt(klmultimedia::IVideoCodec::kParamCodecType, 1);
    recorder->RecordCommand(thirdAudio);
    recorder->RecordCommand(Typed(84, session->partner));
    recorder->RecordCommand(Typed(87, session->partner));
    recorder->RecordCommand(Typed(74));

    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    EXPECT_TRUE(recorder->IsStarting());
    KeyFrame();
    ASSERT_TRUE(recorder->IsRecording());
    recorder->SetParticipantRecording(session->partner, true);

    tick += 1000;
    recorder->RecordCommand(ScreenUpdate(1, 100));
    recorder->RecordCommand(Typed(73));
    recorder->RecordCommand(Typed(43, session->partner));
    recorder->RecordCommand(Typed(43, kThird));
    tick += 10001;
    KeyFrame();

    tick += 500;
    ASSERT_TRUE(recorder->PauseRecording());
    tick += 60000;
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    tick += 200;
    recorder->RecordCommand(ScreenUpdate(1, 101));
    ASSERT_TRUE(recorder->StopRecording());
    EXPECT_TRUE(recorder->IsStopping());

    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, CSessionRecorder::StoreWithDialog);
    EXPECT_EQ(stored[0].second.fileName, L"123 456 789_2014-05-07 14.03.kls");
    const std::string path = StoredTemporaryPath();
    EXPECT_EQ(path, temp.Path() + "/KolmarinthSession 2014-05-07 14.03.09.tmp.kls");
    struct stat info
    {
    };
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const kltest::ReadRecording read = kltest::ReadRecordingInPython(path);
    ASSERT_TRUE(read.ok) << read.error;
    const std::vector<std::string> order = {
        "Version",         "KLVersion",          "Date", "KLServer",    "ClientID",
        "ServerID",        "LocalParticipantID", "GUID", "StreamTypes", "ScreenFeatures",
        "MetadataPosition"};
    EXPECT_EQ(read.headerOrder, order);
    EXPECT_EQ(read.header.at("Version"), "5");
    EXPECT_EQ(read.header.at("KLVersion"), "15.2.1");
    EXPECT_EQ(read.header.at("Date"), "2014-05-07 14.03");
    EXPECT_EQ(read.header.at("ClientID"), "987654321");
    EXPECT_EQ(read.header.at("ServerID"), "123 456 789");
    EXPECT_EQ(read.header.at("LocalParticipantID"), std::to_string(session->own.ToInt64()));
    EXPECT_EQ(read.header.at("ScreenFeatures"), "15");
    EXPECT_EQ(read.blocks, 3);

    // Every block opens with the cached state and then the full update, all
    // at the key frame's time stamp.
    for (int block = 0; block < read.blocks; ++block)
    {
        std::vector<int> types;
        std::vector<std::uint32_t> stamps;
        for (const kltest::ReadRecord& record : read.records)
        {
            if (record.block == block && (types.empty() || types.back() != 25))
            {
                types.push_back(record.type);
                stamps.push_back(record.time);
            }
        }
        const std::vector<int> expected = block == 0
                                              ? std::vector<int>{1, 12, 41, 74, 25}
                                              : std::vector<int>{1, 12, 41, 41, 84, 87, 74, 25};
        EXPECT_EQ(types, expected) << "block " << block;
        for (std::uint32_t stamp : stamps)
        {
            EXPECT_EQ(stamp, stamps.back()) << "block " << block;
        }
    }
    // Time stamps: the key frames at 0 and 11001 ms, the pause adds nothing.
    std::vector<std::uint32_t> keyStamps;
    for (const kltest::ReadRecord& record : read.records)
    {
        if (record.type == 25)
        {
            keyStamps.push_back(record.time);
        }
    }
    EXPECT_EQ(keyStamps, (std::vector<std::uint32_t>{0, 11001, 11501}));
    EXPECT_EQ(read.records.back().type, 0);
    EXPECT_TRUE(read.records.back().params.empty());
    EXPECT_EQ(read.records.back().time, 11701u);

    // Only agreed participants' media.
    std::size_t partnerVoice = 0;
    std::size_t thirdVoice = 0;
    for (const kltest::ReadRecord& record : read.records)
    {
        const auto participant = record.params.find(248);
        if (record.type != 43 || participant == record.params.end())
        {
            continue;
        }
        const std::string third = "0300000003000000";  // kThird, little-endian
        (participant->second == third ? thirdVoice : partnerVoice) += 1;
    }
    EXPECT_EQ(partnerVoice, 1u);
    EXPECT_EQ(thirdVoice, 0u);

    EXPECT_TRUE(read.remoteAudio);
    ASSERT_TRUE(read.hasParticipantList);
    ASSERT_EQ(read.participants.size(), 3u);
    EXPECT_EQ(read.participants.at(session->own.ToInt64()), std::make_tuple("Me", 1, 0));
    EXPECT_EQ(read.participants.at(session->partner.ToInt64()), std::make_tuple("Partner", 0, 1));
    EXPECT_EQ(read.participants.at(kThird.ToInt64()), std::make_tuple("Third", 0, 0));
}

TEST_F(SessionRecorderTest, WithoutAParticipantManagerTheOptionalPartsAreLeftOut)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    session->hasParticipantManager = false;
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreSilently, L"/somewhere"));
    KeyFrame();
    ASSERT_TRUE(recorder->StopRecording());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].second.fileName, L"123 456 789_2014-05-07 14.03%1%.kls");
    const kltest::ReadRecording read = kltest::ReadRecordingInPython(StoredTemporaryPath());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.header.count("StreamTypes"), 0u);
    EXPECT_EQ(read.header.count("ScreenFeatures"), 0u);
    EXPECT_FALSE(read.hasParticipantList);
    EXPECT_FALSE(read.remoteAudio);
    ASSERT_EQ(read.blocks, 1);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].type, 25);
    EXPECT_EQ(read.records[1].type, 0);
}

// Which screen updates go into the recording.
TEST_F(SessionRecorderTest, ScreenUpdatesFollowTheRecordingRules)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    BCommand display(1);
    display.AddParamUInt(klshared::remotescreen::display::kParamRemoteDesktopNumber, 2);
    display.AddParamUInt(BCommand::kParamStreamType, 3);
    recorder->RecordCommand(display);
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    BCommand detached = ScreenUpdate(1, 1);
    detached.AddParamUInt(ScreenParam::kNotRecorded, 1);
    recorder->RecordCommand(detached);
    recorder->RecordCommand(ScreenUpdate(14, 2));
    recorder->RecordCommand(ScreenUpdate(15, 3));
    recorder->RecordCommand(ScreenUpdate(19, 4));  // video before its key frame
    BCommand overlay = ScreenUpdate(19, 5);
    const std::uint8_t kind = 1;
    overlay.AddParam(ScreenParam::kVideoStatus, &kind, 1);
    overlay.AddParamUInt(BCommand::kParamStreamType, 2);
    recorder->RecordCommand(overlay);
    BCommand videoKey = ScreenUpdate(19, 6);
    videoKey.AddParamUInt(ScreenParam::kVideoFlags, 1);
    recorder->RecordCommand(videoKey);
    recorder->RecordCommand(ScreenUpdate(19, 7));  // after the video key frame
    recorder->RecordCommand(ScreenUpdate(3, 8));
    ASSERT_TRUE(recorder->StopRecording());

    const kltest::ReadRecording read = kltest::ReadRecordingInPython(StoredTemporaryPath());
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<int> tags;
    for (const kltest::ReadRecord& record : read.records)
    {
        if (record.type == 2 && record.params.count(3) != 0)
        {
            tags.push_back(std::stoi(record.params.at(3).substr(0, 2), nullptr, 16));
        }
    }
    // The overlay once as it came and once replayed before the video key
    // frame, after which the video stream is recorded.
    EXPECT_EQ(tags, (std::vector<int>{5, 5, 6, 7, 8}));
}

TEST_F(SessionRecorderTest, AStopBeforeTheFirstKeyFrameLeavesNoFile)
{
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    EXPECT_TRUE(recorder->IsStarting());
    EXPECT_TRUE(recorder->StopRecording());
    EXPECT_TRUE(recorder->IsStopping());
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

// The temporary file is made exclusively: a link or file already at its
// name is neither followed nor replaced, and the start waits for the next
// key frame.
TEST_F(SessionRecorderTest, AnythingAtTheTemporaryNameIsLeftAlone)
{
    const std::string name = temp.File("KolmarinthSession 2014-05-07 14.03.09.tmp.kls");
    const std::string victim = temp.File("victim");
    {
        std::FILE* file = std::fopen(victim.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("keep", file);
        std::fclose(file);
    }
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
    kltest::LogFileCapture log;
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    recorder->IsKeyFrameDue();
    recorder->KeyFrameReady();
    EXPECT_TRUE(recorder->IsStarting());
    EXPECT_TRUE(log.Contains("Could not create temporary file"));
    EXPECT_EQ(std::filesystem::file_size(victim), 4u);
    EXPECT_TRUE(std::filesystem::is_symlink(name));
}

TEST(SessionRecorderEnvironmentTest, TemporaryFilesGoToTheUsersPrivateFolder)
{
    kltest::TempDir root;
    kltest::ScopedEnvironment home("KL_HOME", root.Path());
    const std::string folder = klgui::RecorderEnvironment::Default().temporaryFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind(root.Path() + "/", 0), 0u);
    EXPECT_TRUE(klplatform::IsPrivateFolder(folder));
}

// Requests by state: a start while recording, a pause while stopped and a
// stop while stopped are refused; unknown requests are refused and logged.
TEST_F(SessionRecorderTest, RequestsAreAcceptedOnlyInTheirStates)
{
    kltest::LogFileCapture log;
    EXPECT_FALSE(recorder->PauseRecording());
    EXPECT_FALSE(recorder->StopRecording());
    EXPECT_FALSE(recorder->Execute(7));
    EXPECT_EQ(log.CountContaining("SessionRecorder: invalid state 7"), 1u);
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    EXPECT_FALSE(recorder->Execute(CSessionRecorder::RequestStart));
    EXPECT_TRUE(recorder->PauseRecording());
    EXPECT_FALSE(recorder->PauseRecording());
    // Stopping from the pause still finishes the file.
    EXPECT_TRUE(recorder->StopRecording());
    EXPECT_EQ(stored.size(), 1u);
}

// While the recorder is busy (held inside the header write of a key frame),
// a pause is refused at once but a stop waits and is carried out.
TEST_F(SessionRecorderTest, AStopWhileTheRecorderIsBusyIsNotLost)
{
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    session->gateClosed = true;
    tick += 10001;
    ASSERT_TRUE(recorder->IsKeyFrameDue());
    recorder->KeyFrameReady();
    std::thread screen(
        [this]
        {
            BCommand full(25);
            recorder->Send(full, 0, 0, {}, 0);
        });
    ASSERT_TRUE(kltest::WaitUntil([this] { return session->insideGate.load(); }));
    EXPECT_FALSE(recorder->PauseRecording());
    std::atomic<bool> stopAnswered{false};
    std::atomic<bool> stopResult{false};
    std::thread stopper(
        [&]
        {
            stopResult = recorder->StopRecording();
            stopAnswered = true;
        });
    session->OpenGate();
    screen.join();
    stopper.join();
    EXPECT_TRUE(stopAnswered);
    EXPECT_TRUE(stopResult);
    EXPECT_TRUE(recorder->IsStopping());
    EXPECT_EQ(stored.size(), 1u);
}

// A write that fails at the end stores nothing, keeps the temporary file and
// leaves the recorder ready for the next recording.
TEST_F(SessionRecorderTest, AFailedFinalisationStoresNothingAndKeepsTheTemporaryFile)
{
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    const std::string path = recorder->GetTemporaryPath();
    // Incompressible, so the last block is far larger than the file limit.
    std::vector<std::uint8_t> bulk(400000);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : bulk)
    {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    BCommand large(43);
    large.SetParticipantIdentifier(session->own);
    large.AddParam(1, bulk.data(), static_cast<std::int32_t>(bulk.size()));
    recorder->RecordCommand(large);

    kltest::LogFileCapture log;
    struct rlimit old
    {
    };
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool accepted = recorder->StopRecording();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(accepted);
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(recorder->IsStopping());
    EXPECT_TRUE(
        log.Contains("CSessionRecorder::RecordStop: Couldn't finalize and close the temp "
                     "file."));
    // The next recording starts afresh.
    tick += 1000;
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    EXPECT_TRUE(recorder->IsStarting());
}

// Consent in a meeting: a participant that never answers is asked again
// after 30 seconds and ignored after three repeats; the request carries the
// linked text and the box time-out.
TEST_F(SessionRecorderTest, UnansweredConsentIsAskedAgainThenIgnored)
{
    kltest::LogFileCapture log;
    settings.confirmRecordingMeeting = true;
    settings.msgBoxDefaultTimeout = 45;
    session->participants = {{session->own, L"Me", 0, true},
                             {session->partner, L"Partner", 0, true},
                             {kThird, L"Silent", 0, false}};
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    ASSERT_EQ(session->SentCount(), 1u);
    {
        const BCommand& request = session->sent[0].first;
        EXPECT_EQ(session->sent[0].second, 136u);
        EXPECT_EQ(request.GetCommandType(), klshared::mediacommand::recordingpermission::kType);
        EXPECT_EQ(request.GetParamINT64(247).second, session->partner.ToInt64());
        EXPECT_EQ(
            request.GetParamString(klshared::mediacommand::recordingpermission::kParamRecordingId)
                .second,
            L"-");
        EXPECT_EQ(
            request.GetParamUInt(klshared::mediacommand::recordingpermission::kParamTimeout).second,
            45u);
    }
    const struct
    {
        std::uint64_t advance;
        std::size_t sentAfter;
    } steps[] = {{10000, 1}, {20001, 2}, {30000, 2}, {1, 3}, {30001, 4}, {30001, 4}, {60000, 4}};
    for (const auto& step : steps)
    {
        tick += step.advance;
        recorder->RequestRecordingConfirmation(false);
        EXPECT_EQ(session->SentCount(), step.sentAfter) << "after " << step.advance;
    }
    EXPECT_EQ(log.CountContaining("asking for confirmation again"), 3u);
    EXPECT_GE(log.CountContaining("retried 3 times, ignoring participant now"), 1u);
    EXPECT_FALSE(recorder->IsParticipantRecorded(session->partner));

    // A delayed request waits for the timer.
    recorder->SetParticipantRecording(session->partner, false);
    recorder->RequestRecordingConfirmation(true);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].first, CSessionRecorder::kConfirmationDelay);
    scheduled[0].second();
    EXPECT_EQ(session->SentCount(), 4u);  // answered: no new request
}

TEST_F(SessionRecorderTest, WithConsentSwitchedOffNoRequestIsSent)
{
    settings.confirmRecordingMeeting = false;
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    recorder->RequestRecordingConfirmation(false);
    EXPECT_EQ(session->SentCount(), 0u);
    EXPECT_TRUE(recorder->IsParticipantRecorded(session->own));
    EXPECT_FALSE(recorder->IsParticipantRecorded(session->partner));
}

// An own video encoder whose "encoding" reverses the picture's bytes, so a
// recorded video command shows which picture it came from.
class ReversingOwnVideoEncoder : public klgui::IOwnVideoEncoder
{
public:
    BCommand GetSetupCommand() const override
    {
        BCommand setup(41, 5u);
        setup.AddParamUInt(klmultimedia::IVideoCodec::kParamCodecType, 4);
        return setup;
    }
    bool Encode(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& out) override
    {
        out.assign(frame.rbegin(), frame.rend());
        return true;
    }
};

// The own camera: switched off it records the stop command and drops the
// encoder; switched on without a capturing camera nothing until a frame
// arrives and an encoder can be made.
TEST_F(SessionRecorderTest, OwnVideoIsRecordedThroughItsEncoder)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    bool cameraOn = false;
    environment.makeOwnVideoEncoder = [&cameraOn](std::int32_t)
    { return cameraOn ? std::make_unique<ReversingOwnVideoEncoder>() : nullptr; };
    recorder = kltest::TestRecorder::Create(environment);
    recorder->SetServerClientBase(session);
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    recorder->SetOwnVideoRecording(true);
    recorder->OnMediaEvent(258, {1, 2, 3});  // no camera yet
    cameraOn = true;
    recorder->OnMediaEvent(258, {1, 2, 3});
    recorder->SetOwnVideoRecording(false);
    ASSERT_TRUE(recorder->StopRecording());

    const kltest::ReadRecording read = kltest::ReadRecordingInPython(StoredTemporaryPath());
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<std::pair<int, std::string>> media;
    for (const kltest::ReadRecord& record : read.records)
    {
        if (record.type == 41 || record.type == 42 || record.type == 44)
        {
            media.emplace_back(record.type, record.params.count(1) ? record.params.at(1) : "");
        }
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {41, "04000000"}, {44, "030201"}, {42, "02"}};
    EXPECT_EQ(media, expected);
}

// The own media while the own side is recorded: a camera picture of the
// media manager that the own video encoder turns into a video command, and
// the own voice as the voice sender's listener for the session hands it over
// (init, data and end, under the own participant), only while it records.
TEST_F(SessionRecorderTest, OwnVideoAndTheVoiceSendersCommandsReachTheRecording)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    environment.makeOwnVideoEncoder = [](std::int32_t)
    { return std::make_unique<ReversingOwnVideoEncoder>(); };
    std::vector<std::uint32_t> listenedSessions;
    std::function<void(const klhelper::BCommand&)> ownVoice;
    int listening = 0;
    environment.listenToOwnVoice =
        [&](std::uint32_t sessionID, std::function<void(const klhelper::BCommand&)> listener)
    {
        listenedSessions.push_back(sessionID);
        ownVoice = std::move(listener);
        ++listening;
        return std::shared_ptr<void>(nullptr, [&listening](void*) { --listening; });
    };
    recorder = kltest::TestRecorder::Create(environment);
    recorder->SetServerClientBase(session);
    const auto manager = klmultimedia::CMediaManager::GetInstance();
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    KeyFrame();
    recorder->SetOwnAudioRecording(true);
    recorder->SetOwnVideoRecording(true);
    ASSERT_EQ(listenedSessions, std::vector<std::uint32_t>{session->GetSessionID()});
    ASSERT_TRUE(ownVoice);

    std::uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};  // two RGB pixels
    klmultimedia::VideoFormat format;
    format.width = 2;
    format.height = 1;
    format.bitsPerPixel = 24;
    format.pixelFormat = klmultimedia::KLC_RGB_24;
    format.planeCount = 1;
    klmultimedia::CallbackDescriptor picture;
    picture.kind = klmultimedia::CallbackDescriptor::KindPreviewPicture;
    picture.payload =
        std::make_shared<klmultimedia::CVideoFrame>(format, pixels, sizeof pixels, false);
    manager->DispatchCallback(picture);
    klmultimedia::CallbackDescriptor level;  // not the recorder's
    level.kind = klmultimedia::CallbackDescriptor::KindInputLevel;
    manager->DispatchCallback(level);
    // The own voice as the sender writes it for the session.
    klhelper::BCommand init(84, 4u);
    const std::uint8_t version = 1;
    init.AddParam(244, &version, 1);
    klhelper::BCommand data(85, 4u);
    const std::uint8_t payload[3] = {7, 8, 9};
    data.AddParam(1, payload, sizeof payload);
    klhelper::BCommand ended(87, 4u);
    for (const klhelper::BCommand* command : {&init, &data, &ended})
    {
        ownVoice(*command);
    }
    // The own voice no longer recorded: the listener goes.
    recorder->SetOwnAudioRecording(false);
    EXPECT_EQ(listening, 0);
    ownVoice(data);
    ASSERT_TRUE(recorder->StopRecording());

    const kltest::ReadRecording read = kltest::ReadRecordingInPython(StoredTemporaryPath());
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<std::pair<int, std::string>> media;
    for (const kltest::ReadRecord& record : read.records)
    {
        if (record.type == 41 || record.type == 44 || (record.type >= 84 && record.type <= 87))
        {
            media.emplace_back(record.type, record.params.count(1) ? record.params.at(1) : "");
        }
    }
    const std::vector<std::pair<int, std::string>> expected = {
        {41, "04000000"}, {44, "060504030201"}, {84, ""}, {85, "070809"}, {87, ""}};
    EXPECT_EQ(media, expected);
}

}  // namespace

// The client ID written into a recording's header comes from the integer
// setting the service keeps it in.
TEST(SessionRecorderSettingsTest, TheClientIdOfTheSessionIsReadFromItsIntegerSetting)
{
    kltest::SettingsTestHome home;
    kltest::TestUserSettings settings;
    ASSERT_TRUE(settings.LoadUserSettings());
    settings.SetProperty(L"ClientIdOfSession", klhelper::PropertyValue(123456789), false,
                         klhelper::ChangedByLogic);
    EXPECT_EQ(klgui::ReadRecorderSettings(settings).clientIdOfSession, 123456789);
}
