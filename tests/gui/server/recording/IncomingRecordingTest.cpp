// An incoming session recorded from its announcement to its end: the
// scripted network side announces it, the scripted partner (this computer's
// screen side) sends display parameters and screen updates through the
// session's pseudo socket, the test acts as the back-monitor widget that
// starts, pauses and resumes, and the stored file is read back by the
// python reader written from the file format alone.
#include "gui/server/recording/CServerSessionRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/session/CursorCommand.h"
#include "core/wire/session/MediaSessionCommands.h"
#include "core/wire/session/RemoteScreenCommands.h"
#include "core/wire/session/ScreenUpdateParameters.h"
#include "media/video/codecs/IVideoCodec.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/gui/server/recording/RecordingFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace kltest
{
namespace
{

using klgui::CServerSessionRecorder;
using klgui::CSessionRecorder;
using klhelper::BCommand;
using klshared::CBitmapBuffer;

constexpr std::uint32_t kWidth = 40;
constexpr std::uint32_t kHeight = 24;

// This computer's screen as the screen side captured it: a few colours in
// bands, so that any loss shows.
std::shared_ptr<CBitmapBuffer> SharedScreen()
{
    auto bitmap = std::make_shared<CBitmapBuffer>(kWidth, kHeight, 32, 0,
                                                  klshared::Dimensions{kWidth, kHeight},
                                                  CBitmapBuffer::ColorFormat::Default);
    const std::uint32_t colours[] = {0xFF102030, 0xFFF0E0D0, 0xFF00FF00, 0xFF0000FF};
    for (std::uint32_t y = 0; y < kHeight; ++y)
    {
        for (std::uint32_t x = 0; x < kWidth; ++x)
        {
            *bitmap->Pixel32(x, y) = colours[(x / 5 + y / 3) % 4];
        }
    }
    return bitmap;
}

std::shared_ptr<BCommand> DisplayParameters()
{
    namespace displayfields = klshared::remotescreen::display;
    auto command = PartnerCommand(displayfields::kType);
    command->AddParamUInt(displayfields::kParamWidth, kWidth);
    command->AddParamUInt(displayfields::kParamHeight, kHeight);
    command->AddParamUInt(displayfields::kParamColourDepth, 32);
    return command;
}

// A full-screen update of the shared screen, as the screen side encodes it.
std::shared_ptr<BCommand> ScreenUpdate(const CBitmapBuffer& screen)
{
    const klshared::ScreenUpdate update =
        klshared::EncodeScreenUpdate(screen, CRect(0, 0, kWidth, kHeight), 100);
    auto command = PartnerCommand(2);
    klshared::WriteScreenUpdate(*command, update);
    command->AddParam(klshared::ScreenParam::kData, update.data->Data(),
                      static_cast<std::int32_t>(update.data->Length()));
    return command;
}

// The picture a recorded key frame holds, decoded by the codec's decoder.
std::shared_ptr<CBitmapBuffer> DecodeKeyFrame(const ReadRecord& record)
{
    BCommand command(25, 4, nullptr);
    for (const auto& [number, hex] : record.params)
    {
        const std::vector<std::uint8_t> bytes = FromHex(hex);
        command.AddParam(static_cast<std::uint8_t>(number), bytes.data(),
                         static_cast<std::int32_t>(bytes.size()));
    }
    auto target = std::make_shared<CBitmapBuffer>(kWidth, kHeight, 32, 0,
                                                  klshared::Dimensions{kWidth, kHeight},
                                                  CBitmapBuffer::ColorFormat::Default);
    std::memset(target->GetData(), 0x55, target->GetSize());
    klshared::CScreenUpdateDecoder decoder;
    decoder.Decode(
        command, target, [](const CRect&, bool, bool) {}, false);
    return target;
}

bool SamePixels(const CBitmapBuffer& a, const CBitmapBuffer& b)
{
    for (std::uint32_t y = 0; y < kHeight; ++y)
    {
        if (std::memcmp(a.Row(y), b.Row(y), kWidth * 4) != 0)
        {
            return false;
        }
    }
    return true;
}

class IncomingRecordingTest : public IncomingFixture
{
protected:
    IncomingRecordingTest()
    {
        klgui::SetServerSessionRecorderFactory(
            [this]
            {
                klgui::RecorderEnvironment environment = klgui::IncomingRecorderEnvironment();
                environment.tickCount = [this] { return tick.load(); };
                environment.localTime = [] { return kltest::FixedRecordingTime(); };
                environment.temporaryFolder = [this] { return temporary.Path(); };
                auto recorder = CServerSessionRecorder::Create(environment);
                made.push_back(recorder);
                return recorder;
            });
    }

    // The recorders use this fixture's clock and folders: the sessions end
    // and their recordings finish while it still exists.
    ~IncomingRecordingTest() override
    {
        if (const auto current = klgui::SessionManagerServer::Peek())
        {
            current->Shutdown();
        }
        mainThread.RunAll();
        made.clear();
        mainThread.RunAll();
    }

    // The recording-state commands (class 2, type 30) sent so far: their
    // parameter 1, each checked for its mask and session.
    std::vector<int> TakeRecordingStates(std::uint32_t sessionID)
    {
        std::vector<int> states;
        for (const auto& sent : endpoint->TakeSent())
        {
            if (sent.command.GetParamUChar(254).second != 2)
            {
                continue;
            }
            const int type = sent.command.GetCommandType();
            namespace service = klhelper::incomingservice;
            if (type == service::recordingstate::kType || type == service::imagerequest::kType)
            {
                EXPECT_EQ(sent.mask, 4u);
                EXPECT_EQ(sent.command.GetParamUInt(klhelper::ipclink::ParamSessionId).second,
                          sessionID);
            }
            if (type == service::recordingstate::kType)
            {
                states.push_back(
                    sent.command.GetParamUChar(service::recordingstate::kRunning).second);
            }
            if (type == service::imagerequest::kType)
            {
                EXPECT_EQ(sent.command.GetParamUChar(service::imagerequest::kWanted).second, 0);
            }
        }
        return states;
    }

    // The one file stored in the target folder.
    std::string StoredFile()
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(target.Path()))
        {
            files.push_back(entry.path().string());
        }
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::string() : files[0];
    }

    TempDir temporary;
    TempDir target;
    std::atomic<std::uint64_t> tick{5000000};
    std::vector<std::shared_ptr<CServerSessionRecorder>> made;
};

TEST_F(IncomingRecordingTest, ARecordedSessionReadsBackInAnOutsideReader)
{
    if (!PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const auto screen = SharedScreen();
    LogFileCapture log;
    auto session = Announce(300, 1, 123456789);
    ASSERT_TRUE(session);
    ASSERT_EQ(made.size(), 1u);
    const std::shared_ptr<CServerSessionRecorder> recorder = made[0];
    // Automatic recording of incoming remote control is off here.
    EXPECT_TRUE(
        log.Contains("AutoStart recording function called and not activated (auto recording of "
                     "incoming RemoteControl not activated)"));
    EXPECT_TRUE(recorder->IsStopping());
    FromPartner(session, DisplayParameters());
    endpoint->TakeSent();

    // The back monitor starts: the recorder waits for its first key frame and
    // tells the service, which sends the screen anew.
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog,
                                         klhelper::Utf8ToWString(target.Path())));
    mainThread.RunAll();
    EXPECT_TRUE(recorder->IsStarting());
    EXPECT_EQ(TakeRecordingStates(300), std::vector<int>{1});
    FromPartner(session, DisplayParameters());
    FromPartner(session, ScreenUpdate(*screen));
    auto cursor = PartnerCommand(klshared::cursorcommand::kType);
    cursor->AddParamUInt(klshared::cursorcommand::kParamHotSpotX, 1);
    FromPartner(session, cursor);
    ASSERT_TRUE(recorder->IsRecording());
    EXPECT_EQ(TakeRecordingStates(300), std::vector<int>{1});

    // The screen arrives again and the next key frame is made from it;
    // the shared computer's sound follows.
    FromPartner(session, DisplayParameters());
    FromPartner(session, ScreenUpdate(*screen));
    tick += 10001;
    FromPartner(session, PartnerCommand(74));
    FromPartner(session, PartnerCommand(73));

    // Pause and resume through the back monitor; the screen is sent anew.
    tick += 500;
    ASSERT_TRUE(recorder->PauseRecording());
    mainThread.RunAll();
    EXPECT_TRUE(recorder->IsPaused());
    tick += 60000;
    ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    mainThread.RunAll();
    EXPECT_TRUE(recorder->IsRecording());
    EXPECT_EQ(TakeRecordingStates(300), (std::vector<int>{0, 1}));
    FromPartner(session, DisplayParameters());
    FromPartner(session, ScreenUpdate(*screen));
    FromPartner(session, PartnerCommand(0));

    // The service closes the session: the recording is finished and stored.
    tick += 200;
    const auto socket = session->GetPseudoSocket();
    session.reset();
    socket->Close(false);
    EXPECT_FALSE(manager->FindServerThreadInfo(300));
    mainThread.RunAll();
    EXPECT_TRUE(recorder->IsStopping());
    EXPECT_TRUE(TakeRecordingStates(300).empty()) << "nothing goes out for an ended session";
    EXPECT_FALSE(log.Contains("Couldn't finalize and close the temp file"));

    const std::string path = StoredFile();
    EXPECT_NE(path.find("_2014-05-07 14.03.kls"), std::string::npos) << path;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    const ReadRecording read = ReadRecordingInPython(path);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.header.at("Version"), "5");
    EXPECT_EQ(read.header.at("Date"), "2014-05-07 14.03");
    ASSERT_EQ(read.blocks, 3);

    // Every block opens with the cached state and a full update, all at the
    // key frame's time stamp; the pause adds nothing to the time stamps.
    // The remote-audio sender hands the recorder its encoder description
    // (74) as soon as it listens, so every block holds it.
    const std::vector<std::vector<int>> openings = {{1, 74, 25}, {1, 12, 74, 25}, {1, 12, 74, 25}};
    std::vector<const ReadRecord*> keyFrames;
    for (int block = 0; block < read.blocks; ++block)
    {
        std::vector<int> types;
        for (const ReadRecord& record : read.records)
        {
            if (record.block == block && (types.empty() || types.back() != 25))
            {
                types.push_back(record.type);
                if (record.type == 25)
                {
                    keyFrames.push_back(&record);
                }
            }
        }
        EXPECT_EQ(types, openings.at(static_cast<std::size_t>(block))) << "block " << block;
    }
    ASSERT_EQ(keyFrames.size(), 3u);
    EXPECT_EQ(keyFrames[0]->time, 0u);
    EXPECT_EQ(keyFrames[1]->time, 10001u);
    EXPECT_EQ(keyFrames[2]->time, 10501u);
    EXPECT_EQ(read.records.back().type, 0);
    EXPECT_TRUE(read.records.back().params.empty());
    EXPECT_EQ(read.records.back().time, 10701u);

    // The first key frame comes before the screen was sent anew: blank. The
    // later ones hold the shared screen, re-encoded from the recorder's
    // decoded copy.
    const auto first = DecodeKeyFrame(*keyFrames[0]);
    for (std::uint32_t y = 0; y < kHeight; ++y)
    {
        for (std::uint32_t x = 0; x < kWidth; ++x)
        {
            ASSERT_EQ(*first->Pixel32(x, y) & 0xFFFFFF, 0u) << x << "," << y;
        }
    }
    EXPECT_TRUE(SamePixels(*DecodeKeyFrame(*keyFrames[1]), *screen));
    EXPECT_TRUE(SamePixels(*DecodeKeyFrame(*keyFrames[2]), *screen));
    EXPECT_TRUE(read.remoteAudio);
}

// A session that ends while waiting for its first key frame leaves no file;
// one that ends before its first block was written is still finished and
// stored with the header of the session as it was.
TEST_F(IncomingRecordingTest, ASessionEndStoresWhatWasRecorded)
{
    if (!PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const auto screen = SharedScreen();
    struct Case
    {
        bool keyFrame;
        bool stored;
    };
    const Case cases[] = {{false, false}, {true, true}};
    std::uint32_t sessionID = 400;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyFrame);
        auto session = Announce(++sessionID, 1, 987654321);
        ASSERT_TRUE(session);
        const std::shared_ptr<CServerSessionRecorder> recorder = made.back();
        const std::wstring partner = session->GetPartnerName();
        ASSERT_TRUE(recorder->StartRecording(CSessionRecorder::StoreWithDialog,
                                             klhelper::Utf8ToWString(target.Path())));
        mainThread.RunAll();
        if (c.keyFrame)
        {
            FromPartner(session, DisplayParameters());
            FromPartner(session, ScreenUpdate(*screen));
            FromPartner(session, PartnerCommand(0));
            ASSERT_TRUE(recorder->IsRecording());
        }
        const auto socket = session->GetPseudoSocket();
        session.reset();
        socket->Close(false);
        mainThread.RunAll();
        EXPECT_TRUE(recorder->IsStopping());
        EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
        EXPECT_EQ(!std::filesystem::is_empty(target.Path()), c.stored);
        if (!c.stored)
        {
            continue;
        }
        const ReadRecording read = ReadRecordingInPython(StoredFile());
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.header.at("ServerID"), klhelper::WStringToUtf8(partner));
        ASSERT_EQ(read.blocks, 1);
        EXPECT_EQ(read.records.back().type, 0);
    }
}

// The session's own events reach its recorder (the sessions name
// themselves with a signed ID): a meeting's client that is up starts the
// automatic check, which without the setting starts nothing; another
// session's event is left alone.
TEST_F(IncomingRecordingTest, TheSessionsEventsReachItsRecorder)
{
    const auto meeting = Announce(500, 9, 111222333);
    const auto other = Announce(501, 9, 444555666);
    ASSERT_EQ(made.size(), 2u);
    LogFileCapture log;
    FromPartner(meeting, PartnerCommand(65));
    EXPECT_EQ(log.CountContaining("AutoStart recording function called and not activated (auto "
                                  "recording of Meeting not activated)"),
              1u);

    // The end of the session stops a recording that waits for its key frame.
    ASSERT_TRUE(made[0]->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    ASSERT_TRUE(made[1]->StartRecording(CSessionRecorder::StoreWithDialog, L""));
    mainThread.RunAll();
    ASSERT_TRUE(made[0]->IsStarting());
    auto end = std::make_shared<klshared::CEventProperties>();
    end->SetInt(klshared::PROPERTY_SESSION_ID, 500);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_END, end);
    mainThread.RunAll();
    EXPECT_TRUE(made[0]->IsStopping());
    EXPECT_TRUE(made[1]->IsStarting());
}

// A participant's answer to the recording question, sent through the
// session, reaches the session's recorder: yes records the participant's
// media, no does not.
TEST_F(IncomingRecordingTest, ConsentAnswersReachTheSessionsRecorder)
{
    const auto session = Announce(600, 9, 777888999);
    ASSERT_EQ(made.size(), 1u);
    const klhelper::ParticipantIdentifier participant(6, 66);
    for (const bool allowed : {true, false})
    {
        auto answer = std::make_shared<BCommand>(klshared::mediacommand::recordingpermission::kType,
                                                 participant);
        answer->AddParam(klshared::mediacommand::recordingpermission::kParamRecordingId,
                         std::wstring(L"-"));
        const std::uint8_t value = allowed ? 1 : 0;
        answer->AddParam(klshared::mediacommand::recordingpermission::kParamAnswer, &value, 1);
        answer->AddParam(248, klhelper::SerializeParticipantIdentifier(participant));
        FromPartner(session, answer);
        EXPECT_EQ(made[0]->IsParticipantRecorded(participant), allowed);
    }
}

// In a recorded meeting, a participant whose first media arrive is asked
// for consent through the session; after its answer yes its media go into
// the recording, the next block opens with its media set-up and voice
// receiver, and the metadata lists it with its audio.
TEST_F(IncomingRecordingTest, AParticipantWhoseMediaStartIsAskedForConsent)
{
    if (!PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const klhelper::ParticipantIdentifier ann(7, 70);
    const auto fromAnn = [&ann](std::uint8_t type)
    {
        auto command = std::make_shared<BCommand>(type, ann);
        command->AddParam(248, klhelper::SerializeParticipantIdentifier(ann));
        return command;
    };
    auto session = Announce(700, 9, 101202303);
    ASSERT_EQ(made.size(), 1u);
    FromPartner(session, ScriptedNetworkSide::Participant(ann, 1, L"Ann"));
    FromPartner(session, ScriptedNetworkSide::SynchronizationComplete());
    ASSERT_TRUE(made[0]->StartRecording(CSessionRecorder::StoreWithDialog,
                                        klhelper::Utf8ToWString(target.Path())));
    mainThread.RunAll();
    FromPartner(session, DisplayParameters());
    FromPartner(session, ScreenUpdate(*SharedScreen()));
    FromPartner(session, PartnerCommand(0));
    ASSERT_TRUE(made[0]->IsRecording());
    endpoint->TakeSent();

    auto setup = fromAnn(41);
    setup->AddParamUInt(klmultimedia::IVideoCodec::kParamCodecType, 1);
    FromPartner(session, setup);
    FromPartner(session, fromAnn(84));
    FromPartner(session, fromAnn(43));
    const auto requests = TakeSentOf(klshared::mediacommand::recordingpermission::kType, 4);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mask, 1u);
    EXPECT_EQ(requests[0].command.GetParamINT64(247).second, ann.ToInt64());
    EXPECT_EQ(
        requests[0]
            .command.GetParamString(klshared::mediacommand::recordingpermission::kParamRecordingId)
            .second,
        L"-");
    EXPECT_FALSE(made[0]->IsParticipantRecorded(ann));

    auto answer =
        std::make_shared<BCommand>(klshared::mediacommand::recordingpermission::kType, ann);
    answer->AddParam(klshared::mediacommand::recordingpermission::kParamRecordingId,
                     std::wstring(L"-"));
    const std::uint8_t yes = 1;
    answer->AddParam(klshared::mediacommand::recordingpermission::kParamAnswer, &yes, 1);
    answer->AddParam(248, klhelper::SerializeParticipantIdentifier(ann));
    FromPartner(session, answer);
    EXPECT_TRUE(made[0]->IsParticipantRecorded(ann));
    FromPartner(session, fromAnn(43));

    // The next key frame, then the end of the meeting.
    FromPartner(session, DisplayParameters());
    FromPartner(session, ScreenUpdate(*SharedScreen()));
    tick += 10001;
    FromPartner(session, PartnerCommand(0));
    const auto socket = session->GetPseudoSocket();
    session.reset();
    socket->Close(false);
    mainThread.RunAll();

    const ReadRecording read = ReadRecordingInPython(StoredFile());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.header.at("StreamTypes"), "2");
    ASSERT_EQ(read.blocks, 2);
    std::vector<int> opening;
    std::vector<int> annsMedia;
    std::string annText;
    const klhelper::ByteArrayTuple annBytes = klhelper::SerializeParticipantIdentifier(ann);
    for (std::uint32_t i = 0; i < annBytes.Length(); ++i)
    {
        static const char kDigits[] = "0123456789abcdef";
        annText += kDigits[annBytes.Data()[i] >> 4];
        annText += kDigits[annBytes.Data()[i] & 15];
    }
    for (const ReadRecord& record : read.records)
    {
        if (record.block == 1 && (opening.empty() || opening.back() != 25))
        {
            opening.push_back(record.type);
        }
        const auto sender = record.params.find(248);
        if (sender != record.params.end() && sender->second == annText)
        {
            annsMedia.push_back(record.type);
        }
    }
    // 74: the remote-audio sender's encoder description, cached since the
    // recorder began to listen.
    EXPECT_EQ(opening, (std::vector<int>{1, 41, 84, 74, 25}));
    // Before the answer nothing of Ann's; after it the replayed set-up
    // (behind its marker), the voice frame and the next block's state.
    EXPECT_EQ(annsMedia, (std::vector<int>{41, 84, 43, 41, 84}));
    ASSERT_TRUE(read.hasParticipantList);
    ASSERT_EQ(read.participants.count(ann.ToInt64()), 1u);
    EXPECT_EQ(read.participants.at(ann.ToInt64()), std::make_tuple(std::string("Ann"), 0, 1));
}

}  // namespace
}  // namespace kltest
