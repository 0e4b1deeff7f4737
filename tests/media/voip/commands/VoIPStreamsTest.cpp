/*
 * Checks how a speaking session opens, tracks and closes its voice channels, and what a listener
 * hears of them. One fixture joins two sessions over a command link: stream registrations are
 * observed and then announced, the listener's reader subscribes, the owner's writers send, and the
 * commands come back through the reader's strand to an output port. The other fixture has no link
 * and answers the registrations by hand, so that time-outs and refusals can be played. Link
 * callbacks may run beside the test, so shared lists sit behind a mutex and tests settle the
 * meeting before they look at results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "core/wire/BCommand.h"
#include "media/pipeline/units/ControlData.h"
#include "media/voip/commands/VoIPBCommandReceiver.h"
#include "media/voip/commands/VoIPChannelsOfSession.h"
#include "media/voip/commands/VoIPV1BCommandSender.h"
#include "media/voip/commands/VoIPV3BCommandSender.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "tests/media/voip/commands/VoiceCommandTestSupport.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/QueueExecutor.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/datatransfer/SessionCommandLink.h"

namespace klmultimedia
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kSpeakerSession = 601;
constexpr std::uint32_t kListenerSession = 602;
// Both identifiers pair a participant number with that participant's own session, 601 for the
// speaker and 602 for the listener. AnnounceStreams relies on this to turn a session number back
// into a source.
const ParticipantIdentifier kSpeakerId(0x0A10, kSpeakerSession);
const ParticipantIdentifier kListenerId(0x0B10, kListenerSession);

// The owner of the speaker's channels as the session's format channels
// are: it makes a writer per announced channel, sends a version's init to
// each new subscriber, and notes what it heard.
class ChannelOwner
{
public:
    explicit ChannelOwner(std::shared_ptr<klshared::CPseudoSocket> socket)
        : m_socket(std::move(socket))
    {
    }

    // The three callbacks keep a raw pointer to this owner, so the channels have to be stopped
    // before the owner is destroyed.
    void Start(VoIPChannelsOfSession& channels)
    {
        channels.Start([this](VoIP_Version version, bool inUse)
                       { Note(std::string("usage ") + Text(version) + (inUse ? " on" : " off")); },
                       [this](VoIP_Version version)
                       {
                           // Note takes the same non-recursive mutex, so it has to run before the
                           // lock below. Calling it with the lock held would deadlock.
                           Note(std::string("subscriber ") + Text(version));
                           std::lock_guard<std::mutex> lock(m_mutex);
                           // The two writer types are unrelated shared pointers, so one branch is
                           // converted to the interface explicitly to give the conditional a
                           // common type.
                           const std::shared_ptr<IVoIPBCommandSender> writer =
                               version == VoIP_Version_V3 ? std::shared_ptr<IVoIPBCommandSender>(v3)
                                                          : v1;
                           // A writer is null until its channel has been announced. A subscriber
                           // that comes earlier is noted but gets no init.
                           if (writer)
                           {
                               // This runs with the mutex held, so sending must not lead back into
                               // this owner on the same thread.
                               writer->SendInitCommand();
                           }
                       },
                       [this](VoIP_Version version, std::uint32_t data, std::uint32_t control)
                       {
                           Note(std::string("created ") + Text(version) + " " +
                                std::to_string(data) + " " + std::to_string(control));
                           std::lock_guard<std::mutex> lock(m_mutex);
                           if (version == VoIP_Version_V3)
                           {
                               // The callback reports the data stream first, while this writer
                               // takes the control stream first, so the two ids swap places here.
                               // The init command of type 84 is what the listener test later looks
                               // for.
                               v3 = std::make_shared<VoIPV3BCommandSender>(
                                   control, data, std::make_shared<BCommand>(84), m_socket);
                           }
                           else
                           {
                               auto init = std::make_shared<BCommand>(41, 4u);
                               init->AddParamUInt(1, 1);
                               v1 = std::make_shared<VoIPV1BCommandSender>(m_socket, init);
                           }
                       });
    }

    // Empties the notes as it returns them, so a test's comparison covers just what happened since
    // the previous Take. Tests also call it and ignore the result to discard the start-up notes.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_notes, {});
    }
    std::shared_ptr<IVoIPBCommandSender> Writer(VoIP_Version version)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (version == VoIP_Version_V3)
        {
            return v3;
        }
        return v1;
    }

private:
    static const char* Text(VoIP_Version version)
    {
        return version == VoIP_Version_V3 ? "V3" : "V1";
    }
    void Note(std::string note)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notes.push_back(std::move(note));
    }

    std::shared_ptr<klshared::CPseudoSocket> m_socket;
    std::mutex m_mutex;
    std::vector<std::string> m_notes;
    // Both writers are guarded by m_mutex, because the callbacks set them while tests fetch them
    // through Writer.
    std::shared_ptr<VoIPV3BCommandSender> v3;
    std::shared_ptr<VoIPV1BCommandSender> v1;
};

// A speaker and a listener in one meeting, joined by the session command
// link as the meeting network joins them: registrations are answered, the
// streams announced to both participant managers, subscriptions told to
// both, and voice commands handed (with the sender in parameter 248) to
// the listener's reader on its strand.
struct LinkedVoiceMeeting : ::testing::Test
{
    LinkedVoiceMeeting()
    {
        // Each end is told of both participants, itself included, before the reader is created, so
        // that either participant can later be named as the source of a stream or a subscription.
        for (kltest::VoiceSessionEnd* end : {&speaker, &listener})
        {
            directory->Add(*end);
            link.SetRegistrant(end->id, end->self);
            for (const auto& participant : {kSpeakerId, kListenerId})
            {
                end->Participants().Received_MeetingCommand(
                    Script::Participant(participant, 1, L"someone"));
            }
        }
        link.ObserveTypedRegistrations(
            [this](std::uint32_t session, std::uint32_t stream, std::uint32_t type)
            {
                // The link may call this from its own thread, hence the lock. The entries wait
                // here until AnnounceStreams hands them on.
                std::lock_guard<std::mutex> lock(mutex);
                registered.emplace_back(session, stream, type);
            });
        // Commands are routed by the session that sent them: the speaker's carry voice and stream
        // closings, the listener's are searched for subscriptions.
        link.Route(kSpeakerSession, [this](const std::shared_ptr<BCommand>& c) { FromSpeaker(c); });
        link.Route(kListenerSession,
                   [this](const std::shared_ptr<BCommand>& c) { Subscribe(c, kListenerId); });
        reader = VoIPBCommandReceiver::Create(kSpeakerId, kListenerSession, L"Listener: ",
                                              strand.Executor());
        reader->SetOutput(output.Port());
    }

    ~LinkedVoiceMeeting() override
    {
        // The order matters. Stop still sends its closing commands through the routes, WaitIdle
        // lets them arrive, and only then are the routes and the observer removed, since their
        // lambdas use this fixture. Tests that have already called Stop reach it a second time
        // here, so it has to tolerate a repeat.
        channels->Stop();
        link.WaitIdle();
        link.Route(kSpeakerSession, {});
        link.Route(kListenerSession, {});
        link.ObserveTypedRegistrations({});
    }

    void FromSpeaker(const std::shared_ptr<BCommand>& command)
    {
        // A value of 6 in parameter 254 marks the stream commands: type 1 registers, type 2 closes
        // and type 3 subscribes. They are kept away from the reader, and of these only the
        // closings are recorded, by the stream id in parameter 3.
        if (command->GetParamUChar(254).second == 6)
        {
            if (command->GetCommandType() == 2)
            {
                std::lock_guard<std::mutex> lock(mutex);
                closed.push_back(command->GetParamUInt(3).second);
            }
            return;
        }
        command->SetParticipantIdentifier(kSpeakerId);
        // The command is queued instead of handled at once, so the reader runs only when a test
        // drives the strand through Settle, and not on the link's thread.
        strand.Executor()([this, command] { reader->HandleCommand(command); });
    }

    void Subscribe(const std::shared_ptr<BCommand>& command, const ParticipantIdentifier& who)
    {
        if (command->GetCommandType() != 3 || command->GetParamUChar(254).second != 6)
        {
            return;
        }
        // Parameter 3 names the stream and parameter 100 tells the direction: non-zero subscribes,
        // zero gives the stream up. In a registration the same parameter 100 holds the stream type
        // instead.
        const std::uint32_t stream = command->GetParamUInt(3).second;
        const bool subscribed = command->GetParamUChar(100).second != 0;
        for (kltest::VoiceSessionEnd* end : {&speaker, &listener})
        {
            end->TellSubscription(stream, who, subscribed);
        }
    }

    // Tells both participant managers of the streams registered so far.
    void AnnounceStreams()
    {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> streams;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The list is moved out under the lock and walked without it, because the link's
            // callbacks need the same mutex while the announcements set off new commands. Emptying
            // it also means a second call announces just the streams registered since.
            streams = std::exchange(registered, {});
        }
        for (const auto& [session, stream, type] : streams)
        {
            const ParticipantIdentifier source =
                session == kSpeakerSession ? kSpeakerId : kListenerId;
            for (kltest::VoiceSessionEnd* end : {&speaker, &listener})
            {
                end->TellStream(stream, source, type);
            }
        }
    }

    // Runs the listener's strand and the link until neither has work.
    void Settle()
    {
        for (int round = 0; round < 100; ++round)
        {
            // A failed ASSERT leaves just this helper. The failure is recorded, but the calling
            // test runs on.
            ASSERT_TRUE(link.WaitIdle());
            // The strand is run first. Only if it had nothing to do is the link asked again, with
            // no waiting, whether it is still idle. Both being quiet in the same round ends the
            // loop, and the limit of 100 rounds turns endless traffic into a failure instead of a
            // hang.
            if (strand.RunAll() == 0 && link.WaitIdle(std::chrono::milliseconds(0)))
            {
                return;
            }
        }
        FAIL() << "the meeting never settled";
    }

    // (kind, sequence) of what reached the listener's output.
    std::vector<std::pair<int, std::int32_t>> Heard()
    {
        std::vector<std::pair<int, std::int32_t>> heard;
        for (const auto& unit : output.Take())
        {
            heard.emplace_back(unit->GetKind(), unit->GetSequenceNumber());
        }
        return heard;
    }

    // Starts the channels, then announces the streams, then settles. AnnounceStreams passes on
    // only registrations already observed, so it would have nothing to tell before Start.
    // Afterwards the listener holds the control stream but not yet the data stream.
    void StartVoice()
    {
        owner.Start(*channels);
        AnnounceStreams();
        Settle();
    }

    void SendFrames(VoIP_Version version, int count)
    {
        const auto writer = owner.Writer(version);
        ASSERT_TRUE(writer);
        for (int i = 0; i < count; ++i)
        {
            // The payload is one byte, the index within this call. The sequence numbers come from
            // the writer and run on from call to call, which the shaping tests take into account.
            writer->Process(kltest::EncodedFrame({static_cast<std::uint8_t>(i)}));
        }
        Settle();
    }

    // Declared first and so destroyed last, after the members that its callbacks use.
    kltest::SessionCommandLink link;
    kltest::VoiceSessionEnd speaker{kSpeakerSession, kSpeakerId};
    kltest::VoiceSessionEnd listener{kListenerSession, kListenerId};
    std::shared_ptr<kltest::FakeVoiceSessionDirectory> directory =
        std::make_shared<kltest::FakeVoiceSessionDirectory>();
    // Member order keeps the directory installed before the reader and the channels exist and
    // until after both are gone.
    kltest::ScopedVoiceSessionDirectory installedDirectory{directory};
    kltest::QueueExecutor strand;
    // Made once the directory knows the sessions.
    std::shared_ptr<VoIPBCommandReceiver> reader;
    kltest::RecordingPort output;
    std::shared_ptr<VoIPChannelsOfSession> channels =
        VoIPChannelsOfSession::Create(kSpeakerSession);
    ChannelOwner owner{speaker.socket};
    // Guards registered and closed, which the link's callbacks fill. Tests read closed without it,
    // but only after Settle has found the link idle.
    std::mutex mutex;
    std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> registered;
    std::vector<std::uint32_t> closed;
};

constexpr int kHeardFrame = MultimediaPipeline::DataKindEncodedAudioFrame;

TEST_F(LinkedVoiceMeeting, TheV3StreamsAreRegisteredWithTheirValuesControlFirst)
{
    owner.Start(*channels);
    std::vector<BCommand> registrations;
    for (const BCommand& sent : link.Sent())
    {
        if (sent.GetCommandType() == 1 && sent.GetParamUChar(254).second == 6)
        {
            registrations.push_back(sent);
        }
    }
    // An ASSERT, because the loop below indexes two entries.
    ASSERT_EQ(2u, registrations.size());
    struct Expected
    {
        std::uint32_t type;
        std::uint8_t p101, p102, p103;
        std::uint32_t p105;
        std::uint8_t p106;
        std::uint64_t p107;
    };
    // The first row is the control stream, type 25, and the second the data stream, type 26. They
    // differ in parameters 101, 103 and 105 and agree in the rest.
    const Expected expected[] = {{25, 128, 0, 0, 2, 0, 1}, {26, 192, 0, 1, 1, 0, 1}};
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const BCommand& r = registrations[i];
        EXPECT_EQ(expected[i].type, r.GetParamUInt(100).second);
        EXPECT_EQ(expected[i].p101, r.GetParamUChar(101).second);
        EXPECT_EQ(expected[i].p102, r.GetParamUChar(102).second);
        EXPECT_EQ(expected[i].p103, r.GetParamUChar(103).second);
        EXPECT_EQ(expected[i].p105, r.GetParamUInt(105).second);
        EXPECT_EQ(expected[i].p106, r.GetParamUChar(106).second);
        EXPECT_EQ(expected[i].p107, r.GetParamUINT64(107).second);
        EXPECT_FALSE(r.HasParam(104));  // no target: every participant may subscribe
    }
    const std::uint32_t control = channels->GetControlStreamId();
    EXPECT_NE(0u, control);
    // Ids are handed out in the order of registration, so the control stream, registered first,
    // has the id just below the data stream's.
    EXPECT_EQ(control + 1, channels->GetDataStreamId());
}

TEST_F(LinkedVoiceMeeting, AV3ListenerLeavesV1AndHearsTheInitThenDataWhilePlaying)
{
    std::vector<std::tuple<int, VoIP_Version, std::uint32_t>> inits;
    // Declared after inits, so the slot is disconnected before the vector it writes to is
    // destroyed.
    const boost::signals2::scoped_connection initSlot = reader->ConnectInitCommand(
        [&inits](const std::shared_ptr<BCommand>& command, VoIP_Version version,
                 std::uint32_t frameMs)
        { inits.emplace_back(command->GetCommandType(), version, frameMs); });

    StartVoice();
    const std::string data = std::to_string(channels->GetDataStreamId());
    const std::string control = std::to_string(channels->GetControlStreamId());
    // The V3 channel is announced when its registrations are answered (here
    // at once), V1 at the start; in a meeting the listener is a V1 listener
    // until it subscribes the control stream, which its reader does as soon
    // as the stream is announced.
    const std::vector<std::string> started = {"created V3 " + data + " " + control,
                                              "created V1 0 0", "usage V1 on", "subscriber V1",
                                              "usage V1 off"};
    EXPECT_EQ(started, owner.Take());
    EXPECT_EQ(VoIP_Version_V3, reader->GetVersion());
    EXPECT_FALSE(channels->IsInUse(VoIP_Version_V3));  // the data stream is not used yet

    // Playback plays: the data stream is subscribed, the listener becomes a
    // V3 user and the speaker's writer answers with its init command.
    strand.Executor()([this] { reader->SetStreamUsed(true); });
    Settle();
    EXPECT_EQ((std::vector<std::string>{"usage V3 on", "subscriber V3"}), owner.Take());
    EXPECT_TRUE(channels->IsInUse(VoIP_Version_V3));
    ASSERT_FALSE(inits.empty());
    // Type 84 is the init the owner built for V3. The last entry is compared, because the listener
    // was a V1 subscriber first and its init may have been recorded before.
    EXPECT_EQ(std::make_tuple(84, VoIP_Version_V3, 20u), inits.back());

    // Drops whatever playback start produced. These are the writer's first frames, so they arrive
    // numbered 1, 2 and 3.
    output.Take();
    SendFrames(VoIP_Version_V3, 3);
    EXPECT_EQ((std::vector<std::pair<int, std::int32_t>>{
                  {kHeardFrame, 1}, {kHeardFrame, 2}, {kHeardFrame, 3}}),
              Heard());

    strand.Executor()([this] { reader->SetStreamUsed(false); });
    Settle();
    // The exact match also shows that giving up the data stream does not turn the listener back
    // into a V1 user, as no V1 note appears.
    EXPECT_EQ(std::vector<std::string>{"usage V3 off"}, owner.Take());
}

TEST_F(LinkedVoiceMeeting, StopClosesTheV3StreamsAndTellsV1ListenersTheChannelEnds)
{
    StartVoice();
    const std::uint32_t data = channels->GetDataStreamId();
    const std::uint32_t control = channels->GetControlStreamId();
    // Make V1 used again: a listener that never speaks V3.
    const ParticipantIdentifier v1Only(0x0D10, kSpeakerSession);
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(kSpeakerSession));
    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, v1Only.ToInt64());
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT,
                                                   properties);
    EXPECT_TRUE(channels->IsInUse(VoIP_Version_V1));
    owner.Take();
    // Remembers how much had been sent, so that the commands of Stop can be cut out of the link's
    // full history below.
    const std::size_t before = link.Sent().size();

    channels->Stop();
    Settle();
    std::vector<BCommand> sent = link.Sent();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(3u, sent.size());
    // The streams close in the reverse order of their registration, data before control. The V1
    // ending, command type 42, follows as the third command.
    EXPECT_EQ((std::vector<std::uint32_t>{data, control}), closed);
    for (std::size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(2, sent[i].GetCommandType());
        EXPECT_EQ(0u, sent[i].GetParamUInt(4).second);
        EXPECT_EQ(136u, sent[i].GetParamUInt(251).second);
    }
    EXPECT_EQ(42, sent[2].GetCommandType());
    EXPECT_EQ(1, sent[2].GetParamUChar(1).second);
    EXPECT_EQ(4u, sent[2].GetParamUInt(245).second);
    EXPECT_EQ(192u, sent[2].GetParamUInt(251).second);

    // Nothing reaches the owner any more.
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT,
                                                   properties);
    // The same arrival event and a new subscription are played after Stop. Either one would add a
    // note if a callback were still connected.
    speaker.TellSubscription(control, v1Only, true);
    EXPECT_TRUE(owner.Take().empty());
}

TEST_F(LinkedVoiceMeeting, V3StaysInUseWhileAnyParticipantHoldsBothStreams)
{
    StartVoice();
    owner.Take();
    const std::uint32_t data = channels->GetDataStreamId();
    const std::uint32_t control = channels->GetControlStreamId();
    const ParticipantIdentifier second(0x0E10, kSpeakerSession);
    struct Step
    {
        ParticipantIdentifier who;
        std::uint32_t stream;
        bool subscribed;
        bool inUse;
    };
    // The steps build on one another, starting from a listener that holds control alone. Users go
    // 1, 1, 2, 1, 0: losing either stream ends a participant's use, as the listener drops data and
    // the second one control.
    const Step steps[] = {
        {kListenerId, data, true, true},   // the listener holds both now
        {second, control, true, true},     // only one of the two: no user yet
        {second, data, true, true},        // a second user
        {kListenerId, data, false, true},  // one user is left
        {second, control, false, false},   // the last one leaves
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(testing::Message() << step.stream << " " << step.subscribed);
        // Told directly to the speaker's end and not through the link, so each effect can be
        // checked at once and the reader takes no part.
        speaker.TellSubscription(step.stream, step.who, step.subscribed);
        EXPECT_EQ(step.inUse, channels->IsInUse(VoIP_Version_V3));
    }
    // A second user brings another subscriber note, so it too gets an init, but no usage note.
    // Usage is reported just on the change from none to one and from one to none.
    EXPECT_EQ(
        (std::vector<std::string>{"usage V3 on", "subscriber V3", "subscriber V3", "usage V3 off"}),
        owner.Take());
}

// The link's shaping of one stream, seen through the listener's reader:
// the jitter buffer behind it has to cope with exactly these.
TEST_F(LinkedVoiceMeeting, TheLinkDropsSwapsAndDelaysTheCommandsOfOneStream)
{
    StartVoice();
    strand.Executor()([this] { reader->SetStreamUsed(true); });
    Settle();
    output.Take();
    const std::uint32_t data = channels->GetDataStreamId();

    using Sequences = std::vector<std::int32_t>;
    // Keeps the sequence numbers of encoded frames and leaves out units of other kinds that the
    // reader may put out.
    const auto frames = [this]
    {
        Sequences sequences;
        for (const auto& [kind, sequence] : Heard())
        {
            if (kind == kHeardFrame)
            {
                sequences.push_back(sequence);
            }
        }
        return sequences;
    };
    struct Case
    {
        const char* name;
        kltest::SessionCommandLink::ShapingPolicy policy;
        Sequences heard;  // of the six frames sent, numbered from `first`
    };
    auto dropThird = kltest::SessionCommandLink::OnStream(data);
    dropThird.dropEvery = 3;
    auto swap = kltest::SessionCommandLink::OnStream(data);
    swap.swapPairs = true;
    auto delay = kltest::SessionCommandLink::OnStream(data);
    delay.delay = std::chrono::milliseconds(30);
    // The policy would drop every command it matched. It names an id other than the data stream's,
    // so all six frames must still arrive.
    auto otherStream = kltest::SessionCommandLink::OnStream(data + 100);
    otherStream.dropEvery = 1;
    const Case cases[] = {
        {"every third dropped", dropThird, {1, 2, 4, 5}},
        {"pairs swapped", swap, {2, 1, 4, 3, 6, 5}},
        {"delayed", delay, {1, 2, 3, 4, 5, 6}},
        {"another stream shaped", otherStream, {1, 2, 3, 4, 5, 6}},
    };
    std::int32_t first = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        link.Shape(c.policy);
        const auto sentAt = std::chrono::steady_clock::now();
        SendFrames(VoIP_Version_V3, 6);
        if (c.policy.delay.count() != 0)
        {
            // A lower bound only. SendFrames settles before it returns, so the delayed commands
            // have arrived by now, and a slow machine can just make the time longer.
            EXPECT_GE(std::chrono::steady_clock::now() - sentAt, c.policy.delay);
        }
        Sequences expected;
        for (const std::int32_t n : c.heard)
        {
            // Shifts the case's numbers to where the writer stands. In the second case first is 7,
            // so {2, 1, 4, 3, 6, 5} becomes 8, 7, 10, 9, 12, 11.
            expected.push_back(first - 1 + n);
        }
        EXPECT_EQ(expected, frames());
        // Advances by the six frames sent, not by those heard, since dropped frames have used up
        // their numbers too.
        first += 6;
    }
    link.Shape(std::nullopt);
}

TEST_F(LinkedVoiceMeeting, ASeededLossAndJitterPolicyRepeatsItself)
{
    StartVoice();
    strand.Executor()([this] { reader->SetStreamUsed(true); });
    Settle();
    auto lossy = kltest::SessionCommandLink::OnStream(channels->GetDataStreamId());
    lossy.dropPercent = 20;
    lossy.jitter = std::chrono::milliseconds(5);
    lossy.seed = 42;
    std::vector<std::vector<std::int32_t>> runs;
    for (int run = 0; run < 2; ++run)
    {
        output.Take();
        // Setting the policy again restarts it from the same seed, which is what makes the second
        // run lose the same frames.
        link.Shape(lossy);
        // Dropped keeps counting over both runs, so each run works with the difference.
        const std::uint32_t droppedBefore = link.Dropped();
        SendFrames(VoIP_Version_V3, 40);
        std::vector<std::int32_t> kept;
        for (const auto& [kind, sequence] : Heard())
        {
            if (kind == kHeardFrame)
            {
                // Brings both runs to the range 1 to 40. In the second run, frame 47 becomes 7.
                kept.push_back(sequence - run * 40);
            }
        }
        std::sort(kept.begin(), kept.end());  // jitter may reorder them
        // Every frame is either heard or counted as dropped, so none may vanish or arrive twice
        // unnoticed.
        EXPECT_EQ(40u, kept.size() + (link.Dropped() - droppedBefore));
        runs.push_back(kept);
    }
    EXPECT_EQ(runs[0], runs[1]);
    // A loss of 20 percent means about 8 of 40 frames. The wide bounds show that some were lost
    // and that more than half came through, without tying the test to one random sequence.
    EXPECT_LT(runs[0].size(), 40u);
    EXPECT_GT(runs[0].size(), 20u);
    link.Shape(std::nullopt);
}

// Without the link: the registration answers as the meeting network may
// give them.
struct VoIPStreamRegistrationFixture : ::testing::Test
{
    VoIPStreamRegistrationFixture() { directory->Add(speaker); }

    // The registrations sent so far, answered in order with `answers`
    // (result, error): result 0 delivers an answer with the error code.
    void Answer(const std::vector<std::pair<int, std::uint32_t>>& answers)
    {
        std::vector<kltest::FakeIpcEndpoint::Sent> registrations;
        for (auto& sent : endpoint->TakeSent())
        {
            if (sent.command.GetCommandType() == 1 && sent.withCallback)
            {
                registrations.push_back(sent);
            }
        }
        ASSERT_EQ(answers.size(), registrations.size());
        for (std::size_t i = 0; i < answers.size(); ++i)
        {
            if (answers[i].first != 0)
            {
                // Any result other than 0 plays a time-out, and the error code beside it is then
                // ignored.
                endpoint->TimeOut(registrations[i].id);
                continue;
            }
            BCommand answer(1, 6, nullptr);
            answer.AddParamUInt(BCommand::kParamRequestId, registrations[i].id);
            answer.AddParam(1, klhelper::SerializeParticipantIdentifier(kSpeakerId));
            // The id follows the position: 90 for the control stream, 91 for the data stream, even
            // if the other one timed out. A refusal carries an id as well, which the session must
            // not take over.
            answer.AddParamUInt(3, 90 + static_cast<std::uint32_t>(i));
            answer.AddParamUInt(4, answers[i].second);
            endpoint->Answer(answer);
        }
    }

    // Also empties the endpoint, so it reports the closings since the last time the sent commands
    // were taken.
    std::vector<std::uint32_t> ClosedStreams()
    {
        std::vector<std::uint32_t> closedStreams;
        for (const auto& sent : endpoint->TakeSent())
        {
            if (sent.command.GetCommandType() == 2 && sent.command.GetParamUChar(254).second == 6)
            {
                closedStreams.push_back(sent.command.GetParamUInt(3).second);
            }
        }
        return closedStreams;
    }

    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1);
    kltest::ScopedSessionEndpoint installed{endpoint};
    kltest::VoiceSessionEnd speaker{kSpeakerSession, kSpeakerId};
    std::shared_ptr<kltest::FakeVoiceSessionDirectory> directory =
        std::make_shared<kltest::FakeVoiceSessionDirectory>();
    kltest::ScopedVoiceSessionDirectory installedDirectory{directory};
    std::shared_ptr<VoIPChannelsOfSession> channels =
        VoIPChannelsOfSession::Create(kSpeakerSession);
    ChannelOwner owner{speaker.socket};
};

TEST_F(VoIPStreamRegistrationFixture, AFailedRegistrationNeverAnnouncesTheV3Channel)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, std::uint32_t>> answers;  // control, data
        std::uint32_t control, data;
        std::vector<std::uint32_t> closed;
        const char* logged;
    };
    // A stream that fails reads as 0 while the other keeps its id. Closing differs by failure: a
    // data stream that times out makes the session close control stream 90, while a refusal, or a
    // time-out of the control stream, closes nothing at this point.
    const Case cases[] = {
        {"both registered", {{0, 0}, {0, 0}}, 90, 91, {}, "V3 stream registration completed"},
        {"the control stream timed out",
         {{1, 0}, {0, 0}},
         0,
         91,
         {},
         "Unable to register controlstream, callback result 1"},
        {"the data stream refused",
         {{0, 0}, {0, 7}},
         90,
         0,
         {},
         "Stream registration failed with error 7"},
        {"the data stream timed out",
         {{0, 0}, {1, 0}},
         90,
         0,
         {90},
         "Unable to register datatream, callback result 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log;
        // A new session, owner and log for each case, so that no id, note or message of the case
        // before can satisfy a check.
        auto session = VoIPChannelsOfSession::Create(kSpeakerSession);
        ChannelOwner caseOwner{speaker.socket};
        caseOwner.Start(*session);
        Answer(c.answers);
        EXPECT_EQ(c.control, session->GetControlStreamId());
        EXPECT_EQ(c.data, session->GetDataStreamId());
        // Read before Stop, whose own closings would otherwise be counted as part of the failure
        // handling.
        EXPECT_EQ(c.closed, ClosedStreams());
        const auto notes = caseOwner.Take();
        // The note lists data before control, hence 91 before 90.
        const bool announced =
            std::find(notes.begin(), notes.end(), "created V3 91 90") != notes.end();
        EXPECT_EQ(c.control != 0 && c.data != 0, announced);
        EXPECT_TRUE(log.Contains(c.logged));
        // Stops the callbacks before caseOwner goes out of scope. The commands this sends are then
        // thrown away, so the next case starts with an empty endpoint.
        session->Stop();
        endpoint->TakeSent();
    }
}

TEST_F(VoIPStreamRegistrationFixture, AnAnswerForAnotherParticipantGivesNoStream)
{
    owner.Start(*channels);
    std::vector<kltest::FakeIpcEndpoint::Sent> registrations = endpoint->TakeSent();
    for (const auto& sent : registrations)
    {
        BCommand answer(1, 6, nullptr);
        answer.AddParamUInt(BCommand::kParamRequestId, sent.id);
        // The answer reports success and a stream id, and only the participant is wrong: it names
        // the listener, while the speaker's session asked. Both ids must therefore stay 0.
        answer.AddParam(1, klhelper::SerializeParticipantIdentifier(kListenerId));
        answer.AddParamUInt(3, 95);
        answer.AddParamUInt(4, 0);
        endpoint->Answer(answer);
    }
    EXPECT_EQ(0u, channels->GetControlStreamId());
    EXPECT_EQ(0u, channels->GetDataStreamId());
    channels->Stop();
    EXPECT_TRUE(ClosedStreams().empty());  // nothing registered, nothing to close
}

TEST_F(VoIPStreamRegistrationFixture, APartnerOfAnInactiveSessionWaitsForItsConnectionInfo)
{
    kltest::VoiceSessionEnd remote{kSpeakerSession + 10, kSpeakerId,
                                   klshared::kRemoteControlConnection};
    remote.Participants().SetAllCapabilitiesMode(true);  // the partner understands voice
    directory->Add(remote);
    auto session = VoIPChannelsOfSession::Create(remote.id);
    ChannelOwner remoteOwner{remote.socket};
    remoteOwner.Start(*session);
    remoteOwner.Take();

    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(remote.id));
    properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, kListenerId.ToInt64());
    const auto hub = klshared::CEventHub::GetInstance();
    hub->RaiseEvent(klshared::EVENT_MEETING_NEW_PARTICIPANT, properties);
    // The arrival is not lost: the session is inactive, so the partner is put on hold and V1 stays
    // unused until an info event finds the session active.
    EXPECT_FALSE(session->IsInUse(VoIP_Version_V1));
    remote.session->SetActive(true);
    hub->RaiseEvent(klshared::EVENT_SERVER_INFO_RECEIVED, properties);
    EXPECT_TRUE(session->IsInUse(VoIP_Version_V1));
    EXPECT_EQ((std::vector<std::string>{"usage V1 on", "subscriber V1"}), remoteOwner.Take());
    // Only once: the partner is no longer waiting.
    hub->RaiseEvent(klshared::EVENT_CLIENT_INFO_RECEIVED, properties);
    EXPECT_TRUE(remoteOwner.Take().empty());
    // remoteOwner is a local that the callbacks point to, so the session is stopped before it is
    // destroyed.
    session->Stop();
}

}  // namespace
}  // namespace klmultimedia
