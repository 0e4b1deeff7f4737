// The order of events in the engine shared by the UDP set-up machines, on a
// small probe machine whose rows only write a trace: deferred events come
// back only after an event was handled outright, oldest first, and events
// raised inside an action wait until the action, the state change and the
// target's entry are done, then run in the order they were raised.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/udp/UdpMachineEngine.h"
#include "tests/support/LogFileCapture.h"

namespace udp_engine_probe
{

using boost::msm::front::none;

struct Go
{
};
struct LateA
{
};
struct LateB
{
};
struct Stray
{
};
struct Raise
{
};
struct First
{
};
struct Second
{
};
struct Third
{
};

template <class Event>
std::string EventName();
template <>
std::string EventName<LateA>()
{
    return "LateA";
}
template <>
std::string EventName<LateB>()
{
    return "LateB";
}
template <>
std::string EventName<First>()
{
    return "First";
}
template <>
std::string EventName<Second>()
{
    return "Second";
}
template <>
std::string EventName<Third>()
{
    return "Third";
}

struct ProbeFront : klasiolib::kludpsm::MachineEngine<ProbeFront>
{
    std::vector<std::string> trace;

    struct Waiting : boost::msm::front::state<>
    {
    };
    struct Ready : boost::msm::front::state<>
    {
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.trace.push_back("enter Ready");
        }
    };
    struct Raised : boost::msm::front::state<>
    {
        template <class Event, class Fsm>
        void on_entry(const Event&, Fsm& fsm)
        {
            fsm.trace.push_back("enter Raised");
        }
    };
    struct Done : boost::msm::front::state<>
    {
        typedef boost::mpl::vector1<boost::msm::TerminateFlag> flag_list;
    };
    typedef Waiting initial_state;

    struct NoteAndDefer
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event& event, Fsm& fsm, Source&, Target&) const
        {
            fsm.trace.push_back("defer " + EventName<Event>());
            fsm.DeferEvent(event);
        }
    };
    struct Note
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            fsm.trace.push_back("handle " + EventName<Event>());
        }
    };
    struct NoteGo
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            fsm.trace.push_back("go");
        }
    };
    // Raises three events from inside its own processing.
    struct RaiseThree
    {
        template <class Event, class Fsm, class Source, class Target>
        void operator()(const Event&, Fsm& fsm, Source&, Target&) const
        {
            fsm.trace.push_back("raise begin");
            fsm.ProcessEvent(First());
            fsm.ProcessEvent(Second());
            fsm.ProcessEvent(Third());
            fsm.trace.push_back("raise end");
        }
    };

    template <class Source, class Event, class Target, class Action = none>
    using Row = boost::msm::front::Row<Source, Event, Target, Action, none>;

    struct transition_table
        : boost::mpl::vector<
              // clang-format off
        Row<Waiting, LateA, none, NoteAndDefer>,
        Row<Waiting, LateB, none, NoteAndDefer>,
        Row<Waiting, Go, Ready, NoteGo>,
        Row<Ready, LateA, none, Note>,
        Row<Ready, LateB, none, Note>,
        Row<Ready, Raise, Raised, RaiseThree>,
        Row<Raised, First, none, Note>,
        Row<Raised, Second, Done, Note>,
        Row<Raised, Third, none, Note>
              // clang-format on
              >
    {
    };
};

using ProbeMachine = ProbeFront::Back;

std::vector<std::string> Trace(std::initializer_list<const char*> lines)
{
    return std::vector<std::string>(lines.begin(), lines.end());
}

TEST(UdpMachineEngineTest, DeferredEventsReturnOldestFirstOnlyAfterAnEventHandledOutright)
{
    kltest::LogFileCapture log;
    ProbeMachine machine;
    machine.StartMachine();

    machine.ProcessEvent(LateA());
    machine.ProcessEvent(LateB());
    // Each deferral is marked offered, so neither comes back on its own, and
    // an event no row takes offers nothing again either.
    machine.ProcessEvent(Stray());
    EXPECT_EQ(Trace({"defer LateA", "defer LateB"}), machine.trace);
    EXPECT_EQ(1u, log.CountContaining("no transition from state "));
    EXPECT_TRUE(log.Contains("on event " + std::string(typeid(Stray).name())));

    machine.ProcessEvent(Go());
    EXPECT_EQ(
        Trace({"defer LateA", "defer LateB", "go", "enter Ready", "handle LateA", "handle LateB"}),
        machine.trace);
    EXPECT_TRUE(machine.IsCurrent<ProbeFront::Ready>(0));
    // The completion events after each handled event found no row and said
    // nothing.
    EXPECT_EQ(1u, log.CountContaining("no transition from state "));
}

TEST(UdpMachineEngineTest, EventsRaisedByAnActionRunAfterItInTheirOrderUntilTheMachineEnds)
{
    kltest::LogFileCapture log;
    ProbeMachine machine;
    machine.StartMachine();
    machine.ProcessEvent(Go());
    machine.trace.clear();

    machine.ProcessEvent(Raise());
    // First and Second run after the target's entry, in the order raised;
    // Second ends the machine, so Third is dropped unseen.
    EXPECT_EQ(Trace({"raise begin", "raise end", "enter Raised", "handle First", "handle Second"}),
              machine.trace);
    EXPECT_TRUE(machine.IsTerminated());
    machine.ProcessEvent(Stray());
    EXPECT_EQ(0u, log.CountContaining("no transition"));
}

}  // namespace udp_engine_probe
