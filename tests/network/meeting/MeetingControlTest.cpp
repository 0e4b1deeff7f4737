// The meeting control of a meeting this machine routes itself: what it
// answers to whom when participants join and leave, register, close and
// subscribe streams, how it forwards other meeting commands and data-stream
// packets, and the end of a meeting whose last organizer is gone.
#include <gtest/gtest.h>

#include <mutex>

#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "network/meeting/CMeetingControl.h"
#include "network/meeting/CPseudoRouter.h"
#include "network/meeting/MeetingCommands.h"
#include "participants/CParticipant.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "transport/router/meeting/CParticipantRouter.h"
#include "transport/router/meeting/CPriorizedCommandFactory.h"
#include "transport/router/meeting/DataStreamRouter.h"
#include "transport/sessions/IRemoteSender.h"

namespace klasiolib
{
namespace meetingcontroltest
{

namespace meetingcommand = klnetwork::meetingcommand;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

// One participant's session: every meeting command sent to it, parsed.
class RecordingSender : public IRemoteSender
{
public:
    // The number stands for the session. In `Meeting` it equals the participant's number, and
    // `TestMeetingControl` puts it into the connection text.
    explicit RecordingSender(std::uint64_t number) : m_number(number) {}
    // Records a copy of the packet and reports success to both handlers, as if the packet had been
    // sent and acknowledged.
    void SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t) override
    {
        {
            // The lock covers the recording alone. It is released before the completions are
            // posted, because a handler that reads this sender would need the same non-recursive
            // mutex.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_packets.push_back(command);
            m_ended.push_back(0);
        }
        PostCompletion(handler, {});
        PostCompletion(ackHandler, {});
    }
    // The batch is recorded packet by packet with empty handlers; the caller's own handlers are
    // then posted once for the whole batch.
    void SendSharedCmds(const std::vector<klasiolib::SharedCommand>& commands, Handler handler,
                        Handler ackHandler, std::uint32_t carrier) override
    {
        for (const auto& command : commands)
        {
            SendCmd(*command, {}, {}, carrier);
        }
        PostCompletion(handler, {});
        PostCompletion(ackHandler, {});
    }
    void PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                 std::uint32_t carrier) override
    {
        SendCmd(command, std::move(handler), std::move(ackHandler), carrier);
    }
    // The reason is just noted. Nothing is closed, so packets sent afterwards are still recorded,
    // and a second end would show up as a second entry.
    void EndSession(std::uint32_t reason) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        endReasons.push_back(reason);
    }
    std::uint64_t GetObjectNumber() const override { return m_number; }

    // The meeting commands received, oldest first.
    std::vector<BCommand> Commands()
    {
        // Parsed copies are returned, so a test can examine them without holding the lock while
        // other packets arrive.
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<BCommand> commands;
        for (const auto& packet : m_packets)
        {
            // Data-stream packets go through the same list and are left out here; `DataPackets`
            // counts them.
            if (packet.GetCommandType() == klhelper::CMD_MEETING_CONTROL)
            {
                BCommand command;
                command.Parse(packet.GetData(), static_cast<std::int32_t>(packet.GetLength()));
                commands.push_back(command);
            }
        }
        return commands;
    }
    // Takes no lock of its own: `Commands` locks the mutex, and locking it twice in one thread
    // would deadlock.
    std::vector<BCommand> OfType(std::uint8_t type)
    {
        std::vector<BCommand> matching;
        for (const auto& command : Commands())
        {
            if (command.GetCommandType() == type)
            {
                matching.push_back(command);
            }
        }
        return matching;
    }
    std::size_t DataPackets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t count = 0;
        for (const auto& packet : m_packets)
        {
            count += packet.GetCommandType() == klhelper::CMD_DATA_STREAM ? 1 : 0;
        }
        return count;
    }
    // Forgets the packets but keeps the end reasons, so `EndReasons` covers the sender's whole
    // life even when a test clears in between.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_packets.clear();
    }
    std::vector<std::uint32_t> EndReasons()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return endReasons;
    }

private:
    const std::uint64_t m_number;
    // Guards the packets and the end reasons, since the control may send from a thread other than
    // the test's; the tests poll for such deliveries.
    std::mutex m_mutex;
    std::vector<klhelper::CCommand> m_packets;
    std::vector<int> m_ended;
    std::vector<std::uint32_t> endReasons;
};

// Inherits the constructors and supplies the connection text alone; everything the tests observe
// comes from `CMeetingControl`.
class TestMeetingControl : public CMeetingControl
{
public:
    using CMeetingControl::CMeetingControl;
    std::wstring GetConnectionInfo(const std::shared_ptr<IRemoteSender>& sender) override
    {
        // A missing sender gives an empty text; the sender of participant 2 gives "session 2".
        return sender ? L"session " + std::to_wstring(sender->GetObjectNumber()) : L"";
    }
};

// Set through a join or a role change, this value makes `IsOrganizer` true, as the promotion cases
// below check.
constexpr std::uint32_t kOrganizer = 4;

// All participants share the high word 100, and `n` is the low word. `Id(0)` would be an
// identifier with a zero low word, which the control refuses as a stream's target.
ParticipantIdentifier Id(std::uint32_t n)
{
    return ParticipantIdentifier(100, n);
}

void AddId(BCommand& command, std::uint8_t number, const ParticipantIdentifier& id)
{
    command.AddParam(number, klhelper::SerializeParticipantIdentifier(id));
}

// Flags travel as a single byte, 0 or 1, which `GetParamBool` reads back.
void AddFlag(BCommand& command, std::uint8_t number, bool value)
{
    const std::uint8_t byte = value ? 1 : 0;
    command.AddParam(number, &byte, 1);
}

klhelper::CCommand Packet(const BCommand& command)
{
    const auto bytes = command.Serialize();
    return klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, bytes.Data(), bytes.Length());
}

// The inverse of `AddId`, for looking at who a recorded command names.
ParticipantIdentifier ParamId(const BCommand& command, std::uint8_t number)
{
    return klhelper::DeserializeParticipantIdentifier(command.GetParam(number));
}

// A meeting control with one recording sender per participant number and with the clock and the
// timer in the test's hands. Commands are carried out inside `Send`, except where the mode holds
// them back, so most effects can be checked right after it.
struct Meeting
{
    explicit Meeting(MeetingControlMode mode = ModeActive)
        : control(std::make_shared<TestMeetingControl>(
              mode, 7, std::make_shared<CDirectStreamWriterFactory>(),
              std::make_shared<CDirectStreamReaderFactory>(),
              std::make_shared<CParticipantRouterFactory>(),
              std::make_shared<CPriorizedCommandFactory>(), 1))
    {
        // Both functions capture this object, so a `Meeting` must stay where it was created and
        // must not be copied. The clock stands at `seconds` until a test changes it.
        control->SetClock([this] { return seconds; },
                          [this](std::chrono::milliseconds delay, std::function<void()> function)
                          {
                              // Nothing waits in real time: delay and function are stored, and the
                              // test calls `timerFunction` itself when the time is to be up.
                              timerDelay = delay;
                              auto handle = std::make_shared<int>(0);
                              // The fixture keeps a weak reference and the control gets the owning
                              // one. When the control drops its handle the timer counts as
                              // cancelled, and `timer.expired()` turns true.
                              timer = handle;
                              timerFunction = std::move(function);
                              return std::shared_ptr<void>(handle);
                          });
    }

    std::shared_ptr<RecordingSender> Sender(std::uint32_t n)
    {
        // Looking up a new number inserts an empty pointer, which is then filled through the
        // reference. Later calls return the same sender, as they must, because the control tells
        // sessions apart by it.
        auto& sender = senders[n];
        if (!sender)
        {
            sender = std::make_shared<RecordingSender>(n);
        }
        return sender;
    }
    // `from` picks the session the command arrives through and need not match the participant
    // named in the command. `replay` tells the control that the command is one held or run
    // earlier.
    void Send(std::uint32_t from, const BCommand& command, bool replay = false)
    {
        control->CmdMeetingControl(Packet(command), Sender(from), nullptr, replay, {}, {});
    }
    // Participant `n` joins through its own session under the name "P" and its number, such as
    // "P3". Without roles given it joins with 0 and is no organizer.
    void Join(std::uint32_t n, std::uint32_t roles = 0)
    {
        BCommand add(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
        AddId(add, meetingcommand::kParamSource, Id(n));
        add.AddParamUInt(klhelper::CParticipant::kRecordRoles, roles);
        add.AddParam(klhelper::CParticipant::kRecordName, std::wstring(L"P") + std::to_wstring(n));
        Send(n, add);
    }
    // Builds the command without sending it, so a test can add parameters or choose the session.
    // The command ID is 900 plus the source, thus 901 for participant 1, which lets an answer be
    // matched to its request.
    BCommand Register(std::uint32_t source, bool isPrivate = false,
                      ParticipantIdentifier target = {}, bool autoSubscribe = false)
    {
        BCommand reg(meetingcommand::kRegisterStream, meetingcommand::kClass, nullptr);
        AddId(reg, meetingcommand::kParamSource,
              source == 0 ? ParticipantIdentifier() : Id(source));
        reg.AddParamUInt(BCommand::kParamCommandId, 900 + source);
        reg.AddParamUInt(meetingcommand::registerstream::kParamStreamType, 2);
        AddFlag(reg, meetingcommand::registerstream::kParamProperty102, autoSubscribe);
        AddFlag(reg, meetingcommand::registerstream::kParamPrivate, isPrivate);
        // Just a private stream carries a target; a public one is announced to all, so `target` is
        // ignored for it.
        if (isPrivate)
        {
            AddId(reg, meetingcommand::kParamTarget, target);
        }
        return reg;
    }
    // With `subscriber` 0 the requester speaks for itself and no target is written. Subscribe(3,
    // 1, true, 2) lets participant 3 ask for a subscription of participant 2 to stream 1.
    void Subscribe(std::uint32_t requester, std::uint32_t stream, bool on,
                   std::uint32_t subscriber = 0)
    {
        BCommand sub(meetingcommand::kSubscribeStream, meetingcommand::kClass, nullptr);
        AddId(sub, meetingcommand::kParamSource, Id(requester));
        if (subscriber != 0)
        {
            AddId(sub, meetingcommand::kParamTarget, Id(subscriber));
        }
        sub.AddParamUInt(meetingcommand::kParamStreamId, stream);
        AddFlag(sub, meetingcommand::subscribestream::kParamSubscribe, on);
        Send(requester, sub);
    }
    // Used after the setup, so that later checks see just the commands of the step under test. End
    // reasons stay.
    void ClearAll()
    {
        for (auto& entry : senders)
        {
            entry.second->Clear();
        }
    }

    std::uint64_t seconds = 1000;
    std::chrono::milliseconds timerDelay{0};
    std::weak_ptr<int> timer;
    // Remains set after the control has cancelled the timer, so a test must look at `timer` before
    // calling it.
    std::function<void()> timerFunction;
    std::map<std::uint32_t, std::shared_ptr<RecordingSender>> senders;
    // Declared last and therefore released first, while the clock value and timer fields its
    // functions point to still exist.
    std::shared_ptr<TestMeetingControl> control;
};

TEST(MeetingControlTest, RegistrationsGetConsecutiveIdsAndRefusalsGoToTheSourceOnly)
{
    Meeting meeting;
    meeting.Join(1);
    meeting.Join(2);
    meeting.ClearAll();

    // The first registration of a meeting gets ID 1 and result 0.
    meeting.Send(1, meeting.Register(1));
    auto answers = meeting.Sender(1)->OfType(meetingcommand::kRegisterStream);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamStreamId).second, 1u);
    EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamResult).second, 0u);
    // The request's ID moved to where the requester looks for its answer.
    EXPECT_EQ(answers[0].GetParamUInt(BCommand::kParamRequestId).second, 901u);
    EXPECT_FALSE(answers[0].HasParam(BCommand::kParamCommandId));
    // The control marks its own answers with this flag. Another control that receives such a
    // marked command without knowing its sender drops it.
    EXPECT_EQ(answers[0].GetParamBool(meetingcommand::kParamFromControl).second, true);
    // The other participant learns of the public stream.
    ASSERT_EQ(meeting.Sender(2)->OfType(meetingcommand::kRegisterStream).size(), 1u);

    struct Case
    {
        const char* name;
        ParticipantIdentifier target;
        std::uint32_t result;
        std::uint32_t id;
    };
    // The rows run in one meeting and continue its numbering after stream 1, so the expected IDs 2
    // to 5 depend on the order of the rows.
    const Case cases[] = {
        {"target with a zero low word", ParticipantIdentifier(100, 0), 9, 2},
        {"the source itself", Id(1), 9, 3},
        {"not in the meeting", Id(77), 9, 4},
        {"the other participant", Id(2), 0, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        meeting.ClearAll();
        meeting.Send(1, meeting.Register(1, true, c.target));
        answers = meeting.Sender(1)->OfType(meetingcommand::kRegisterStream);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamResult).second, c.result);
        // A refused registration uses its ID up all the same.
        EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamStreamId).second, c.id);
        // Participant 2 is told of the accepted stream alone, in the last row; the three refusals
        // stay between the control and participant 1.
        EXPECT_EQ(meeting.Sender(2)->OfType(meetingcommand::kRegisterStream).size(),
                  c.result == 0 ? 1u : 0u);
        // The IDs 2, 3 and 4 are used up without a stream behind them; 5 exists.
        EXPECT_EQ(meeting.control->HasStream(c.id), c.result == 0);
    }

    // An unknown source is answered through the sender it came from.
    meeting.ClearAll();
    // Participant 9 has no entry in the meeting, and its sender is created by this very call, so
    // the answer can only travel back through the session the command came with.
    meeting.Send(9, meeting.Register(9));
    answers = meeting.Sender(9)->OfType(meetingcommand::kRegisterStream);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamResult).second, 4u);
}

TEST(MeetingControlTest, AJoiningParticipantLearnsThePresentOnesItselfAndThePublicStreams)
{
    for (const bool withPrivate : {false, true})
    {
        SCOPED_TRACE(withPrivate ? "one stream private" : "all public");
        Meeting meeting;
        meeting.Join(1);
        meeting.Join(2);
        // Participant 1 registers stream 1, participant 2 registers stream 2, and participant 1
        // then registers stream 3, which in one of the two runs is private to participant 2.
        meeting.Send(1, meeting.Register(1));
        meeting.Send(2, meeting.Register(2));
        meeting.Send(1, withPrivate ? meeting.Register(1, true, Id(2)) : meeting.Register(1));
        meeting.Join(3);

        // The order matters as well as the content: participants have to be known before the
        // streams that name them as their source.
        std::vector<std::uint8_t> types;
        for (const auto& command : meeting.Sender(3)->Commands())
        {
            types.push_back(command.GetCommandType());
        }
        // Type 4 adds a participant and type 1 registers a stream. Three participants are followed
        // by three public streams, or by two when the third is private, since participant 3 is not
        // its target.
        const std::vector<std::uint8_t> expected =
            withPrivate ? std::vector<std::uint8_t>{4, 4, 4, 1, 1}
                        : std::vector<std::uint8_t>{4, 4, 4, 1, 1, 1};
        EXPECT_EQ(types, expected);
        const auto adds = meeting.Sender(3)->OfType(meetingcommand::kAddParticipant);
        // Those already present come in the order they joined, and the joiner itself comes last.
        EXPECT_EQ(ParamId(adds[0], 1), Id(1));
        EXPECT_EQ(ParamId(adds[1], 1), Id(2));
        EXPECT_EQ(ParamId(adds[2], 1), Id(3));
        EXPECT_EQ(meeting.control->GetMaxParticipantCount(), 3u);

        // A second add of a present identifier is refused with result 8.
        meeting.ClearAll();
        // The refusal goes to the repeating session alone; participant 1 must not hear of a join
        // that did not happen.
        meeting.Join(3);
        const auto refused = meeting.Sender(3)->OfType(meetingcommand::kAddParticipant);
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_EQ(refused[0].GetParamUInt(meetingcommand::kParamResult).second, 8u);
        EXPECT_TRUE(meeting.Sender(1)->Commands().empty());
    }
}

TEST(MeetingControlTest, SubscriptionAnswersGoToTheirParties)
{
    Meeting meeting;
    meeting.Join(1);
    meeting.Join(2);
    meeting.Join(3);
    meeting.Send(1, meeting.Register(1));
    meeting.ClearAll();
    // Opened for the last step, where a log entry is the sole trace of what happened.
    kltest::LogFileCapture log(klhelper::LogLevelWarning);

    struct Case
    {
        const char* name;
        std::uint32_t requester;
        bool on;
        std::uint32_t subscriber;
        std::uint32_t result;
        // Who gets the answer: source 1, subscriber 2, requester 3.
        std::vector<std::uint32_t> answered;
    };
    // The rows build on each other. The first subscribes participant 2, so the next two find it
    // subscribed and get 7; the fourth ends the subscription. Successes reach the source and the
    // subscriber, refusals just the requester: in the third row participant 3 hears the 7 and
    // participant 2 nothing.
    const Case cases[] = {
        {"subscribe", 2, true, 0, 0, {1, 2}},
        {"subscribe twice", 2, true, 0, 7, {2}},
        {"subscribed for another", 3, true, 2, 7, {3}},
        {"unsubscribe", 2, false, 0, 0, {1, 2}},
        {"unsubscribe a participant who never subscribed", 3, false, 0, 11, {3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        meeting.ClearAll();
        meeting.Subscribe(c.requester, 1, c.on, c.subscriber);
        std::vector<std::uint32_t> answered;
        // All three senders are checked, so an answer sent to a wrong participant fails the row as
        // surely as a missing one.
        for (std::uint32_t n = 1; n <= 3; ++n)
        {
            const auto answers = meeting.Sender(n)->OfType(meetingcommand::kSubscribeStream);
            if (!answers.empty())
            {
                answered.push_back(n);
                EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamResult).second, c.result);
                EXPECT_EQ(answers[0]
                              .GetParamBool(meetingcommand::subscribestream::kParamSubscribe)
                              .second,
                          c.on);
            }
        }
        EXPECT_EQ(answered, c.answered);
    }

    // Subscribing one's own stream is only logged.
    meeting.ClearAll();
    meeting.Subscribe(1, 1, true);
    EXPECT_TRUE(meeting.Sender(1)->Commands().empty());
    EXPECT_EQ(log.CountContaining("tried to subscribed his own stream 1"), 1u);
}

// While achieving, the commands replay a meeting run elsewhere and any
// participant may close any stream: the stream then leaves its source's list
// too, and the source that leaves afterwards closes nothing more.
TEST(MeetingControlTest, AStreamClosedByAnotherParticipantLeavesItsSourcesList)
{
    Meeting meeting;
    meeting.Join(1);
    meeting.Join(2);
    meeting.Send(2, meeting.Register(2));
    // Participant 1 becomes a subscriber, so the close has to clean up three places: the control,
    // the source's list and the subscriber's list.
    meeting.Subscribe(1, 1, true);
    ASSERT_EQ(meeting.control->FindParticipant(Id(2))->GetSourceStreams().size(), 1u);
    // Held as a packet on its way holds it, so that the source's list still
    // sees it unless the close took it out.
    const std::shared_ptr<DataStreamRouter> held = meeting.control->FindStream(1);
    ASSERT_TRUE(held);

    // An active control would drop a close that does not come from the stream's source, so the
    // mode is switched for this one command. The replay flag is needed too, because an unmarked
    // command would be queued instead of carried out.
    meeting.control->SetMode(ModeAchieving);
    BCommand close(meetingcommand::kCloseStream, meetingcommand::kClass, nullptr);
    AddId(close, meetingcommand::kParamSource, Id(1));
    close.AddParamUInt(meetingcommand::kParamStreamId, 1);
    meeting.Send(1, close, true);
    // Active again, so that the leave below is carried out and not held.
    meeting.control->SetMode(ModeActive);
    // The stream is gone from all three places although `held` still keeps the router object
    // itself alive.
    EXPECT_FALSE(meeting.control->HasStream(1));
    EXPECT_TRUE(meeting.control->FindParticipant(Id(2))->GetSourceStreams().empty());
    EXPECT_TRUE(meeting.control->FindParticipant(Id(1))->GetSubscribedStreams().empty());

    meeting.ClearAll();
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    BCommand leave(meetingcommand::kRemoveParticipant, meetingcommand::kClass, nullptr);
    AddId(leave, meetingcommand::kParamSource, Id(2));
    meeting.Send(2, leave);
    EXPECT_FALSE(meeting.control->HasParticipant(Id(2)));
    // Participant 1 was rid of the stream before; a stale entry in the leaver's list would close
    // it a second time here or log that it is not available.
    EXPECT_TRUE(meeting.Sender(1)->OfType(meetingcommand::kCloseStream).empty());
    EXPECT_EQ(log.CountContaining("not available"), 0u) << log.Text();
}

// A participant acts only through its own session: a command naming another
// participant in parameter 1, a close of another's stream and a packet of a
// stream that is not the sender's own are dropped, while the same commands
// through the right session, a stranger's and a replayed one go on.
// Removing others and changing roles stay open to every participant.
TEST(MeetingControlTest, ForgedSourcesClosesAndPacketsAreRefused)
{
    constexpr std::uint32_t kStream = 1;
    // The command proposes ID 30. An active control ignores that and assigns the next free one, 2,
    // while a replay takes 30 over, and `newStream` accepts either.
    const auto registration = [](std::uint32_t source)
    {
        BCommand reg(meetingcommand::kRegisterStream, meetingcommand::kClass, nullptr);
        AddId(reg, meetingcommand::kParamSource, Id(source));
        reg.AddParamUInt(meetingcommand::registerstream::kParamStreamType, 2);
        reg.AddParamUInt(meetingcommand::kParamStreamId, 30);
        return Packet(reg);
    };
    // `closer` is the participant named in the command; the session it goes through comes from the
    // case. The stream is always participant 2's.
    const auto close = [](std::uint32_t closer)
    {
        BCommand command(meetingcommand::kCloseStream, meetingcommand::kClass, nullptr);
        AddId(command, meetingcommand::kParamSource, Id(closer));
        command.AddParamUInt(meetingcommand::kParamStreamId, kStream);
        return Packet(command);
    };
    // The flag is false, so this asks to end the subscription of `requester`, which the automatic
    // subscription in the setup has created.
    const auto subscribe = [](std::uint32_t requester)
    {
        BCommand command(meetingcommand::kSubscribeStream, meetingcommand::kClass, nullptr);
        AddId(command, meetingcommand::kParamSource, Id(requester));
        command.AddParamUInt(meetingcommand::kParamStreamId, kStream);
        AddFlag(command, meetingcommand::subscribestream::kParamSubscribe, false);
        return Packet(command);
    };
    // Leaving is a removal without a separate participant parameter, so the second identifier is
    // written only when somebody else is to be removed.
    const auto remove = [](std::uint32_t requester, std::uint32_t removed)
    {
        BCommand command(meetingcommand::kRemoveParticipant, meetingcommand::kClass, nullptr);
        AddId(command, meetingcommand::kParamSource, Id(requester));
        if (removed != requester)
        {
            AddId(command, meetingcommand::removeparticipant::kParamParticipant, Id(removed));
        }
        return Packet(command);
    };
    // Participant 2 is the one promoted in every case. A `requester` of 0 leaves out parameter 1,
    // so the command names no source that could contradict the session.
    const auto promote = [](std::uint32_t requester)
    {
        BCommand command(meetingcommand::kChangeRole, meetingcommand::kClass, nullptr);
        if (requester != 0)
        {
            AddId(command, meetingcommand::kParamSource, Id(requester));
        }
        AddId(command, meetingcommand::changerole::kParamParticipant, Id(2));
        command.AddParamUInt(meetingcommand::changerole::kParamRoles, kOrganizer);
        return Packet(command);
    };
    // The shortest packet that is well formed: the first two bytes give a header length of 12,
    // byte 8 holds the stream ID, and the thirteenth byte is the content.
    const auto dataPacket = []
    {
        std::vector<std::uint8_t> bytes(13, 0);
        bytes[0] = 12;
        bytes[8] = static_cast<std::uint8_t>(kStream);
        return klhelper::CCommand(klhelper::CMD_DATA_STREAM, bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size()));
    };
    // What each command does when it is carried out.
    using Effect = std::function<bool(Meeting&)>;
    const Effect newStream = [](Meeting& m)
    { return m.control->HasStream(2) || m.control->HasStream(30); };
    const Effect streamClosed = [](Meeting& m) { return !m.control->HasStream(kStream); };
    // Meaningful because participant 3 holds just this one subscription beforehand.
    const Effect unsubscribed = [](Meeting& m)
    { return m.control->FindParticipant(Id(3))->GetSubscribedStreams().empty(); };
    const Effect secondGone = [](Meeting& m) { return !m.control->HasParticipant(Id(2)); };
    const Effect promoted = [](Meeting& m)
    { return m.control->FindParticipant(Id(2))->IsOrganizer(); };
    // Counted as the stream's router takes the packet, before it fans out.
    const Effect routed = [](Meeting& m)
    { return m.control->FindStream(kStream)->GetCounters().routedPackets == 1; };

    // `through` is the session used, while the packet carries the participant it claims; most
    // refused rows are those where the two differ.
    struct Case
    {
        const char* name;
        MeetingControlMode mode;
        std::uint32_t through;
        klhelper::CCommand packet;
        Effect effect;
        bool accepted;
    };
    // Close commands can fail on two grounds: participant 1 naming itself is not the source of the
    // stream, and naming participant 2 does not match its session. Being handed over does not
    // relax the check, whereas replays while achieving pass, since they did not come from the
    // session that now delivers them.
    const Case cases[] = {
        {"register as oneself", ModeActive, 1, registration(1), newStream, true},
        {"register as another", ModeActive, 1, registration(2), newStream, false},
        {"register as another once handed over", ModeHandedOver, 1, registration(2), newStream,
         false},
        {"register as another while achieving", ModeAchieving, 1, registration(2), newStream, true},
        {"close one's own stream", ModeActive, 2, close(2), streamClosed, true},
        {"close another's stream as oneself", ModeActive, 1, close(1), streamClosed, false},
        {"close another's stream as its source", ModeActive, 1, close(2), streamClosed, false},
        {"unsubscribe oneself", ModeActive, 3, subscribe(3), unsubscribed, true},
        {"unsubscribe another", ModeActive, 1, subscribe(3), unsubscribed, false},
        {"leave as oneself", ModeActive, 2, remove(2, 2), secondGone, true},
        {"leave as another", ModeActive, 1, remove(2, 2), secondGone, false},
        {"remove another as oneself", ModeActive, 1, remove(1, 2), secondGone, true},
        {"promote as oneself", ModeActive, 1, promote(1), promoted, true},
        {"promote without a requester", ModeActive, 1, promote(0), promoted, true},
        {"promote as another", ModeActive, 1, promote(3), promoted, false},
        {"a packet from the stream's source", ModeActive, 2, dataPacket(), routed, true},
        {"a packet from a subscriber", ModeActive, 1, dataPacket(), routed, false},
        {"a packet from a stranger", ModeActive, 9, dataPacket(), routed, false},
        {"a packet from a subscriber while achieving", ModeAchieving, 1, dataPacket(), routed,
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Meeting meeting;
        meeting.Join(1);
        meeting.Join(2);
        meeting.Join(3);
        // Participant 2's stream, which 1 and 3 take at once.
        meeting.Send(2, meeting.Register(2, false, {}, true));
        // The packets and closes are built for `kStream`, so the first registration must really
        // have received ID 1.
        ASSERT_TRUE(meeting.control->HasStream(kStream));
        // Set after the setup, because joins and the registration would be held back in
        // ModeAchieving.
        meeting.control->SetMode(c.mode);
        meeting.ClearAll();
        kltest::LogFileCapture log(klhelper::LogLevelError);

        std::mutex mutex;
        std::vector<int> errors;
        // Passed as both handlers, so each command must yield two entries, possibly from another
        // thread, hence the mutex.
        const auto note = [&](const boost::system::error_code& error)
        {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(error.value());
        };
        // Achieving, the commands come back as replays of the held ones.
        const bool replay = c.mode == ModeAchieving;
        // Data packets enter the control through a separate method; both have to check the
        // session.
        if (c.packet.GetCommandType() == klhelper::CMD_DATA_STREAM)
        {
            meeting.control->CmdDataStream(c.packet, meeting.Sender(c.through), replay, note, note);
        }
        else
        {
            meeting.control->CmdMeetingControl(c.packet, meeting.Sender(c.through), nullptr, replay,
                                               note, note);
        }
        // The handlers may run after the call has returned. Once both entries are there nothing
        // writes to `errors` any more, so the check below can read it without the lock.
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(mutex);
                return errors.size() == 2;
            }));
        const bool refused = !c.accepted;
        // Refused commands report error 14 to both handlers, so the sending side is told even
        // though no participant is.
        EXPECT_EQ(errors, (std::vector<int>{refused ? 14 : 0, refused ? 14 : 0}));
        EXPECT_EQ(c.effect(meeting), c.accepted);
        // Commands and data packets are refused with different wording, so both are counted and
        // their sum has to be exactly one.
        EXPECT_EQ(log.CountContaining("dropped") + log.CountContaining("not from its source's"),
                  refused ? 1u : 0u)
            << log.Text();
        if (refused)
        {
            // Nobody hears of a refused command.
            for (std::uint32_t n = 1; n <= 3; ++n)
            {
                EXPECT_TRUE(meeting.Sender(n)->Commands().empty()) << n;
            }
        }
    }
}

TEST(MeetingControlTest, DispatchOfMarkedMalformedAndForwardedCommands)
{
    Meeting meeting;
    meeting.Join(1);
    meeting.Join(2);
    meeting.Join(3);
    meeting.ClearAll();
    kltest::LogFileCapture log(klhelper::LogLevelVerbose);

    // One byte more than the command: dropped, handlers never called.
    BCommand add(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
    AddId(add, meetingcommand::kParamSource, Id(4));
    auto bytes = add.Serialize();
    // A well-formed command followed by one zero byte: parsing succeeds but uses one byte less
    // than the packet holds, and that difference is what gets it dropped.
    std::vector<std::uint8_t> longer(bytes.Data(), bytes.Data() + bytes.Length());
    longer.push_back(0);
    // Stays false if the handler is not called; it is read at the end of the test, after all other
    // commands have been handled.
    bool called = false;
    meeting.control->CmdMeetingControl(
        klhelper::CCommand(klhelper::CMD_MEETING_CONTROL, longer.data(),
                           static_cast<std::uint32_t>(longer.size())),
        meeting.Sender(4), nullptr, false, [&](const boost::system::error_code&) { called = true; },
        {});
    EXPECT_FALSE(meeting.control->HasParticipant(Id(4)));
    // The message states both lengths, here differing by one.
    EXPECT_EQ(log.CountContaining("deserialize CCommand: len=" + std::to_string(longer.size()) +
                                  " deserialized=" + std::to_string(bytes.Length())),
              1u);

    // Marked by another meeting control, without a forwarder: dropped.
    BCommand marked(meetingcommand::kSubscribeStream, meetingcommand::kClass, nullptr);
    AddId(marked, meetingcommand::kParamSource, Id(2));
    marked.AddParamUInt(meetingcommand::kParamStreamId, 1);
    AddFlag(marked, meetingcommand::kParamFromControl, true);
    meeting.Send(2, marked);
    // CC and CT are the class and type of the dropped command: 6 for meeting commands, 3 for a
    // subscription.
    EXPECT_EQ(log.CountContaining("from other MeetingControl for unknown partner: CC=6 CT=3"), 1u);

    struct Case
    {
        const char* name;
        ParticipantIdentifier target;
        std::vector<std::uint32_t> reached;
        bool withResult;
    };
    // The identifier made from -1 addresses everybody, and the sender is left out, so 2 and 3 are
    // reached. An empty identifier reaches nobody, and a single one just its participant. A result
    // parameter is added only when the command goes to everyone.
    const Case cases[] = {
        {"everyone", ParticipantIdentifier(-1), {2, 3}, true},
        {"nobody", ParticipantIdentifier(), {}, false},
        {"one participant", Id(2), {2}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        meeting.ClearAll();
        // The control has no handling of its own for this type and passes it on according to its
        // target.
        BCommand other(meetingcommand::kLimitedStreams, meetingcommand::kClass, nullptr);
        AddId(other, meetingcommand::kParamSource, Id(1));
        AddId(other, meetingcommand::kParamTarget, c.target);
        meeting.Send(1, other);
        std::vector<std::uint32_t> reached;
        for (std::uint32_t n = 1; n <= 3; ++n)
        {
            const auto got = meeting.Sender(n)->OfType(meetingcommand::kLimitedStreams);
            if (!got.empty())
            {
                reached.push_back(n);
                EXPECT_EQ(got[0].HasParam(meetingcommand::kParamResult), c.withResult);
            }
        }
        EXPECT_EQ(reached, c.reached);
    }
    // The capture spans all rows, so a single entry means that the row with the empty target alone
    // was judged invalid.
    EXPECT_EQ(log.CountContaining("::Received_UnknownMeetingCommand(): target invalid"), 1u);
    EXPECT_FALSE(called);
}

TEST(MeetingControlTest, WhileAchievingCommandsAreHeldUnlessMarkedOrReplayed)
{
    Meeting meeting(ModeAchieving);
    BCommand reg = meeting.Register(1);
    reg.AddParamUInt(meetingcommand::kParamStreamId, 40);
    // Neither marked nor replayed, so the control keeps it for later. Nobody has joined yet, and
    // nothing is carried out.
    meeting.Send(1, reg);
    EXPECT_EQ(meeting.control->GetQueuedCount(), 1u);

    // A participant joins through the state transfer; the registration is
    // replayed: it takes its ID from the command and nobody is answered.
    meeting.control->SetMode(ModeActive);
    meeting.Join(1);
    meeting.control->SetMode(ModeAchieving);
    meeting.ClearAll();
    // The first way to get past the queue: the caller says that the command is a replay. Its ID 40
    // is taken over.
    meeting.Send(1, reg, true);
    EXPECT_TRUE(meeting.control->HasStream(40));
    // The second way: the command itself carries the replay mark. Its ID 12 is below the 40
    // already taken, which sets up the check of the numbering at the end.
    BCommand lower = meeting.Register(1);
    lower.AddParamUInt(meetingcommand::kParamStreamId, 12);
    AddFlag(lower, meetingcommand::kParamReplayed, true);
    meeting.Send(1, lower);
    EXPECT_TRUE(meeting.control->HasStream(12));
    // Still the one command held at the start; neither replay was queued, and replaying did not
    // empty the queue.
    EXPECT_EQ(meeting.control->GetQueuedCount(), 1u);
    EXPECT_TRUE(meeting.Sender(1)->Commands().empty());

    // Once active again, new IDs continue above the highest taken.
    meeting.control->SetMode(ModeActive);
    // The next ID follows the highest one taken, 40, and not the latest, 12: the answer is 41.
    // Counting on from 12 would in time hand out 40 a second time.
    meeting.Send(1, meeting.Register(1));
    const auto answers = meeting.Sender(1)->OfType(meetingcommand::kRegisterStream);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].GetParamUInt(meetingcommand::kParamStreamId).second, 41u);
}

TEST(MeetingControlTest, TheStateTransferMarkAndTheStatisticsRecord)
{
    // The replay parameter is present in both runs, once false and once true, so its value and not
    // its presence decides.
    for (const bool transfer : {false, true})
    {
        BCommand command(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
        AddFlag(command, meetingcommand::kParamReplayed, transfer);
        const auto packet = MakeMeetingControlCommand(command);
        BCommand parsed;
        parsed.Parse(packet.GetData(), static_cast<std::int32_t>(packet.GetLength()));
        // A state transfer must go out without the control's mark, and any other command must
        // carry it.
        EXPECT_EQ(parsed.HasParam(meetingcommand::kParamFromControl), !transfer);
    }

    // The connection text alternates 'a' and the euro sign (U+20AC): a
    // longer text keeps its first 127 units, and no length wraps round.
    struct Case
    {
        // Counted in 16-bit units, while `length` is in bytes: 10 units give 20 and 127 give 254.
        // 130 units would need 260, which does not fit into the one length byte and would wrap to
        // 4.
        std::size_t units;
        std::uint8_t length;
    };
    for (const Case c : {Case{10, 20}, Case{127, 254}, Case{130, 254}})
    {
        SCOPED_TRACE(c.units);
        SParticipantStatistics record;
        // Every byte differs, so the expected 8, 7, 6, 5, 4, 3, 2, 1 shows both that the low word
        // comes first and that each word is written low byte first.
        record.participant = ParticipantIdentifier(0x01020304, 0x05060708);
        // The record has one byte for the roles, so 0x104 appears as 4.
        record.roles = 0x104;
        for (std::size_t i = 0; i < c.units; ++i)
        {
            // The euro sign has two different non-zero bytes, 0xAC and 0x20, so swapped bytes
            // would be noticed, as they would with the letter's 0 byte.
            record.connection.push_back(i % 2 == 0 ? L'a' : L'\u20AC');
        }
        record.joinSeconds = 0x0A0B0C0D;
        record.leaveSeconds = 9;
        record.removed = true;
        // Eight bytes of identifier, one of roles and one for the length of the text in bytes.
        std::vector<std::uint8_t> expected = {8, 7, 6, 5, 4, 3, 2, 1, 4, c.length};
        for (std::size_t i = 0; i < c.length / 2U; ++i)
        {
            const std::vector<std::uint8_t> unit = i % 2 == 0
                                                       ? std::vector<std::uint8_t>{'a', 0}
                                                       : std::vector<std::uint8_t>{0xAC, 0x20};
            expected.insert(expected.end(), unit.begin(), unit.end());
        }
        // The two times are four bytes each, low byte first, and the last byte says that the
        // participant was removed. For 10 units the whole record has 10 + 20 + 9 = 39 bytes.
        expected.insert(expected.end(), {0x0D, 0x0C, 0x0B, 0x0A, 9, 0, 0, 0, 1});
        const auto bytes = SerializeParticipantStatistics(record);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.Data(), bytes.Data() + bytes.Length()), expected);
    }
}

TEST(MeetingControlTest, DataStreamPacketsReachTheSubscribersAndMalformedOnesFail)
{
    Meeting meeting;
    meeting.Join(1);
    meeting.Join(2);
    // A public stream with automatic subscription: participant 2 receives its packets without
    // asking.
    meeting.Send(1, meeting.Register(1, false, {}, true));
    const auto packet = [](std::uint16_t headerLength, std::uint32_t streamID, std::size_t length)
    {
        // At least two bytes are allocated so that the header length can be written; `resize` then
        // cuts the packet to the wanted size. For length 1 just the low byte of the header length
        // is left.
        std::vector<std::uint8_t> bytes(std::max<std::size_t>(length, 2), 0);
        bytes[0] = static_cast<std::uint8_t>(headerLength);
        bytes[1] = static_cast<std::uint8_t>(headerLength >> 8);
        bytes.resize(length);
        // The stream ID is written only if the packet is long enough for a full header. Just its
        // low byte is set, which is enough for the small IDs used here.
        if (length >= 12)
        {
            bytes[8] = static_cast<std::uint8_t>(streamID);
        }
        return klhelper::CCommand(klhelper::CMD_DATA_STREAM, bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size()));
    };
    struct Case
    {
        const char* name;
        klhelper::CCommand command;
        int error;
    };
    // The rows approach the limits from below: a header of 11 is one byte too short, 12 bytes with
    // a header of 12 leave no content, and 13 bytes are the least that pass. Stream 5 was not
    // registered.
    const Case cases[] = {
        {"one byte", packet(12, 1, 1), 14},
        {"header too short", packet(11, 1, 20), 14},
        {"nothing behind the header", packet(12, 1, 12), 14},
        {"unknown stream", packet(12, 5, 13), 14},
        {"the registered stream", packet(12, 1, 13), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::vector<int> errors;
        const auto note = [&](const boost::system::error_code& error)
        {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(error.value());
        };
        // Sent through the session of the stream's source, so an error in these rows cannot come
        // from a wrong sender.
        meeting.control->CmdDataStream(c.command, meeting.Sender(1), false, note, note);
        ASSERT_TRUE(kltest::WaitUntil(
            [&]
            {
                std::lock_guard<std::mutex> lock(mutex);
                return errors.size() == 2;
            }));
        // Both handlers get the same value, 14 for a rejected packet and 0 for the routed one.
        EXPECT_EQ(errors, (std::vector<int>{c.error, c.error}));
    }
    // The auto-subscribed participant got the one good packet, the source
    // none.
    EXPECT_TRUE(kltest::WaitUntil([&] { return meeting.Sender(2)->DataPackets() == 1; }));
    EXPECT_EQ(meeting.Sender(1)->DataPackets(), 0u);
}

TEST(MeetingControlTest, TheEndOfAMeetingWhoseLastOrganizerLeft)
{
    {
        SCOPED_TRACE("the organizer leaves on its own");
        Meeting meeting;
        meeting.Join(1, kOrganizer);
        meeting.Join(2);
        meeting.Join(3);
        // A stream of a participant who stays, to see that the end of the meeting closes streams
        // as well.
        meeting.Send(2, meeting.Register(2));
        meeting.ClearAll();
        BCommand leave(meetingcommand::kRemoveParticipant, meetingcommand::kClass, nullptr);
        AddId(leave, meetingcommand::kParamSource, Id(1));
        // The last organizer leaves by its own command, and the meeting ends within this call,
        // without any wait.
        meeting.Send(1, leave);
        for (std::uint32_t n = 2; n <= 3; ++n)
        {
            const auto ends = meeting.Sender(n)->OfType(meetingcommand::kEndSession);
            ASSERT_EQ(ends.size(), 1u);
            EXPECT_EQ(ends[0].GetParamUInt(meetingcommand::endsession::kParamReason).second, 1u);
            // Two reasons belong together here: the notice says 1 and the session is ended with
            // 20. When the wait runs out instead, the pair is 2 and 21.
            EXPECT_EQ(meeting.Sender(n)->EndReasons(), std::vector<std::uint32_t>{20});
        }
        // The leaver heard of its own removal before it was erased.
        const auto own = meeting.Sender(1)->OfType(meetingcommand::kRemoveParticipant);
        // The size is asserted first, since the next lines read the first entry.
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(ParamId(own[0], 1), Id(1));
        EXPECT_EQ(own[0].GetParamUInt(meetingcommand::removeparticipant::kParamReason).second, 1u);
        EXPECT_EQ(meeting.Sender(1)->EndReasons(), std::vector<std::uint32_t>{1});
        // Participant 2's stream was closed with it.
        EXPECT_FALSE(meeting.control->HasStream(1));
        EXPECT_TRUE(meeting.control->GetParticipants().empty());
    }
    {
        SCOPED_TRACE("the organizer's partner drops out");
        Meeting meeting;
        meeting.Join(1, kOrganizer);
        meeting.Join(2);
        meeting.Join(3);
        // This command carries no parameters; the participant to remove follows from the session
        // it came through.
        meeting.Send(1, BCommand(meetingcommand::kRemovePartner, meetingcommand::kClass, nullptr));
        EXPECT_EQ(meeting.control->GetParticipants().size(), 2u);
        // The control does not end this session, unlike that of a participant who leaves by
        // command.
        EXPECT_TRUE(meeting.Sender(1)->EndReasons().empty());
        // The control holds a timer handle now, so the meeting lives on for ten minutes with the
        // two remaining participants.
        ASSERT_FALSE(meeting.timer.expired());
        EXPECT_EQ(meeting.timerDelay, std::chrono::minutes(10));

        // A new organizer in time cancels the end.
        BCommand role(meetingcommand::kChangeRole, meetingcommand::kClass, nullptr);
        AddId(role, meetingcommand::changerole::kParamParticipant, Id(2));
        role.AddParamUInt(meetingcommand::changerole::kParamRoles, kOrganizer);
        meeting.Send(2, role);
        // The handle was released, which is how the control cancels a timer.
        EXPECT_TRUE(meeting.timer.expired());

        // When that one drops out too, the wait ends the meeting.
        meeting.Send(2, BCommand(meetingcommand::kRemovePartner, meetingcommand::kClass, nullptr));
        ASSERT_FALSE(meeting.timer.expired());
        meeting.ClearAll();
        // Stands for the ten minutes having passed. Participant 3 is the one left to be told.
        meeting.timerFunction();
        const auto ends = meeting.Sender(3)->OfType(meetingcommand::kEndSession);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].GetParamUInt(meetingcommand::endsession::kParamReason).second, 2u);
        EXPECT_EQ(meeting.Sender(3)->EndReasons(), std::vector<std::uint32_t>{21});
        EXPECT_TRUE(meeting.control->GetParticipants().empty());
    }
    {
        SCOPED_TRACE("removed by another, with the end of the meeting");
        Meeting meeting;
        meeting.Join(1, kOrganizer);
        // With a second organizer present, removing one would not leave the meeting without any;
        // it ends because of the flag set below.
        meeting.Join(2, kOrganizer);
        meeting.Join(3);
        BCommand remove(meetingcommand::kRemoveParticipant, meetingcommand::kClass, nullptr);
        AddId(remove, meetingcommand::kParamSource, Id(1));
        AddId(remove, meetingcommand::removeparticipant::kParamParticipant, Id(2));
        AddFlag(remove, meetingcommand::removeparticipant::kParamEndMeeting, true);
        meeting.Send(1, remove);
        // The first reason is the one for being removed by somebody else, 23; the others are ended
        // with 20, as when the organizer leaves.
        EXPECT_EQ(meeting.Sender(2)->EndReasons().front(), 23u);
        // The end notice went out once, and everyone was removed once.
        EXPECT_EQ(meeting.Sender(3)->OfType(meetingcommand::kEndSession).size(), 1u);
        EXPECT_EQ(meeting.Sender(1)->EndReasons(), std::vector<std::uint32_t>{20});
        EXPECT_EQ(meeting.Sender(3)->EndReasons(), std::vector<std::uint32_t>{20});
    }
}

TEST(MeetingControlTest, ThePseudoRouterTellsTheNetworkOfANewLocalOrganizer)
{
    std::mutex mutex;
    std::vector<klhelper::CCommand> relayed;
    // The first callback discards what it is given; the second records each command meant for the
    // network.
    auto router = std::make_shared<klnetwork::CPseudoRouter>(
        5, [](const klhelper::CCommand&) {},
        [&](const klhelper::CCommand& command, klnetwork::CPseudoRouter::Completion,
            klnetwork::CPseudoRouter::Completion)
        {
            std::lock_guard<std::mutex> lock(mutex);
            relayed.push_back(command);
        });
    router->Start(7, 1);
    ASSERT_TRUE(router->IsActive());

    BCommand add(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
    AddId(add, meetingcommand::kParamSource, Id(1));
    // The local participant joins without roles. Whatever the join sends to the network is
    // cleared, so the next check sees the role change alone.
    router->SendFromLocal(Packet(add), {}, {});
    {
        std::lock_guard<std::mutex> lock(mutex);
        relayed.clear();
    }
    BCommand role(meetingcommand::kChangeRole, meetingcommand::kClass, nullptr);
    AddId(role, meetingcommand::changerole::kParamParticipant, Id(1));
    role.AddParamUInt(meetingcommand::changerole::kParamRoles, kOrganizer);
    router->SendFromLocal(Packet(role), {}, {});
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Becoming organizer causes one command to the network, of the authentication type and not
        // an ordinary meeting command.
        ASSERT_EQ(relayed.size(), 1u);
        EXPECT_EQ(relayed[0].GetCommandType(), klhelper::CMD_MEETING_AUTHENTICATION);
        BCommand told;
        told.Parse(relayed[0].GetData(), static_cast<std::int32_t>(relayed[0].GetLength()));
        EXPECT_EQ(told.GetCommandType(), 14);
        EXPECT_EQ(told.GetParamUChar(254).second, 8);
        EXPECT_TRUE(told.GetParamBool(100).second);
        EXPECT_TRUE(told.GetParamBool(101).second);
    }

    kltest::LogFileCapture log(klhelper::LogLevelError);
    // A packet type the router does not handle is logged as an error and goes no further.
    router->ReceiveFromRemote(klhelper::CCommand(62, nullptr, 0));
    EXPECT_EQ(log.CountContaining("CPseudoRouter::ExecuteCommand: unexpected command"), 1u);

    // The router's state follows the mode of its meeting control: once handed over, it no longer
    // counts as active.
    router->GetPseudoRoutingSession()->SetMode(ModeHandedOver);
    EXPECT_FALSE(router->IsActive());
}

// Before it starts, the router holds every command back: the partner may
// join before this side decides to run the meeting. This side's own
// commands go to the network at once as well; `Start` runs all of them
// through the meeting control in the order they came. A router that will
// not run the meeting hands the partner's held commands back for this
// side's client.
TEST(MeetingControlTest, ThePseudoRouterHoldsCommandsUntilItStarts)
{
    std::mutex mutex;
    std::vector<klhelper::CCommand> relayed;
    // Each scope gets a router of its own, but all of them record into the same `relayed`, so the
    // count is checked just in the first scope, where it starts at 0.
    const auto makeRouter = [&]
    {
        return std::make_shared<klnetwork::CPseudoRouter>(
            5, [](const klhelper::CCommand&) {},
            [&](const klhelper::CCommand& command, klnetwork::CPseudoRouter::Completion,
                klnetwork::CPseudoRouter::Completion)
            {
                std::lock_guard<std::mutex> lock(mutex);
                relayed.push_back(command);
            });
    };
    const auto relayedCount = [&]
    {
        std::lock_guard<std::mutex> lock(mutex);
        return relayed.size();
    };
    BCommand partner(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
    AddId(partner, meetingcommand::kParamSource, Id(2));
    BCommand own(meetingcommand::kAddParticipant, meetingcommand::kClass, nullptr);
    AddId(own, meetingcommand::kParamSource, Id(1));
    BCommand partnersStream(meetingcommand::kRegisterStream, meetingcommand::kClass, nullptr);
    AddId(partnersStream, meetingcommand::kParamSource, Id(2));
    partnersStream.AddParamUInt(meetingcommand::registerstream::kParamStreamType, 1);

    {
        SCOPED_TRACE("started");
        const auto router = makeRouter();
        // Holding back counts as active, even though no meeting control exists yet.
        EXPECT_TRUE(router->IsActive());
        router->ReceiveFromRemote(Packet(partner));
        router->ReceiveFromRemote(Packet(partnersStream));
        // The partner's commands came from the network, so they are held without being sent back
        // there.
        EXPECT_EQ(relayedCount(), 0u);
        router->SendFromLocal(Packet(own), {}, {});
        ASSERT_EQ(relayedCount(), 1u);
        // The control is created by `Start`; until then there is none to ask.
        EXPECT_EQ(router->GetPseudoRoutingSession(), nullptr);

        // Runs the three held commands in this call: the partner's join, its registration and then
        // the own join. The stream needs its source to be present, so the order has to be kept.
        router->Start(7, 1);
        const auto control = router->GetPseudoRoutingSession();
        ASSERT_NE(control, nullptr);
        // The partner joined first and registered its stream before this
        // side joined: the stream took ID 1.
        const auto participants = control->GetParticipants();
        ASSERT_EQ(participants.size(), 2u);
        EXPECT_TRUE(control->HasParticipant(Id(1)));
        EXPECT_TRUE(control->HasParticipant(Id(2)));
        EXPECT_TRUE(control->HasStream(1));
        // Running now: what comes later goes straight to the control.
        BCommand second(meetingcommand::kRegisterStream, meetingcommand::kClass, nullptr);
        AddId(second, meetingcommand::kParamSource, Id(1));
        second.AddParamUInt(meetingcommand::registerstream::kParamStreamType, 1);
        router->SendFromLocal(Packet(second), {}, {});
        // Carried out inside the call and given the next ID after the partner's stream.
        EXPECT_TRUE(control->HasStream(2));
    }
    {
        SCOPED_TRACE("stopped");
        const auto router = makeRouter();
        router->ReceiveFromRemote(Packet(partner));
        // Placed between the partner's two commands on purpose: it is held with them, but must be
        // missing from what is handed back.
        router->SendFromLocal(Packet(own), {}, {});
        router->ReceiveFromRemote(Packet(partnersStream));
        const std::vector<klhelper::CCommand> handed = router->StopHolding();
        // Just the partner's two commands come back, in the order received: type 4, its join, and
        // then type 1, its registration.
        ASSERT_EQ(handed.size(), 2u);
        BCommand first;
        first.Parse(handed[0].GetData(), static_cast<std::int32_t>(handed[0].GetLength()));
        EXPECT_EQ(first.GetCommandType(), 4);
        BCommand next;
        next.Parse(handed[1].GetData(), static_cast<std::int32_t>(handed[1].GetLength()));
        EXPECT_EQ(next.GetCommandType(), 1);
        EXPECT_FALSE(router->IsActive());
        // The first call emptied the store, so a repeated one hands nothing out twice.
        EXPECT_TRUE(router->StopHolding().empty());
    }
}

}  // namespace meetingcontroltest
}  // namespace klasiolib
