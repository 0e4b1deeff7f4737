#include "gui/server/recording/CServerSessionRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "tests/gui/server/recording/RecordingFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using klgui::CServerSessionRecorder;
using klgui::CSessionRecorder;
using klhelper::BCommand;
using klshared::CBitmapBuffer;
namespace displayfields = klshared::remotescreen::display;
namespace ScreenParam = klshared::ScreenParam;
namespace screenimage = klhelper::incomingservice::screenimage;

BCommand Display(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                 std::int32_t tileMode = 0)
{
    BCommand command(displayfields::kType, 4, nullptr);
    command.AddParamUInt(displayfields::kParamWidth, width);
    command.AddParamUInt(displayfields::kParamHeight, height);
    command.AddParamUInt(displayfields::kParamColourDepth, depth);
    if (tileMode != 0)
    {
        command.AddParamUInt(displayfields::kParamTileSize, static_cast<std::uint32_t>(tileMode));
    }
    return command;
}

// A full update of a 32-bit screen of one colour, tagged in parameter 3.
BCommand FullUpdate(std::uint32_t width, std::uint32_t height, std::uint32_t tag)
{
    CBitmapBuffer screen(width, height, 32, 0, klshared::Dimensions{width, height},
                         CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            *screen.Pixel32(x, y) = 0xFF204060;
        }
    }
    const klshared::ScreenUpdate update =
        klshared::EncodeScreenUpdate(screen, screen.GetRect(), 100);
    BCommand command(2, 4, nullptr);
    klshared::WriteScreenUpdate(command, update);
    command.AddParam(ScreenParam::kData, update.data->Data(),
                     static_cast<std::int32_t>(update.data->Length()));
    command.AddParamUInt(3, tag);
    return command;
}

class ServerSessionRecorderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.tickCount = [this] { return tick.load(); };
        environment.localTime = [] { return std::tm{}; };
        environment.postToMainThread = [](std::function<void()> work) { work(); };
        environment.schedule = [](std::uint32_t, std::function<void()>) {};
        environment.temporaryFolder = [this] { return temp.Path(); };
        environment.settings = [this] { return settings; };
        environment.store = [this](int mode, const klgui::StoreSessionFileHelper::Parameters& p)
        { stored.emplace_back(mode, p); };
        session = std::make_shared<kltest::FakeRecordedSession>();
        session->mode = 1;
        session->hasParticipantManager = false;
        session->screen = {16, 8, 32};
        recorder = CServerSessionRecorder::Create(environment);
        recorder->Attach(session);
    }
    void TearDown() override { recorder->OnSessionEnded(); }

    // Started and through its first key frame, with a decoded screen again.
    void StartWithKeyFrame()
    {
        ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
        recorder->RecordCommand(Display(16, 8, 32));
        recorder->RecordCommand(FullUpdate(16, 8, 1));
        ASSERT_TRUE(recorder->CanCreateKeyFrame());
        ASSERT_TRUE(recorder->IsKeyFrameDue());
        recorder->CreateKeyFrame();
        ASSERT_TRUE(recorder->IsRecording());
        recorder->RecordCommand(Display(16, 8, 32));
    }

    kltest::TempDir temp;
    std::atomic<std::uint64_t> tick{2000000};
    klgui::RecorderEnvironment environment;
    klgui::RecorderSettings settings;
    std::vector<std::pair<int, klgui::StoreSessionFileHelper::Parameters>> stored;
    std::shared_ptr<kltest::FakeRecordedSession> session;
    std::shared_ptr<CServerSessionRecorder> recorder;
};

// The automatic start by connection mode and settings: the log line ends
// with the reason, and only an activated start waits for its key frame and
// marks the session as recorded.
TEST_F(ServerSessionRecorderTest, TheAutomaticStartFollowsModeAndSettings)
{
    struct Case
    {
        int mode;
        bool autorecord;
        bool presenter;
        std::size_t participants;
        const char* ending;
        bool started;
    };
    const Case cases[] = {
        {1, true, true, 2,
         "and not activated (auto recording of incoming RemoteControl not activated)", false},
        {9, false, true, 2, "and not activated (auto recording of Meeting not activated)", false},
        {9, true, false, 2, "and not activated (no presenter)", false},
        {9, true, true, 1, "and not activated (only presenter available)", false},
        {5, true, true, 2, "and not activated (unsupported connection mode)", false},
        {9, true, true, 2, "and activated", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ending);
        session->mode = c.mode;
        session->presenter = c.presenter;
        session->participants.assign(c.participants, klgui::RecordedParticipant{});
        session->sessionValues.clear();
        settings.autorecordPresentation = c.autorecord;
        settings.sessionRecorderDirectory = L"/recordings";
        recorder = CServerSessionRecorder::Create(environment);
        recorder->Attach(session);
        kltest::LogFileCapture log;
        recorder->AutoStart();
        EXPECT_TRUE(log.Contains(std::string("CServerSessionRecorder::AutoStart: AutoStart "
                                             "recording function called ") +
                                 c.ending));
        EXPECT_EQ(recorder->IsStarting(), c.started);
        EXPECT_EQ(session->sessionValues.size(), c.started ? 1u : 0u);
        if (c.started)
        {
            EXPECT_EQ(
                session->sessionValues[0],
                std::make_pair(CServerSessionRecorder::kRecordingSessionValue, std::int64_t{1}));
            // A second automatic start while starting does nothing.
            recorder->AutoStart();
            EXPECT_EQ(session->sessionValues.size(), 1u);
        }
        recorder->OnSessionEnded();
    }
}

// The screen copy follows the display parameters: a tile stream is always
// drawn at 32 bits, and parameters that describe no screen are refused and
// leave the copy as it was.
TEST_F(ServerSessionRecorderTest, DisplayParametersShapeTheScreenCopy)
{
    struct Case
    {
        BCommand display;
        std::uint32_t width;
        std::uint32_t depth;
    };
    const Case cases[] = {
        {Display(16, 8, 16), 16, 16},
        {Display(64, 32, 16, 16), 64, 32},
        {Display(0, 8, 32), 4, 32},
        {Display(16, 8, 0), 4, 32},
        {Display(16, 8, 13), 4, 32},
        // Larger than 8192 x 8192 pixels: no memory is taken for such a copy.
        {Display(8193, 8192, 32), 4, 32},
        {Display(1920, 326968, 32), 4, 32},
        {Display(65536, 65536, 16), 4, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width * 100 + c.depth);
        recorder->RecordCommand(Display(4, 4, 32));
        recorder->RecordCommand(c.display);
        ASSERT_TRUE(recorder->GetDesktopBitmap());
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::uint32_t depth = 0;
        recorder->GetDesktopSize(width, height, depth);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(depth, c.depth);
    }
}

// The service's images while no recording runs: a picture whose bytes do
// not fit is not copied, but the copy still takes the announced size.
TEST_F(ServerSessionRecorderTest, ScreenImagesAreCopiedOnlyWhenTheyFit)
{
    const auto image = [](std::uint32_t bytes)
    {
        BCommand command(screenimage::kType, 2, nullptr);
        const std::int32_t rect[4] = {0, 0, 7, 3};
        command.AddParam(screenimage::kRect, reinterpret_cast<const std::uint8_t*>(rect), 16);
        const std::vector<std::uint8_t> pixels(bytes, 0xAB);
        command.AddParam(screenimage::kPixels, pixels.data(),
                         static_cast<std::int32_t>(pixels.size()));
        command.AddParamUInt(screenimage::kWidth, 8);
        command.AddParamUInt(screenimage::kHeight, 4);
        command.AddParamUInt(screenimage::kDepth, 32);
        return command;
    };
    recorder->SetScreenImage(image(100));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    recorder->GetDesktopSize(width, height, depth);
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(depth, 32u);
    ASSERT_TRUE(recorder->GetDesktopBitmap());

    recorder->SetScreenImage(image(8 * 4 * 4));
    // The display copy takes the changed rectangle when asked.
    recorder->OnDesktopRectChanged(CRect(0, 0, 2, 2));
    const auto shown = recorder->GetDesktopBitmap();
    EXPECT_EQ(*shown->Pixel32(0, 0), 0xABABABABu);
    EXPECT_EQ(*shown->Pixel32(5, 3), 0xABABABABu) << "grown by 4 pixels";
    EXPECT_EQ(*shown->Pixel32(6, 0), 0u);

    // While recording the images are left alone.
    StartWithKeyFrame();
    recorder->SetScreenImage(image(8 * 4 * 4));
    recorder->GetDesktopSize(width, height, depth);
    EXPECT_EQ(width, 16u);
}

// An update that names data the partner cached, while the cache does not
// hold it, is left out of the recording; the updates after it are kept.
TEST_F(ServerSessionRecorderTest, AnUpdateMissingFromTheCacheIsLeftOut)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    StartWithKeyFrame();
    kltest::LogFileCapture log;
    BCommand cached(2, 4, nullptr);
    cached.AddParamUInt(ScreenParam::kEncoding, 9);
    cached.AddParamUInt(3, 2);
    cached.AddParamUInt(ScreenParam::kCachedKey, 0x12345678);
    recorder->RecordCommand(cached);
    recorder->RecordCommand(FullUpdate(16, 8, 3));
    ASSERT_TRUE(recorder->StopRecording());
    EXPECT_TRUE(log.Contains("KLCmdUpdate_DataCached - not found in cache!"));
    ASSERT_EQ(stored.size(), 1u);

    const kltest::ReadRecording read =
        kltest::ReadRecordingInPython(klhelper::WStringToUtf8(stored[0].second.temporaryPath));
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<std::string> tags;
    for (const kltest::ReadRecord& record : read.records)
    {
        if (record.type == 2 && record.params.count(3) != 0)
        {
            tags.push_back(record.params.at(3));
        }
    }
    EXPECT_EQ(tags, std::vector<std::string>{"03000000"});
}

// The shared computer's sound comes from the session's remote-audio
// sender while the recording runs: the subscription ends at a pause and is
// made again at the resume.
TEST_F(ServerSessionRecorderTest, RemoteAudioIsRecordedFromTheSessionsSender)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    StartWithKeyFrame();
    ASSERT_FALSE(session->remoteAudio.expired());
    session->remoteAudioSlot(BCommand(74, 4, nullptr));
    session->remoteAudioSlot(BCommand(73, 4, nullptr));
    ASSERT_TRUE(recorder->PauseRecording());
    EXPECT_TRUE(session->remoteAudio.expired());
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    ASSERT_FALSE(session->remoteAudio.expired());
    session->remoteAudioSlot(BCommand(73, 4, nullptr));
    ASSERT_TRUE(recorder->StopRecording());
    EXPECT_TRUE(session->remoteAudio.expired());

    ASSERT_EQ(stored.size(), 1u);
    const kltest::ReadRecording read =
        kltest::ReadRecordingInPython(klhelper::WStringToUtf8(stored[0].second.temporaryPath));
    ASSERT_TRUE(read.ok) << read.error;
    std::vector<int> sound;
    for (std::size_t i = 0; i < read.records.size(); ++i)
    {
        const int type = read.records[i].type;
        if (type == 73 || type == 74)
        {
            sound.push_back(type);
        }
        if (type == 74)
        {
            // The set-up is a state command: behind its marker.
            ASSERT_GT(i, 0u);
            EXPECT_EQ(read.records[i - 1].type, 79);
        }
    }
    EXPECT_EQ(sound, (std::vector<int>{74, 73, 73}));
}

// In a tile stream the tiles of a tile-array update and of a tile-cache
// restore are recorded as the re-encoder's self-contained tiles, made from
// the recorder's copy of the screen, never in the live connection's form.
TEST_F(ServerSessionRecorderTest, TileUpdatesAreRecordedAsSelfContainedTiles)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    for (const std::uint8_t encoding : {13, 16})
    {
        SCOPED_TRACE(static_cast<int>(encoding));
        stored.clear();
        session->screen = {64, 32, 32};
        BCommand display = Display(64, 32, 32, 32);
        display.AddParamUInt(displayfields::kParamQuality, 100);
        ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
        recorder->RecordCommand(display);
        recorder->RecordCommand(FullUpdate(64, 32, 1));
        ASSERT_TRUE(recorder->IsKeyFrameDue() && recorder->CanCreateKeyFrame());
        recorder->CreateKeyFrame();
        recorder->RecordCommand(display);
        recorder->RecordCommand(FullUpdate(64, 32, 1));
        BCommand tiles(2, 4, nullptr);
        tiles.AddParam(ScreenParam::kEncoding, &encoding, 1);
        const std::uint8_t first[2] = {0, 0};
        tiles.AddParam(ScreenParam::kFirstTile, first, 2);
        const std::uint8_t further = 0x01;  // tile 1
        tiles.AddParam(ScreenParam::kFurtherTiles, &further, 1);
        recorder->RecordCommand(tiles);
        ASSERT_TRUE(recorder->StopRecording());
        ASSERT_EQ(stored.size(), 1u);

        const std::string path = klhelper::WStringToUtf8(stored[0].second.temporaryPath);
        const kltest::ReadRecording read = kltest::ReadRecordingInPython(path);
        // The next recording takes the same temporary name.
        std::remove(path.c_str());
        ASSERT_TRUE(read.ok) << read.error;
        std::vector<std::string> tileEncodings;
        for (const kltest::ReadRecord& record : read.records)
        {
            if (record.type == 2 && record.params.count(25) != 0)
            {
                tileEncodings.push_back(record.params.at(0));
            }
        }
        // Two tiles of one colour each.
        EXPECT_EQ(tileEncodings, (std::vector<std::string>{"0a", "0a"}));
    }
}

}  // namespace
