#include "media/voip/sender/VoiceSender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <opus/opus.h>

#include "core/identity/ParticipantIdentifier.h"
#include "core/wire/BCommand.h"
#include "media/audio/capture/VoiceCaptureUnit.h"
#include "media/audio/devices/KLAudioUnit.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "platform/audio/HeadlessAudioHardware.h"
#include "platform/audio/HeadlessVoiceDevice.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBase.h"
#include "session/participants/CParticipantManager.h"
#include "tests/media/audio/AudioCaptureTestSupport.h"
#include "tests/media/voip/codecs/CodecTestSupport.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserSettingsFixtures.h"

namespace
{

using klmultimedia::VoiceSender;
using klmultimedia::VoiceSenderActivityStatus;

// One row of the activity table: what is done to the sender, the statuses
// its subscriber hears in that order, and how often event 1062 goes out.
struct ActivityRow
{
    const char* what;
    std::function<void(VoiceSender&)> act;
    std::vector<int> statuses;
    std::size_t sendingEvents;
};

// Everything a sender under test needs: a home with user settings, the
// stand-in microphone behind a voice unit of the test's own (stepped, so
// no frame flows unless a test steps it) and recorders of what the sender
// reports.
class VoiceSenderFixture : public ::testing::Test
{
protected:
    VoiceSenderFixture()
    {
        klshared::SetUserSettings(settings);
        klplatform::HeadlessAudioHardware::Standin().Restore();
        device->SetPacing(klplatform::HeadlessVoiceDevice::Pacing::Stepped);
    }
    ~VoiceSenderFixture() override
    {
        // Subscribers are called until the posted end has run, and they
        // write into this fixture.
        if (sender)
        {
            sender->Terminate();
            if (sender->PostToStrand([] {}))
                Drain();
        }
        sender.reset();
        klplatform::HeadlessAudioHardware::Standin().Restore();
    }

    klmultimedia::VoiceSenderEnvironment Environment()
    {
        klmultimedia::VoiceSenderEnvironment environment;
        environment.unit = [unit = unit] { return klmultimedia::MakeVoiceCaptureUnit(unit); };
        environment.levelPoster = levels;
        environment.gainTarget = [this](std::int32_t level)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            gainTargets.push_back(level);
        };
        return environment;
    }

    void CreateSender() { sender = VoiceSender::Create(Environment()); }

    // Waits until everything posted to the sender so far has run.
    void Drain()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        ASSERT_TRUE(sender->PostToStrand([done] { *done = true; }));
        ASSERT_TRUE(kltest::WaitUntil([done] { return done->load(); }));
    }

    void SubscribeStatuses()
    {
        sender->SubscribeActivityStatus(
            [this](VoiceSenderActivityStatus status)
            {
                const std::lock_guard<std::mutex> lock(mutex);
                statuses.push_back(static_cast<int>(status));
            });
    }

    std::vector<int> TakeStatuses()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(statuses, {});
    }

    void SetSetting(const wchar_t* key, bool value)
    {
        settings->SetProperty(key, klhelper::PropertyValue(value), true, klhelper::ChangedByLogic);
    }

    void RunActivityTable(const std::vector<ActivityRow>& rows, kltest::EventRecorder& events)
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE(row.what);
            row.act(*sender);
            Drain();
            EXPECT_EQ(TakeStatuses(), row.statuses);
            EXPECT_EQ(events.Take().size(), row.sendingEvents);
        }
    }

    kltest::ScopedIpcEndpoint cleanup{nullptr};
    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<klplatform::HeadlessVoiceDevice> device =
        std::make_shared<klplatform::HeadlessVoiceDevice>();
    std::shared_ptr<klmultimedia::KLAudioUnit> unit =
        std::make_shared<klmultimedia::KLAudioUnit>(device);
    std::shared_ptr<kltest::RecordingMediaPoster> levels =
        std::make_shared<kltest::RecordingMediaPoster>();
    std::mutex mutex;
    std::vector<int> statuses;
    std::vector<std::int32_t> gainTargets;
    std::shared_ptr<VoiceSender> sender;
};

using VoiceSenderTest = VoiceSenderFixture;

// Inactive → Ready → Capturing → Transmitting and back, as the sender's
// subscribers hear it. Stopping a session leaves the capture transmitting;
// a device change rebuilds the pipeline and announces sending again.
TEST_F(VoiceSenderTest, ActivityFollowsTransmissionPipelineAndDevices)
{
    kltest::EventRecorder events({klshared::EVENT_VOICE_SENDER_ACTIVITY});
    CreateSender();
    ASSERT_TRUE(sender->IsInitialised());
    const std::vector<ActivityRow> transmitting = {
        {"built", [this](VoiceSender&) { SubscribeStatuses(); }, {2}, 0},
        {"first transmission", [](VoiceSender& s) { s.StartTransmission(7); }, {3, 4}, 1},
        {"second transmission", [](VoiceSender& s) { s.StartTransmission(8); }, {}, 0},
        {"a session stops", [](VoiceSender& s) { s.StopTransmission(7); }, {}, 0},
        {"device change", [](VoiceSender& s) { s.SetAudioDevices("", ""); }, {3, 2, 3, 4}, 1},
        {"pipeline wanted too", [](VoiceSender& s) { s.StartPipeline(); }, {}, 0},
        {"terminated", [](VoiceSender& s) { s.Terminate(); }, {3, 2, 1}, 0},
    };
    RunActivityTable(transmitting, events);
    // Terminated: subscribers hear Inactive at once, nothing is posted.
    EXPECT_FALSE(sender->IsInitialised());
    SubscribeStatuses();
    EXPECT_EQ(TakeStatuses(), std::vector<int>{1});
    sender->StartPipeline();
    Drain();
    EXPECT_TRUE(TakeStatuses().empty());
    // The preprocessor told its gain target when the pipelines were built.
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(gainTargets.size(), 2u);
}

TEST_F(VoiceSenderTest, CaptureWithoutTransmissionStaysCapturing)
{
    kltest::EventRecorder events({klshared::EVENT_VOICE_SENDER_ACTIVITY});
    CreateSender();
    const std::vector<ActivityRow> capturing = {
        {"built", [this](VoiceSender&) { SubscribeStatuses(); }, {2}, 0},
        {"pipeline wanted", [](VoiceSender& s) { s.StartPipeline(); }, {3}, 0},
        {"wanted again", [](VoiceSender& s) { s.StartPipeline(); }, {}, 0},
        {"a second subscriber: both hear the status again",
         [this](VoiceSender&) { SubscribeStatuses(); },
         {3, 3},
         0},
        {"device change", [](VoiceSender& s) { s.SetAudioDevices("", "none"); }, {2, 2, 3, 3}, 0},
        {"terminated", [](VoiceSender& s) { s.Terminate(); }, {2, 2, 1, 1}, 0},
    };
    RunActivityTable(capturing, events);
}

// With the sender switched off by setting nothing is built or registered:
// subscribers hear Inactive and "not transmitting" at once, events change
// nothing.
TEST_F(VoiceSenderTest, SwitchedOffBySettingBuildsNothing)
{
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    SetSetting(L"MultiMedia\\AudioVoiceSenderEnabled", false);
    CreateSender();
    EXPECT_FALSE(sender->IsInitialised());
    EXPECT_TRUE(log.Contains("VoIP: VoiceSender disabled by setting"));
    for (const auto type : {klshared::EVENT_SESSION_END, klshared::EVENT_SERVER_INFO_RECEIVED,
                            klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED})
    {
        EXPECT_FALSE(klshared::CEventHub::GetInstance()->IsRegistered(type, sender.get()));
    }
    SubscribeStatuses();
    EXPECT_EQ(TakeStatuses(), std::vector<int>{1});
    std::vector<bool> states;
    sender->SubscribeTransmissionState(3, [&](bool on) { states.push_back(on); });
    EXPECT_EQ(states, std::vector<bool>{false});

    sender->EnableSessions(true);
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, 3);
    klshared::CEventHub::GetInstance()->RaiseEvent(
        klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
    sender->StartTransmission(3);
    sender->StartPipeline();
    EXPECT_FALSE(sender->PostToStrand([] {}));
    EXPECT_FALSE(log.Contains("Session 3 added"));
    EXPECT_FALSE(log.Contains("InitSenderImplementation done"));
    sender.reset();
    EXPECT_TRUE(levels->Posted().empty());
}

void RaiseSessionEvent(klshared::eEventType type, std::int32_t sessionId)
{
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, sessionId);
    klshared::CEventHub::GetInstance()->RaiseEvent(type, properties);
}

// Sessions become ready for voice at 1013 or 1027 once sessions are
// enabled, only for remote control, meetings and remote support, and once
// each; 1015 drops them, also before sessions were enabled.
TEST_F(VoiceSenderTest, SessionsComeWithHubEventsAndGoAtTheirEnd)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    auto environment = Environment();
    const std::map<std::uint32_t, std::uint32_t> modes = {
        {11, klshared::kRemoteControlConnection},
        {12, klshared::kMeetingConnection},
        {13, klshared::kRemoteSupportConnection},
        {14, klshared::kFileTransferConnection},
    };
    environment.connectionMode = [modes](std::uint32_t id) -> std::optional<std::uint32_t>
    {
        const auto found = modes.find(id);
        if (found == modes.end())
            return std::nullopt;
        return found->second;
    };
    environment.sessions = [] { return std::vector<std::uint32_t>{13}; };
    sender = VoiceSender::Create(environment);

    RaiseSessionEvent(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, 11);
    RaiseSessionEvent(klshared::EVENT_SERVER_INFO_RECEIVED, 12);
    Drain();
    EXPECT_EQ(log.CountContaining(" added"), 0u);

    sender->EnableSessions(true);  // session 13 exists already
    for (const std::int32_t id : {11, 12, 14, 15})
    {
        RaiseSessionEvent(klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, id);
        RaiseSessionEvent(klshared::EVENT_SERVER_INFO_RECEIVED, id);
    }
    Drain();
    for (const std::int32_t id : {11, 12, 13, 15})
    {
        SCOPED_TRACE(id);
        // An unknown session goes on: the directory may not know it yet.
        EXPECT_EQ(log.CountContaining("VoIP: Sender: Session " + std::to_string(id) + " added"),
                  1u);
    }
    EXPECT_FALSE(log.Contains("VoIP: Sender: Session 14 added"));

    sender->EnableSessions(false);
    RaiseSessionEvent(klshared::EVENT_SESSION_END, 12);
    RaiseSessionEvent(klshared::EVENT_SESSION_END, 99);
    Drain();
    EXPECT_EQ(log.CountContaining("VoIP: Sender: Session 12 removed"), 1u);
    EXPECT_EQ(log.CountContaining(" removed"), 1u);
}

// Without a way to list the sessions, enabling them says so loudly.
TEST_F(VoiceSenderTest, EnablingSessionsWithoutAListSaysTransmissionIsBroken)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    CreateSender();
    sender->EnableSessions(true);
    EXPECT_TRUE(
        log.Contains("VoIP: Sender: Could not retrieve existing sessions! Transmission "
                     "broken!"));
}

// A meeting session of this process as the voice code finds it: connect
// parameters with the own participant, a pseudo socket open under the
// session ID, and the voice session directory that answers for it.
class MeetingSessionDirectory : public klmultimedia::IVoiceSessionDirectory
{
public:
    static constexpr std::uint32_t kSessionId = 21;
    static constexpr std::uint32_t kOtherSessionId = 22;

    MeetingSessionDirectory()
    {
        for (const std::uint32_t id : {kSessionId, kOtherSessionId})
        {
            auto connectParam = klshared::CreateConnectParam(nullptr, false);
            connectParam->sessionID = id;
            connectParam->connectionMode = klshared::kMeetingConnection;
            connectParam->GetParticipantManager()->SetMyParticipantIdentifier(me);
            auto session = std::make_shared<klshared::CServerClientBase>(connectParam);
            session->SetPseudoSocket(klshared::CPseudoSocket::GetOrCreate(id));
            sessions[id] = session;
        }
    }

    std::shared_ptr<klshared::CServerClientBase> FindSession(std::uint32_t sessionID) override
    {
        const auto found = sessions.find(sessionID);
        return found == sessions.end() ? nullptr : found->second;
    }

    const klhelper::ParticipantIdentifier me{0x1000, 7};
    std::map<std::uint32_t, std::shared_ptr<klshared::CServerClientBase>> sessions;
};

class VoiceSenderSessionTest : public VoiceSenderFixture
{
protected:
    VoiceSenderSessionTest() { klmultimedia::SetVoiceSessionDirectory(directory); }
    ~VoiceSenderSessionTest() override
    {
        if (sender)
        {
            sender->Terminate();
            Drain();
        }
        sender.reset();
        klmultimedia::SetVoiceSessionDirectory(nullptr);
    }

    // Answers the two stream registrations of the session's V3 channel as
    // the network side does: for the own participant, with new stream IDs.
    void AnswerStreamRegistrations(std::size_t sessions = 1)
    {
        ASSERT_TRUE(
            kltest::WaitUntil([&] { return endpoint->PendingCallbacks() == 2 * sessions; }));
        for (const auto& sent : endpoint->TakeSent())
        {
            if (sent.command.GetCommandType() != 1 || !sent.withCallback)
                continue;
            klhelper::BCommand answer(1, 6, nullptr);
            answer.AddParamUInt(klhelper::BCommand::kParamRequestId, sent.id);
            answer.AddParam(1, klhelper::SerializeParticipantIdentifier(directory->me));
            answer.AddParamUInt(3, m_nextStream++);
            answer.AddParamUInt(4, 0);
            ASSERT_TRUE(endpoint->Answer(answer));
        }
    }

    std::vector<klhelper::BCommand> SentOfType(std::uint8_t type)
    {
        std::vector<klhelper::BCommand> sent;
        for (const auto& entry : endpoint->TakeSent())
            if (entry.command.GetCommandType() == type)
                sent.push_back(entry.command);
        return sent;
    }

    // A partner joins the session's meeting: it listens to V1.
    // As a partner joins a meeting: the session's participant manager lists
    // it, then the join is announced. A sender that starts a session's V1
    // channel after the announcement finds the partner in the list.
    void PartnerJoins(std::uint32_t sessionId)
    {
        const auto participants =
            directory->FindSession(sessionId)->GetConnectParam()->GetParticipantManager();
        participants->SetSynchronisationRunning();
        participants->AddOrUpdateParticipant(
            *kltest::ScriptedNetworkSide::Participant(kPartner, 1, L"Partner"));
        auto joined = std::make_shared<klshared::CEventProperties>();
        joined->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(sessionId));
        joined->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, kPartner.ToInt64());
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT,
                                                       joined);
    }

    const klhelper::ParticipantIdentifier kPartner{0x20, 5};
    std::uint32_t m_nextStream = 77;
    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    kltest::ScopedIpcEndpoint installed{endpoint};
    std::shared_ptr<MeetingSessionDirectory> directory =
        std::make_shared<MeetingSessionDirectory>();
};

std::vector<kltest::Packet> Payloads(const std::vector<klhelper::BCommand>& commands)
{
    std::vector<kltest::Packet> payloads;
    for (const auto& command : commands)
    {
        const auto payload = command.GetParam(1);
        payloads.emplace_back(payload.data.get(), payload.data.get() + payload.length);
    }
    return payloads;
}

// Writes the packets as an Ogg file the reference decoder of the version
// reads, decodes them and returns the tone it hears.
std::optional<kltest::ToneReport> DecodeVoice(const kltest::TempDir& folder, bool opus,
                                              const std::vector<kltest::Packet>& packets)
{
    std::vector<kltest::OggPacket> stream;
    std::vector<kltest::Packet> headers;
    if (opus)
    {
        int error = 0;
        OpusEncoder* probe = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &error);
        opus_int32 lookahead = 0;
        opus_encoder_ctl(probe, OPUS_GET_LOOKAHEAD(&lookahead));
        opus_encoder_destroy(probe);
        headers = {kltest::OpusHeadPacket(1, lookahead * 3, 16000),
                   kltest::CommentPacket("OpusTags", "kl test")};
    }
    else
    {
        headers = {kltest::SpeexHeaderPacket(4), kltest::CommentPacket("", "kl test")};
    }
    for (std::size_t i = 0; i < packets.size(); ++i)
        stream.push_back({packets[i], static_cast<std::int64_t>(i + 1) * (opus ? 960 : 1280)});
    const auto bytes = kltest::WriteOggStream(headers, stream);
    const std::string encoded = folder.File(opus ? "voice.opus" : "voice.spx");
    const std::string decoded = folder.File(opus ? "opus.raw" : "speex.raw");
    kltest::WriteFileBytes(encoded, bytes.data(), bytes.size());
    const std::vector<std::string> argv =
        opus ? std::vector<std::string>{"opusdec", "--quiet", "--no-dither", "--rate",
                                        "16000",   encoded,   decoded}
             : std::vector<std::string>{"speexdec", encoded, decoded};
    const auto result = kltest::RunProcess(argv, kltest::ErrorOutput::Capture);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return kltest::AnalyseTone(decoded, 16000);
}

// A 440 Hz tone in the stand-in microphone leaves a meeting session as V1
// voice (the partner listens to V1) and as V3 voice (a local listener
// hears V3), only while the session transmits, and the reference decoders
// give 440 Hz back. Stopping the session shuts its gates; the capture
// keeps running.
TEST_F(VoiceSenderSessionTest, AToneLeavesAsV1AndV3VoiceOnlyWhileTheSessionTransmits)
{
    // The shutting pipes that a transmission opens: the session's V1 and V3
    // channels' and the sender's own before both, which stays open when the
    // session stops.
    constexpr std::size_t kGatesOpened = 3;
    constexpr std::size_t kGatesShut = 2;
    const std::string kGateOpen = "ShuttingPipe set to 0";
    const std::string kGateShut = "ShuttingPipe set to 1";
    for (const char* tool : {"sox", "speexdec", "opusdec"})
        if (!kltest::ToolAvailable(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs it)";
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    // 600 ms of silence, then the tone: the gate closes after its 300-ms
    // release before the session transmits and opens with the tone, so the
    // voice's start and end travel as statuses.
    kltest::TempDir folder;
    const std::string wav = folder.File("tone.wav");
    ASSERT_EQ(kltest::RunProcess({"sox", "-D", "-n", "-r", "16000", "-c", "1", "-b", "16", wav,
                                  "synth", "3", "sine", "440", "vol", "0.5", "pad", "0.6", "0"},
                                 kltest::ErrorOutput::Capture)
                  .exitStatus,
              0);
    std::string wavError;
    ASSERT_TRUE(device->SetMicrophoneFile(wav, &wavError)) << wavError;
    auto environment = Environment();
    environment.sessions = []
    { return std::vector<std::uint32_t>{MeetingSessionDirectory::kSessionId}; };
    sender = VoiceSender::Create(environment);
    sender->EnableSessions(true);
    AnswerStreamRegistrations();

    // The partner listens to V1, the recorder to V3.
    PartnerJoins(MeetingSessionDirectory::kSessionId);
    // Shared with the listener, which may outlive this test's body.
    struct Heard
    {
        std::mutex mutex;
        std::vector<int> types;
    };
    const auto heard = std::make_shared<Heard>();
    sender->AddSessionListener(
        [heard](const klhelper::BCommand& command)
        {
            const std::lock_guard<std::mutex> lock(heard->mutex);
            heard->types.push_back(command.GetCommandType());
        },
        MeetingSessionDirectory::kSessionId);
    Drain();

    // Capturing without sending: the gate hears the silence, but no frame
    // leaves the sender before the session transmits.
    sender->StartPipeline();
    Drain();  // the capture's door is open before the first frame
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_TRUE(device->Step());
    // The silence has passed the sender's gate, which only noted that the
    // voice is off; the gate itself drops what follows.
    ASSERT_TRUE(log.WaitForLine("VoIP: Shutting Pipe change sender status to 0 while is shut = 1"));
    const std::size_t openBefore = log.CountContaining(kGateOpen);
    sender->StartTransmission(MeetingSessionDirectory::kSessionId);
    // The session's gates open before the next frame reaches them. A gate
    // opens on its pipe's strand, where the frames already handed on to it
    // are drained first: the steps wait for all three to be open, so that
    // no frame of the tone meets a gate still shut.
    ASSERT_TRUE(log.WaitForLine("(21, V3): Set piping status to 1"));
    ASSERT_TRUE(log.WaitForLine("(21, V1): Set piping status to 1"));
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return log.CountContaining(kGateOpen) >= openBefore + kGatesOpened; }));
    ASSERT_TRUE(kltest::WaitUntil([&] { return endpoint->PendingCallbacks() == 0; }));
    auto before = endpoint->TakeSent();
    for (const auto& entry : before)
    {
        EXPECT_NE(entry.command.GetCommandType(), 43);
        EXPECT_NE(entry.command.GetCommandType(), 85);
    }

    std::vector<klhelper::BCommand> v1;
    std::vector<klhelper::BCommand> v3;
    std::vector<int> stops;
    const auto collect = [&]
    {
        for (const auto& entry : endpoint->TakeSent())
        {
            const int type = entry.command.GetCommandType();
            if (type == 43)
                v1.push_back(entry.command);
            else if (type == 85)
                v3.push_back(entry.command);
            else if (type == 54 || type == 87)
                stops.push_back(type);
        }
    };
    for (int frame = 0; frame < 70; ++frame)
        ASSERT_TRUE(device->Step());
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            collect();
            return v3.size() >= 50 && v1.size() >= 12;
        }))
        << v3.size() << " V3 and " << v1.size() << " V1 commands of 70 frames";
    EXPECT_TRUE(stops.empty());

    // The level monitor reports the gate's indicators of the capture: the
    // microphone meter's feed.
    EXPECT_TRUE(kltest::WaitUntil(
        [&] { return levels->LastValue(klmultimedia::CallbackDescriptor::KindInputLevel) > 0; }));
    EXPECT_GE(levels->LastValue(klmultimedia::CallbackDescriptor::KindNoiseGateThreshold), 0);

    const std::size_t shutBefore = log.CountContaining(kGateShut);
    sender->StopTransmission(MeetingSessionDirectory::kSessionId);
    // Both gates of the session are shut before the next frame reaches them.
    ASSERT_TRUE(log.WaitForLine("(21, V3): Set piping status to 0"));
    ASSERT_TRUE(log.WaitForLine("(21, V1): Set piping status to 0"));
    ASSERT_TRUE(kltest::WaitUntil(
        [&] { return log.CountContaining(kGateShut) >= shutBefore + kGatesShut; }));
    // The voice was active: each version's writer hears it end.
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            collect();
            return stops.size() >= 2;
        }));
    ASSERT_TRUE(sender->WaitUntilIdle(kltest::kPatience));
    collect();
    std::sort(stops.begin(), stops.end());
    EXPECT_EQ(stops, (std::vector<int>{54, 87}));
    const auto v1Sent = v1.size();
    const auto v3Sent = v3.size();
    EXPECT_LE(v3Sent, 70u);
    for (int frame = 0; frame < 10; ++frame)
        ASSERT_TRUE(device->Step());
    Drain();
    ASSERT_TRUE(sender->WaitUntilIdle(kltest::kPatience));
    collect();
    EXPECT_EQ(v1.size(), v1Sent);
    EXPECT_EQ(v3.size(), v3Sent);
    {
        const std::lock_guard<std::mutex> lock(heard->mutex);
        const auto& types = heard->types;
        EXPECT_GE(std::count(types.begin(), types.end(), 85), static_cast<long>(v3Sent));
        EXPECT_EQ(std::count(types.begin(), types.end(), 43), 0);
    }

    for (const bool opus : {false, true})
    {
        SCOPED_TRACE(opus ? "V3" : "V1");
        const auto report = DecodeVoice(folder, opus, Payloads(opus ? v3 : v1));
        if (!report)
            GTEST_SKIP() << "python3 with numpy is not installed";
        EXPECT_NEAR(report->frequency, 440.0, 2.0);
        EXPECT_GT(report->snrDb, 15.0);
    }
}

// Two meeting sessions transmit; stopping one shuts only its gates: the
// other goes on sending, and the sender stays transmitting.
TEST_F(VoiceSenderSessionTest, StoppingOneSessionLeavesTheOtherTransmitting)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    device->SetMicrophoneTone(440, 0.5f);
    auto environment = Environment();
    environment.sessions = []
    {
        return std::vector<std::uint32_t>{MeetingSessionDirectory::kSessionId,
                                          MeetingSessionDirectory::kOtherSessionId};
    };
    sender = VoiceSender::Create(environment);
    sender->EnableSessions(true);
    AnswerStreamRegistrations(2);
    std::vector<bool> states;
    for (const std::uint32_t id :
         {MeetingSessionDirectory::kSessionId, MeetingSessionDirectory::kOtherSessionId})
    {
        PartnerJoins(id);
        sender->StartTransmission(static_cast<std::int32_t>(id));
    }
    sender->SubscribeTransmissionState(MeetingSessionDirectory::kSessionId,
                                       [&](bool on) { states.push_back(on); });
    SubscribeStatuses();
    Drain();
    ASSERT_TRUE(log.WaitForLine("(21, V1): Set piping status to 1"));
    ASSERT_TRUE(log.WaitForLine("(22, V1): Set piping status to 1"));

    std::map<std::uint32_t, std::size_t> data;
    const auto collect = [&]
    {
        for (const auto& entry : endpoint->TakeSent())
            if (entry.command.GetCommandType() == 43)
                ++data[entry.command.GetParamUInt(252).second];
    };
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_TRUE(device->Step());
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            collect();
            return data[MeetingSessionDirectory::kSessionId] >= 4 &&
                   data[MeetingSessionDirectory::kOtherSessionId] >= 4;
        }));

    sender->StopTransmission(MeetingSessionDirectory::kSessionId);
    ASSERT_TRUE(log.WaitForLine("(21, V1): Set piping status to 0"));
    ASSERT_TRUE(sender->WaitUntilIdle(kltest::kPatience));
    collect();
    const auto stopped = data[MeetingSessionDirectory::kSessionId];
    const auto going = data[MeetingSessionDirectory::kOtherSessionId];
    for (int frame = 0; frame < 20; ++frame)
        ASSERT_TRUE(device->Step());
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            collect();
            return data[MeetingSessionDirectory::kOtherSessionId] >= going + 4;
        }));
    EXPECT_EQ(data[MeetingSessionDirectory::kSessionId], stopped);
    Drain();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(TakeStatuses(), std::vector<int>{4});
}

}  // namespace
