/*
 * Drives one session endpoint with hand-built media commands, hub events and channel bits, and
 * checks what reaches the media layer, what is sent to the partner and which events are raised. A
 * single fake object plays the whole media layer, so its counters and vectors are the shared
 * record the tests read, and tests that run through a table clear them between rows. The fixture
 * installs user settings and media services for the process before a test body runs and withdraws
 * them in its destructor. A command usually enters through HandleReceivedCommand, is routed by its
 * type, and leaves its trace in the fake layer, in the endpoint's sent commands or in the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/media/SessionMedia.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"
#include "tests/support/gui/ManualMainThread.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

// The connect parameter, the socket and both participants use this one ID. Another session is
// simulated by adding 1 to it.
constexpr std::uint32_t kMediaSession = 5124;
// The two participants differ only in their first number, so a lookup that went by session alone
// would mix them up and fail the tests.
const ParticipantIdentifier kMediaSender(300, kMediaSession);
const ParticipantIdentifier kMediaOther(301, kMediaSession);

// Stands in for the decoder of one participant. The test and the session share ownership of it
// through FakeMediaLayer::created, so it can still be inspected after the session has dropped its
// channel.
class FakeVideoChannel : public klmultimedia::IVideoChannel
{
public:
    void SetSession(const std::weak_ptr<CServerClientBaseGUI>& session) override
    {
        // Only the fact that the session was alive at the call is kept, so the fake adds no owner
        // to the session.
        hasSession = !session.expired();
    }
    // Counts changes to an existing channel. The parameters that lead to its creation go to
    // CreateVideoChannel instead and leave this at 0.
    void SetDecoderParameters(const BCommand&) override { ++parameterChanges; }
    void DecodeFrame(const klhelper::ByteArrayTuple& frame) override
    {
        // The bytes are copied, because the test compares them after the command that carried the
        // frame is gone.
        frames.emplace_back(frame.Data(), frame.Data() + frame.Length());
    }

    bool hasSession = false;
    int parameterChanges = 0;
    std::vector<std::vector<std::uint8_t>> frames;
};

// One object implements all the media interfaces, so a test finds every call in one place. The
// receiver role is reached through GetOrCreateVoiceReceiver, which hands out the same object
// again.
class FakeMediaLayer : public klmultimedia::IVoIPManager,
                       public klmultimedia::IVoiceReceiver,
                       public klmultimedia::ICamera,
                       public klmultimedia::IAudioVideoQoS,
                       public klmultimedia::IVideoFrameSinkFactory
{
public:
    std::shared_ptr<klmultimedia::IVoiceReceiver> GetOrCreateVoiceReceiver(std::uint32_t) override
    {
        ++receiversAsked;
        // The aliasing constructor shares the ownership count of the existing object and merely
        // points at its receiver base. A new shared_ptr made from this alone would start a second
        // count and destroy the object twice. It needs self to be set beforehand, which the
        // fixture does.
        return std::shared_ptr<klmultimedia::IVoiceReceiver>(self.lock(), this);
    }
    void HandleVoiceCommand(const std::shared_ptr<BCommand>& command) override
    {
        voice.push_back(command->GetCommandType());
    }
    void FrameAcknowledged(std::uint32_t session, const ParticipantIdentifier& participant,
                           std::uint32_t frame) override
    {
        // The check sits inside the fake, so an acknowledgement passed on with another session's
        // ID fails whichever test is running.
        EXPECT_EQ(session, kMediaSession);
        acknowledged.emplace_back(participant, frame);
    }
    void ReoptimizeEncoderParameters(bool reset) override { reoptimised.push_back(reset); }
    bool SetAudioActive(const klmultimedia::QualityReport& report) override
    {
        reports.push_back(report);
        // The answer is scripted by the test: true plays changed line conditions, on which the
        // session is expected to call ReoptimizeEncoderParameters(false) while it sends video.
        return conditionsChanged;
    }
    void ResetAll() override { ++resets; }
    void SetVideoActive(const std::weak_ptr<CServerClientBaseGUI>& session, bool active) override
    {
        // The record holds an owning pointer, so an entry here keeps the session alive. A test
        // that waits for the session to expire must not open video before.
        videoActivations.emplace_back(session.lock(), active);
    }
    // As a living sender does: the current status at once.
    void SubscribeVoiceSenderActivity(const VoiceSenderActivitySlot& slot) override
    {
        // With status 0 the slot is neither stored nor called, which is how an absent sender looks
        // to the session. Otherwise it is stored for later calls and called once before the
        // subscription returns.
        if (senderStatus != 0)
        {
            senderSlots.push_back(slot);
            slot(senderStatus);
        }
    }
    std::shared_ptr<klmultimedia::IVideoChannel> CreateVideoChannel(
        const std::shared_ptr<klshared::CConnectParam>& param,
        const std::shared_ptr<CServerClientBaseGUI>& session, const BCommand&) override
    {
        // Both pointers must be set at creation; a null one fails the running test but still
        // yields a channel.
        EXPECT_TRUE(param && session);
        created.push_back(std::make_shared<FakeVideoChannel>());
        return created.back();
    }

    // Weak, since an owning pointer to itself would keep the object alive for good.
    std::weak_ptr<FakeMediaLayer> self;
    int receiversAsked = 0;
    std::vector<std::uint8_t> voice;
    std::vector<std::pair<ParticipantIdentifier, std::uint32_t>> acknowledged;
    std::vector<bool> reoptimised;
    std::vector<klmultimedia::QualityReport> reports;
    // Returned by SetAudioActive; the test sets it before each report.
    bool conditionsChanged = false;
    int resets = 0;
    std::vector<std::pair<std::shared_ptr<CServerClientBaseGUI>, bool>> videoActivations;
    std::vector<std::shared_ptr<FakeVideoChannel>> created;
    // The living sender's status; 0 while none lives.
    std::int32_t senderStatus = 0;
    // Kept beyond the subscription so that a test can call a slot from another thread, or after
    // the session has gone.
    std::vector<VoiceSenderActivitySlot> senderSlots;
};

// Takes the answers to a recording question. The endpoint hands it out for one recording ID only,
// so an entry here proves that the answer was matched to its recording.
class FakeConsent : public IRecordingConsent
{
public:
    void SetParticipantRecording(const ParticipantIdentifier& participant, bool record) override
    {
        answers.emplace_back(participant, record);
    }
    std::vector<std::pair<ParticipantIdentifier, bool>> answers;
};

// Replaces the endpoint's outward hooks by counters and lists, so a test can see that a widget
// would be shown without having one.
class MediaEndpoint : public CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;

    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    void OnMediaCommandHandled(const std::shared_ptr<BCommand>& command) override
    {
        // Only the type is kept; the number of entries tells whether HandleDirectCommand reported
        // the command at all.
        directlyHandled.push_back(command->GetCommandType());
    }
    std::shared_ptr<IRecordingConsent> GetRecorderForRecording(
        const std::wstring& recording) const override
    {
        // Any ID but this one yields null, the case in which an answer has no recorder to go to.
        return recording == L"rec-1" ? consent : nullptr;
    }
    void ShowMediaWidget() override { ++widgetShown; }
    void ShowVoiceWidget() override { ++voiceWidgetShown; }

    std::vector<std::uint8_t> directlyHandled;
    std::shared_ptr<FakeConsent> consent = std::make_shared<FakeConsent>();
    int widgetShown = 0;
    int voiceWidgetShown = 0;
};

// Builds a command of class 4 that names its sender in parameter 248. The session takes the
// participant from there: it becomes the key of the media channel, the participant of a quality
// report and the addressee of a reply.
std::shared_ptr<BCommand> MediaCommand(std::uint8_t type, const ParticipantIdentifier& sender)
{
    auto command = std::make_shared<BCommand>(BCommand(type, 4, nullptr));
    command->AddParam(248, klhelper::SerializeParticipantIdentifier(sender));
    return command;
}

// Members are built in the order of their declaration and destroyed in reverse, and the fixture
// relies on both: the session needs connectParam when it is built, and it must go before the
// message boxes do.
class ServerClientBaseGUIMediaTest : public ::testing::Test
{
protected:
    // The installer can take the endpoint here because the endpoint is declared before it and
    // therefore already exists.
    ServerClientBaseGUIMediaTest() : installed(endpoint)
    {
        klshared::SetUserSettings(settings);
        connectParam->sessionID = kMediaSession;
        // In this mode voice parameters bring up the media widget. Tests switch to 7 for playback
        // and to 5 and 6 for sessions that ignore decoder parameters.
        connectParam->connectionMode = 9;
        socket->SetSocketID(kMediaSession);
        // Done from outside because the owning pointer exists only once construction has finished.
        // The reference must not own the session, as a later test expects it to expire when the
        // fixture's pointer is reset.
        session->SetSelfReference(session);
        session->SetPseudoSocket(socket);
        // Must precede the first voice command, since GetOrCreateVoiceReceiver locks this pointer
        // to share ownership.
        media->self = media;
        klmultimedia::SetMediaServices({media, media, media, media, nullptr});
    }
    ~ServerClientBaseGUIMediaTest() override
    {
        // The destructor body runs before the members are destroyed, so the session is torn down
        // with neither media services nor user settings installed, and the next test starts
        // without this one's fakes.
        klmultimedia::SetMediaServices({});
        klshared::SetUserSettings(nullptr);
    }

    // Returns the sent commands of one type in their order. TakeSent empties the endpoint's
    // record, so commands of other types are lost with it: a second call for another type would
    // not find what was sent before the first.
    std::vector<BCommand> SentOfType(std::uint8_t type)
    {
        std::vector<BCommand> found;
        for (const auto& sent : endpoint->TakeSent())
        {
            if (sent.command.GetCommandType() == type)
            {
                found.push_back(sent.command);
            }
        }
        return found;
    }

    // Command 41 announces a participant's media; the codec in parameter 1 decides whether voice
    // or video starts.
    std::shared_ptr<BCommand> DecoderParameters(std::uint32_t codec,
                                                const ParticipantIdentifier& sender)
    {
        auto command = MediaCommand(41, sender);
        command->AddParamUInt(1, codec);
        return command;
    }

    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(2, 1);
    kltest::ScopedSessionEndpoint installed;
    // Outlives the session, which closes its boxes when it goes.
    kltest::FakeMessageBoxInterface boxes{endpoint};
    std::shared_ptr<klshared::CConnectParam> connectParam =
        klshared::CreateConnectParam(nullptr, false);
    std::shared_ptr<klshared::CPseudoSocket> socket = klshared::CPseudoSocket::Create();
    std::shared_ptr<MediaEndpoint> session = std::make_shared<MediaEndpoint>(connectParam);
    std::shared_ptr<FakeMediaLayer> media = std::make_shared<FakeMediaLayer>();
};

TEST_F(ServerClientBaseGUIMediaTest, DecoderParametersStartTheMediaOfTheirCodec)
{
    // One codec and its expected effects. Where logged is null, the row makes no demand on the
    // log.
    struct Case
    {
        const char* name;
        std::uint32_t codec;
        // Only codec 1 is passed on to the voice receiver. Codec 6 also starts voice and shows the
        // widget, but the receiver does not get the command.
        bool toVoice;
        bool videoChannel;
        bool widget;
        const char* logged;
    };
    const Case cases[] = {
        {"speex voice", 1, true, false, true, nullptr},
        {"theora video", 4, false, true, false, "SCB: Received Video Decoder Parameter Packet"},
        {"opus voice", 6, false, false, true, nullptr},
        {"unsupported", 2, false, false, false, "is using unsupported Codec Type 2"},
    };
    // Every row uses a new participant, 400, 401 and so on, because the source-added event is
    // raised only for a participant's first media. With one sender for all rows, the second row
    // would already find no event.
    std::int32_t low = 400;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ParticipantIdentifier sender(low++, kMediaSession);
        kltest::EventRecorder events({klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED});
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        media->voice.clear();
        session->widgetShown = 0;
        EXPECT_TRUE(session->HandleReceivedCommand(DecoderParameters(c.codec, sender)));
        EXPECT_EQ(media->voice.size(), c.toVoice ? 1u : 0u);
        EXPECT_EQ(session->widgetShown, c.widget ? 1 : 0);
        // Asks without creating, so the result may be null while no participant has a channel;
        // hence the null test in the comparison below.
        const auto channels = session->GetMultiMediaChannels(false);
        EXPECT_EQ(channels && channels->GetVideoChannel(sender) != nullptr, c.videoChannel);
        // Codec 2 is the one unsupported row: the command still counts as handled, but no media
        // starts and no event is raised.
        const bool started = c.codec != 2;
        EXPECT_EQ(session->HasMediaStarted(sender), started);
        const auto raised = events.Take();
        // Fatal on a mismatch, as the next lines read the first element.
        ASSERT_EQ(raised.size(), started ? 1u : 0u);
        if (started)
        {
            EXPECT_EQ(raised[0].second->GetInt(klshared::PROPERTY_SESSION_ID),
                      static_cast<std::int32_t>(kMediaSession));
            EXPECT_EQ(raised[0].second->GetInt64(klshared::PROPERTY_PARTICIPANT_ID),
                      sender.ToInt64());
        }
        if (c.logged != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.logged));
        }
    }
}

TEST_F(ServerClientBaseGUIMediaTest, NewVideoParametersRebuildTheChannelWithoutASecondEvent)
{
    kltest::EventRecorder events({klshared::EVENT_AUDIO_VIDEO_SOURCE_ADDED});
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // The first packet creates the channel. The second finds it and goes to SetDecoderParameters,
    // so created stays at 1 while parameterChanges rises to 1.
    session->HandleReceivedCommand(DecoderParameters(4, kMediaSender));
    session->HandleReceivedCommand(DecoderParameters(4, kMediaSender));
    ASSERT_EQ(media->created.size(), 1u);
    EXPECT_EQ(media->created[0]->parameterChanges, 1);
    EXPECT_TRUE(media->created[0]->hasSession);
    // Taking the events also empties the recorder, so the check after the voice parameters sees
    // only what those have raised.
    EXPECT_EQ(events.Take().size(), 1u);
    EXPECT_EQ(log.CountContaining(" (reinit)"), 1u);
    // Voice parameters of the same participant are not its first media.
    session->HandleReceivedCommand(DecoderParameters(6, kMediaSender));
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(ServerClientBaseGUIMediaTest, APlayedBackRecordingStartsVoiceWithoutItsWidget)
{
    // The session shares this object and looks at the mode when a command arrives, so changing it
    // after construction takes effect. Compared with mode 9 only the widget is missing; the media
    // still counts as started.
    connectParam->connectionMode = 7;
    session->HandleReceivedCommand(DecoderParameters(6, kMediaSender));
    EXPECT_TRUE(session->HasMediaStarted(kMediaSender));
    EXPECT_EQ(session->widgetShown, 0);
}

TEST_F(ServerClientBaseGUIMediaTest, FileTransferAndVpnSessionsIgnoreDecoderParameters)
{
    for (const std::uint32_t mode : {5u, 6u})
    {
        SCOPED_TRACE(mode);
        connectParam->connectionMode = mode;
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        // Both commands are reported as handled although nothing happens. In mode 9 codec 4 would
        // create a channel and write its SCB: line, so the missing line and channel show that the
        // mode is what stops it.
        EXPECT_TRUE(session->HandleReceivedCommand(DecoderParameters(2, kMediaSender)));
        EXPECT_TRUE(session->HandleReceivedCommand(DecoderParameters(4, kMediaSender)));
        EXPECT_FALSE(log.Contains("SCB:"));
        EXPECT_TRUE(media->created.empty());
        EXPECT_FALSE(session->HasMediaStarted(kMediaSender));
    }
}

TEST_F(ServerClientBaseGUIMediaTest, EveryVideoFrameIsAcknowledgedAndDecodedWhenItHasAChannel)
{
    // A frame carries its bytes in parameter 1 and its number in parameter 2.
    auto frame = [](std::uint32_t number)
    {
        auto command = MediaCommand(44, kMediaSender);
        const std::uint8_t bytes[] = {0xAB, 0xCD, 0xEF};
        command->AddParam(1, bytes, 3);
        command->AddParamUInt(2, number);
        return command;
    };
    // No channel yet: still acknowledged.
    EXPECT_TRUE(session->HandleReceivedCommand(frame(7)));
    // The channel exists only from here on. Frame 7 is not decoded afterwards, so the channel ends
    // up with frame 8 alone, although both were acknowledged.
    session->HandleReceivedCommand(DecoderParameters(4, kMediaSender));
    EXPECT_TRUE(session->HandleReceivedCommand(frame(8)));
    // Collected once for both frames, because the call empties the record of sent commands.
    const auto acks = SentOfType(45);
    ASSERT_EQ(acks.size(), 2u);
    for (std::size_t index = 0; index < acks.size(); ++index)
    {
        // The acknowledgements keep the order of the frames: index 0 answers frame 7, index 1
        // frame 8.
        EXPECT_EQ(acks[index].GetParamUInt(1).second, 7u + index);
        EXPECT_EQ(acks[index].GetParamUInt(251).second, 192u);
        EXPECT_EQ(acks[index].GetParamUInt(245).second, 1u);
        // The reply names in 247 the participant who came in as sender in 248, which directs it
        // back to the source of the frame.
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(acks[index].GetParam(247)),
                  kMediaSender);
    }
    ASSERT_EQ(media->created.size(), 1u);
    ASSERT_EQ(media->created[0]->frames.size(), 1u);
    EXPECT_EQ(media->created[0]->frames[0], (std::vector<std::uint8_t>{0xAB, 0xCD, 0xEF}));

    // The partner's acknowledgements of this side's frames go to the camera.
    auto ack = MediaCommand(45, kMediaOther);
    // In an acknowledgement the frame number is parameter 1, unlike in the frame itself, where 1
    // holds the bytes and 2 the number.
    ack->AddParamUInt(1, 99);
    EXPECT_TRUE(session->HandleReceivedCommand(ack));
    ASSERT_EQ(media->acknowledged.size(), 1u);
    EXPECT_EQ(media->acknowledged[0].first, kMediaOther);
    EXPECT_EQ(media->acknowledged[0].second, 99u);
}

TEST_F(ServerClientBaseGUIMediaTest, ChannelResetsDropOnlyWhatTheyName)
{
    session->HandleReceivedCommand(DecoderParameters(4, kMediaSender));
    session->HandleReceivedCommand(DecoderParameters(4, kMediaOther));
    // Fetched once and used through all resets: a reset removes entries from this object and does
    // not replace it.
    const auto channels = session->GetMultiMediaChannels(false);
    ASSERT_TRUE(channels);
    // Sends command 42 with the flags and the all marker as single bytes. It names kMediaSender in
    // every call, so any effect on kMediaOther must come from the marker.
    auto reset = [&](std::uint8_t flags, bool all)
    {
        auto command = MediaCommand(42, kMediaSender);
        command->AddParam(1, &flags, 1);
        const std::uint8_t allByte = all ? 1 : 0;
        command->AddParam(2, &allByte, 1);
        EXPECT_TRUE(session->HandleReceivedCommand(command));
    };
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // Flag 1 does not concern video, so the channel stays and the video reset line is not logged.
    reset(1, false);
    EXPECT_TRUE(channels->GetVideoChannel(kMediaSender));
    EXPECT_FALSE(log.Contains("SCB: Reset Vid Channel!"));
    // Flag 2 drops the video channel, but only that of the named participant.
    reset(2, false);
    EXPECT_FALSE(channels->GetVideoChannel(kMediaSender));
    EXPECT_TRUE(channels->GetVideoChannel(kMediaOther));
    EXPECT_TRUE(log.Contains("SCB: Reset Vid Channel!"));
    // The marker alone is enough, even with no flag set: kMediaOther's channel goes too, though
    // the command does not name it.
    reset(0, true);
    EXPECT_EQ(channels->GetChannelCount(), 0u);
}

TEST_F(ServerClientBaseGUIMediaTest, ARemovedParticipantLosesItsMediaChannel)
{
    session->HandleReceivedCommand(DecoderParameters(4, kMediaSender));
    session->HandleReceivedCommand(DecoderParameters(4, kMediaOther));
    struct Case
    {
        const char* name;
        std::uint32_t error;
        std::uint8_t parameter;
        // A reference is sufficient, since the participants are constants that live longer than
        // the table.
        const ParticipantIdentifier& removed;
        std::size_t left;
    };
    // The rows build on one another and their order matters. Two channels exist at the start; the
    // failed removal leaves 2, removing kMediaSender leaves 1, and removing kMediaOther leaves 0.
    const Case cases[] = {
        {"a failed removal", 3, 101, kMediaSender, 2},
        {"the removed participant", 0, 101, kMediaSender, 1},
        {"the source when none is named", 0, 1, kMediaOther, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto removal = std::make_shared<BCommand>(BCommand(5, 6, nullptr));
        removal->AddParamUInt(4, c.error);
        // Parameter 101 names the removed participant. When it is missing, the source in parameter
        // 1 is taken as the one who left.
        removal->AddParam(c.parameter, klhelper::SerializeParticipantIdentifier(c.removed));
        session->Received_MeetingRemoveParticipant(removal);
        EXPECT_EQ(session->GetMultiMediaChannels(false)->GetChannelCount(), c.left);
    }
}

TEST_F(ServerClientBaseGUIMediaTest, AudioReportsReachTheQualityTrackerAndTheVoiceReceiver)
{
    struct Case
    {
        const char* name;
        bool sendingVideo;
        bool resetRequest;
        bool conditionsChanged;
        // The arguments of the expected calls in order: empty means no call, {false} one call
        // without a reset, {true} one call with it.
        std::vector<bool> reoptimised;
        int resets;
    };
    // The first row asks for a reset and reports changed conditions as well, yet nothing is
    // re-optimised: without own video there is no encoder to adjust. In the last row the reset
    // request suffices although the conditions have not changed.
    const Case cases[] = {
        {"no own video", false, true, true, {}, 0},
        {"own video, nothing changed", true, false, false, {}, 0},
        {"own video, conditions changed", true, false, true, {false}, 0},
        {"own video, reset asked", true, true, false, {true}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The session remembers this between rows, so it is set in each of them.
        session->SetLocalVideoSending(c.sendingVideo);
        media->conditionsChanged = c.conditionsChanged;
        media->reports.clear();
        media->reoptimised.clear();
        media->resets = 0;
        media->voice.clear();
        auto report = MediaCommand(50, kMediaSender);
        const std::uint8_t yes = 1;
        report->AddParam(9, &yes, 1);
        report->AddParam(2, &yes, 1);
        // The values of parameters 3 and 5 reach the tracker only while own video is being sent.
        // Parameters 4 and 6 are never added, so value4 and value6 must stay empty in every row,
        // not turn into zero.
        report->AddParamUInt(3, 33);
        report->AddParamUInt(5, 55);
        const std::uint8_t reset = c.resetRequest ? 1 : 0;
        report->AddParam(8, &reset, 1);
        EXPECT_TRUE(session->HandleReceivedCommand(report));
        ASSERT_EQ(media->reports.size(), 1u);
        const auto& taken = media->reports[0];
        EXPECT_EQ(taken.participant, kMediaSender);
        EXPECT_EQ(taken.audioActive, std::optional<bool>(true));
        EXPECT_EQ(taken.value3.has_value(), c.sendingVideo);
        EXPECT_EQ(taken.value5.has_value(), c.sendingVideo);
        EXPECT_EQ(taken.value2.has_value(), c.sendingVideo);
        EXPECT_FALSE(taken.value4.has_value());
        EXPECT_FALSE(taken.value6.has_value());
        EXPECT_EQ(media->reoptimised, c.reoptimised);
        EXPECT_EQ(media->resets, c.resets);
        // The report goes to the voice receiver in all rows, whatever the quality tracker made of
        // it.
        EXPECT_EQ(media->voice, (std::vector<std::uint8_t>{50}));
    }
    // The voice receiver is taken once and kept by the session.
    EXPECT_EQ(media->receiversAsked, 1);
}

TEST_F(ServerClientBaseGUIMediaTest, ARecordingQuestionUnansweredInTimeIsDenied)
{
    endpoint->SetConnectedPeerTypes(3);
    boxes.ReceiveLocally();
    struct Case
    {
        const char* name;
        bool withTimeout;
        std::uint32_t expectedTimer;
        // The button that is pressed: 0 is the deny button and 1 the allow button, as the answers
        // below show.
        int pressed;
        bool allowed;
    };
    const Case cases[] = {
        {"own time-out runs out", true, 12, 0, false},
        {"default time-out, allowed", false, 30, 1, true},
    };
    // Applies only when the question brings no time-out of its own. The first row carries 12 and
    // shows 12; the second carries none and gets 30.
    settings->SetProperty(L"MsgBoxDefaultTimeout", klhelper::PropertyValue(30), true,
                          klhelper::ChangedByLogic);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto question = MediaCommand(81, kMediaSender);
        question->AddParam(0, std::wstring(L"rec-9"));
        if (c.withTimeout)
        {
            question->AddParamUInt(2, 12);
        }
        EXPECT_TRUE(session->HandleReceivedCommand(question));
        ASSERT_FALSE(boxes.Requests().empty());
        // The requests pile up over the rows, so the newest one belongs to this question.
        const BCommand box = boxes.Requests().back();
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the rest of the title open.
        EXPECT_EQ(box.GetParamString(2).second.rfind(L"IDS_ACCESS_CONFIRMFOR", 0), 0u);
        EXPECT_EQ(box.GetParamString(19).second, L"IDS_ACCESS_ASKCONFIRMATION_TORECORDAUDIOVIDEO");
        EXPECT_EQ(box.GetParamString(24).second, L"IDS_DENY");
        EXPECT_EQ(box.GetParamString(25).second, L"IDS_ALLOW");
        EXPECT_EQ(box.GetParamUInt(10).second, c.expectedTimer);
        EXPECT_EQ(box.GetParamUInt(11).second, 0u);
        EXPECT_TRUE(box.GetParamBool(16).second);
        // Discards what was sent up to now, so that the answer found below can only stem from the
        // button.
        endpoint->TakeSent();
        // The count-down presses the deny button.
        ASSERT_TRUE(boxes.Press(box, c.pressed));
        const auto answers = SentOfType(81);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].GetParamString(0).second, L"rec-9");
        EXPECT_EQ(answers[0].GetParamBool(1).second, c.allowed);
        EXPECT_EQ(answers[0].GetParamUInt(251).second, 136u);
        // The answer is addressed to the participant who asked.
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(answers[0].GetParam(247)),
                  kMediaSender);
    }
    // A question without a recording ID asks nothing.
    const std::size_t asked = boxes.Requests().size();
    EXPECT_TRUE(session->HandleReceivedCommand(MediaCommand(81, kMediaSender)));
    EXPECT_EQ(boxes.Requests().size(), asked);
}

TEST_F(ServerClientBaseGUIMediaTest, RecordingAnswersReachOnlyTheRecorderOfTheirRecording)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    for (const std::wstring recording : {L"rec-1", L"unknown"})
    {
        auto answer = MediaCommand(81, kMediaSender);
        answer->AddParam(0, recording);
        const std::uint8_t no = 0;
        // This parameter turns command 81 into an answer. Without it, the same type puts the
        // question to the user.
        answer->AddParam(1, &no, 1);
        EXPECT_TRUE(session->HandleReceivedCommand(answer));
    }
    // Two answers were sent but only rec-1 has a recorder. The unknown one is handled without
    // effect, and the log line below also appears just once.
    ASSERT_EQ(session->consent->answers.size(), 1u);
    EXPECT_EQ(session->consent->answers[0].first, kMediaSender);
    EXPECT_FALSE(session->consent->answers[0].second);
    EXPECT_EQ(log.CountContaining("recording of his/her Video and VoIP"), 1u);
    EXPECT_TRUE(log.Contains("denied recording"));
}

TEST_F(ServerClientBaseGUIMediaTest, DirectlyHandledMediaIsReportedOutsidePlayback)
{
    struct Case
    {
        const char* name;
        std::uint8_t type;
        std::uint8_t commandClass;
        std::uint32_t mode;
        bool handled;
        // Handled and reported are separate: in playback, mode 7, the command is still consumed
        // but the endpoint is not told.
        bool reported;
    };
    const Case cases[] = {
        {"voice in a meeting", 43, 4, 9, true, true},
        {"consumed 46", 46, 4, 1, true, true},
        {"consumed 70 in playback", 70, 4, 7, true, false},
        {"voice 87 in playback", 87, 4, 7, true, false},
        {"not a media type", 47, 4, 9, false, false},
        {"another class", 43, 2, 9, false, false},
        {"file transfer is not direct", 200, 4, 9, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        connectParam->connectionMode = c.mode;
        session->directlyHandled.clear();
        // Built without a sender, since the class differs between rows and the decision to take a
        // command directly rests on its type and class. Type 43 is accepted in class 4 and refused
        // in class 2.
        auto command = std::make_shared<BCommand>(BCommand(c.type, c.commandClass, nullptr));
        EXPECT_EQ(session->HandleDirectCommand(command), c.handled);
        EXPECT_EQ(session->directlyHandled.size(), c.reported ? 1u : 0u);
    }
}

}  // namespace
// Opening video (and only opening it) restarts the quality measurements and
// marks the session's video subscribers as watching.
TEST_F(ServerClientBaseGUIMediaTest, OpeningVideoInTheChannelsResetsTheQualityTrackerOnce)
{
    // Stands apart from the session's own channels; the session is only passed along as the one
    // whose video is activated.
    klmultimedia::MultiMediaChannels channels;
    EXPECT_EQ(channels.GetActiveChannels(), 0u);
    EXPECT_EQ(channels.GetAllowedChannels(), 3u);

    // A reset is due when bit 2 goes from clear to set. From 0, the value 1 opens no video, 3 does
    // (1 reset), 2 and 2 keep it open, 0 closes it, 2 opens it again (2), 1 closes it, and 3 opens
    // it once more (3).
    const struct
    {
        std::uint32_t bits;
        int resets;
    } steps[] = {{1, 0}, {3, 1}, {2, 1}, {2, 1}, {0, 1}, {2, 2}, {1, 2}, {3, 3}};
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "bits " << step.bits);
        channels.SetActiveChannels(step.bits, session);
        EXPECT_EQ(channels.GetActiveChannelsRaw(), step.bits);
        EXPECT_EQ(media->resets, step.resets);
        // Fatal on a mismatch, because the last element is read after the loop.
        ASSERT_EQ(media->videoActivations.size(), static_cast<std::size_t>(step.resets));
    }
    EXPECT_EQ(media->videoActivations.back().first, session);
    EXPECT_TRUE(media->videoActivations.back().second);

    // The active bits are masked by the allowed ones when they are read: 3 stored and 1 allowed
    // give 1. The stored value stays 3, so widening the permission brings video back.
    channels.SetAllowedChannels(1);
    EXPECT_EQ(channels.GetActiveChannels(), 1u);
    EXPECT_EQ(channels.GetActiveChannelsRaw(), 3u);

    // Without a tracker in the process the bits are still stored.
    klmultimedia::SetMediaServices({});
    // A new object starts at 0, so setting 2 opens video again, the very step that would otherwise
    // call the tracker.
    klmultimedia::MultiMediaChannels alone;
    alone.SetActiveChannels(2, session);
    EXPECT_EQ(alone.GetActiveChannels(), 2u);
}

// The session's channel bits are those of its media channels: one store,
// whichever side writes, and opening video through the session resets the
// quality tracker as the channels do.
TEST_F(ServerClientBaseGUIMediaTest, TheSessionsChannelBitsAreKeptInItsMediaChannels)
{
    // Before any media channels exist, the session answers with the same values that new channels
    // start with.
    EXPECT_EQ(session->GetActiveAVChannels(), 0u);
    EXPECT_EQ(session->GetRawActiveAVChannels(), 0u);
    EXPECT_EQ(session->GetAllowedAVChannels(), 3u);
    EXPECT_EQ(session->GetMultiMediaChannels(false), nullptr) << "reading makes no channels";

    // Writing creates the channels if need be. The change from 0 to 3 includes the video bit and
    // so counts as opening video.
    session->SetActiveAVChannels(3);
    const auto channels = session->GetMultiMediaChannels(false);
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->GetActiveChannelsRaw(), 3u);
    EXPECT_EQ(media->resets, 1);
    ASSERT_EQ(media->videoActivations.size(), 1u);
    EXPECT_EQ(media->videoActivations.back().first, session);

    session->SetAllowedAVChannels(1);
    EXPECT_EQ(channels->GetAllowedChannels(), 1u);
    EXPECT_EQ(session->GetActiveAVChannels(), 1u);
    EXPECT_EQ(session->GetRawActiveAVChannels(), 3u);

    // What the channels store the session reads.
    channels->SetActiveChannels(0, session);
    // Needed before the next step: with only 1 allowed, the stored 2 would be read as 0.
    channels->SetAllowedChannels(3);
    EXPECT_EQ(session->GetRawActiveAVChannels(), 0u);
    EXPECT_EQ(session->GetAllowedAVChannels(), 3u);
    session->SetActiveAVChannels(2);
    EXPECT_EQ(channels->GetActiveChannels(), 2u);
    EXPECT_EQ(media->resets, 2);
    // Audio alone opens no video.
    session->SetActiveAVChannels(1);
    EXPECT_EQ(media->resets, 2);
}

TEST_F(ServerClientBaseGUIMediaTest, ASynchronisedSessionFollowsTheLivingVoiceSender)
{
    // Work meant for the main thread waits here until RunPending, so a widget count can change
    // only at those calls.
    kltest::ManualMainThread mainThread;
    const auto synchronised = [](std::uint32_t sessionID)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(sessionID));
        klshared::CEventHub::GetInstance()->RaiseEvent(
            klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
    };
    // No sender lives yet: nothing to follow (its start is event 1062).
    synchronised(kMediaSession);
    EXPECT_TRUE(media->senderSlots.empty());

    // Status 4 is the transmitting one. From now on a subscription is stored and answered at once.
    media->senderStatus = 4;
    synchronised(kMediaSession + 1);
    EXPECT_TRUE(media->senderSlots.empty()) << "another session's synchronisation";
    synchronised(kMediaSession);
    ASSERT_EQ(media->senderSlots.size(), 1u);
    mainThread.RunPending();
    EXPECT_EQ(session->voiceWidgetShown, 1) << "the status delivered at once";

    // Later statuses on the sender's thread: only transmitting counts.
    const auto slot = media->senderSlots.front();
    // The two calls come from a foreign thread, as a real sender's would. Status 3 adds nothing
    // and 4 adds one, which takes the count from 1 to 2.
    std::thread sender(
        [&slot]
        {
            slot(3);
            slot(4);
        });
    // Joined before the pending work runs, so both calls have been made by then and the count does
    // not depend on timing.
    sender.join();
    mainThread.RunPending();
    EXPECT_EQ(session->voiceWidgetShown, 2);

    // The sender outlives the session: its calls then reach nobody.
    const std::weak_ptr<MediaEndpoint> gone = session;
    session.reset();
    // The fake layer still holds the slot at this point, so the expiry also proves that the slot
    // does not own the session.
    ASSERT_TRUE(gone.expired());
    // No count can be checked any more. The test is that the call and the pending work run through
    // although their session is gone.
    slot(4);
    mainThread.RunPending();
}

}  // namespace klgui
