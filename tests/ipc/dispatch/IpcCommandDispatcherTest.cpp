#include "ipc/dispatch/IpcCommandDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "ipc/dispatch/DefaultIpcCommandHandler.h"
#include "ipc/dispatch/IpcRouterClock.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ipc/RecordingIpcHandler.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace klinterprocessbase
{
namespace
{

using kltest::RecordingIpcHandler;

constexpr std::uint8_t kType = 77;

std::shared_ptr<klhelper::BCommand> Command(std::uint8_t type = kType)
{
    return std::make_shared<klhelper::BCommand>(type, 1, nullptr);
}

std::shared_ptr<RecordingIpcHandler> Handler(bool consumes)
{
    return std::make_shared<RecordingIpcHandler>(
        CommandMap{}, [consumes](const klhelper::BCommand&) { return consumes; });
}

void Register(IpcCommandDispatcher& dispatcher, const std::shared_ptr<RecordingIpcHandler>& handler,
              int priority)
{
    dispatcher.AddHandlerForCommands({kType}, IpcCommandHandle{priority, handler});
}

// (priority, consumes) of each handler in registration order, and which of
// them must hear the command.
struct PriorityCase
{
    const char* name;
    std::vector<std::pair<int, bool>> handlers;
    std::vector<bool> called;
};

TEST(IpcCommandDispatcherTest, HandlersAreCalledByPriorityUntilOneConsumes)
{
    const PriorityCase cases[] = {
        {"two of priority 4 that both decline", {{4, false}, {4, false}}, {true, true}},
        {"priority 1 consumes before priority 4", {{4, false}, {1, true}}, {false, true}},
        {"priority 1 declines, priority 4 hears it", {{4, false}, {1, false}}, {true, true}},
        {"the rest of the consuming priority still hears it", {{2, true}, {2, true}}, {true, true}},
        {"consumed at priority 2, priorities 1 and 4 around it",
         {{1, false}, {2, true}, {4, false}},
         {true, true, false}},
    };
    for (const PriorityCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        IpcCommandDispatcher dispatcher;
        std::vector<std::shared_ptr<RecordingIpcHandler>> handlers;
        for (const auto& [priority, consumes] : test.handlers)
        {
            handlers.push_back(Handler(consumes));
            Register(dispatcher, handlers.back(), priority);
        }
        EXPECT_TRUE(dispatcher.DispatchCommandInternal(Command()));
        for (std::size_t i = 0; i < handlers.size(); ++i)
        {
            EXPECT_EQ(handlers[i]->Received().size(), test.called[i] ? 1u : 0u) << "handler " << i;
        }
    }
}

TEST(IpcCommandDispatcherTest, ATypeWithoutLiveHandlersIsNotDelivered)
{
    IpcCommandDispatcher dispatcher;
    EXPECT_FALSE(dispatcher.DispatchCommandInternal(Command()));

    kltest::LogFileCapture log(klhelper::LogLevelVerbose);
    auto gone = Handler(true);
    Register(dispatcher, gone, 4);
    gone.reset();
    EXPECT_FALSE(dispatcher.DispatchCommandInternal(Command()));
    EXPECT_TRUE(log.Contains("Command 77 handler is null, command will be ignored"));
    EXPECT_TRUE(dispatcher.GetHandles(kType).empty());
}

TEST(IpcCommandDispatcherTest, ASecondRegistrationOfAHandlerKeepsTheFirstPriority)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    IpcCommandDispatcher dispatcher;
    auto handler = Handler(false);
    Register(dispatcher, handler, 4);
    Register(dispatcher, handler, 1);
    const auto handles = dispatcher.GetHandles(kType);
    ASSERT_EQ(handles.size(), 1u);
    EXPECT_EQ(handles[0].priority, 4);
    EXPECT_TRUE(log.Contains("This Handler for CommandType: 77 was already registered"));
}

TEST(IpcCommandDispatcherTest, ARegistrationFromInsideAHandlerCountsFromTheNextDispatch)
{
    IpcCommandDispatcher dispatcher;
    auto late = Handler(false);
    auto registering =
        std::make_shared<RecordingIpcHandler>(CommandMap{},
                                              [&dispatcher, &late](const klhelper::BCommand&)
                                              {
                                                  Register(dispatcher, late, 4);
                                                  return false;
                                              });
    Register(dispatcher, registering, 4);

    EXPECT_TRUE(dispatcher.DispatchCommandInternal(Command()));
    EXPECT_TRUE(late->Received().empty());
    EXPECT_TRUE(dispatcher.DispatchCommandInternal(Command()));
    EXPECT_EQ(late->Received().size(), 1u);
}

// Two threads dispatch (as the link's two strands do) while a third keeps
// registering new handlers and dropping old ones; run under the sanitizers,
// it must stay silent and every live handler must keep receiving.
TEST(IpcCommandDispatcherTest, DispatchesOnTwoThreadsWhileHandlersComeAndGo)
{
    IpcCommandDispatcher dispatcher;
    auto steady = Handler(false);
    Register(dispatcher, steady, 4);
    std::atomic<bool> stop{false};
    std::atomic<int> dispatched{0};
    auto dispatch = [&]
    {
        while (!stop)
        {
            dispatcher.DispatchCommandInternal(Command());
            ++dispatched;
        }
    };
    std::thread first(dispatch);
    std::thread second(dispatch);
    for (int round = 0; round < 2000; ++round)
    {
        // Declining, so that the steady handler hears every command whatever
        // the transient one's priority.
        auto transient = Handler(false);
        Register(dispatcher, transient, 1 + round % 4);
    }
    stop = true;
    first.join();
    second.join();
    dispatcher.DispatchCommandInternal(Command());
    EXPECT_GT(dispatched.load(), 0);
    EXPECT_EQ(steady->Received().size(), static_cast<std::size_t>(dispatched.load()) + 1);
    EXPECT_EQ(dispatcher.GetHandles(kType).size(), 1u);
}

TEST(DefaultIpcCommandHandlerTest, SwallowsItsCommands)
{
    DefaultIpcCommandHandler handler;
    CommandMap commands;
    handler.GetCommands(commands);
    EXPECT_EQ(commands, (CommandMap{{1, {{4, {16, 57, 73}}}}, {2, {{4, {28}}}}}));
    EXPECT_TRUE(handler.HandleCommand(Command(16)));
}

TEST(IpcRouterClockTest, ReadsTheBasicIsoForm)
{
    using boost::posix_time::time_from_string;
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"20141213T101500", "2014-12-13 10:15:00"},
        {L"20141213T101500.250", "2014-12-13 10:15:00.250"},
        {L"20141213", "2014-12-13 00:00:00"},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(klhelper::ToUtf8(text));
        EXPECT_EQ(IpcRouterClock::ParseRouterTime(text), time_from_string(expected));
    }
    for (const wchar_t* bad :
         {L"", L"2014-12-13T10:15:00", L"20141313T101500", L"2014121T1015", L"garbage"})
    {
        SCOPED_TRACE(klhelper::ToUtf8(bad));
        EXPECT_TRUE(IpcRouterClock::ParseRouterTime(bad).is_special());
    }
}

TEST(IpcRouterClockTest, KeepsOnlyValidTimes)
{
    IpcRouterClock clock;
    klhelper::BCommand invalid(klhelper::ipclink::Control_RouterTime,
                               klhelper::ipclink::ClassControl, nullptr);
    invalid.AddParam(klhelper::ipccontrol::routertime::kTime, std::wstring(L"not a time"));
    clock.ReceviedRouterTime(invalid);
    EXPECT_FALSE(clock.GetRouterTime());

    klhelper::BCommand valid(klhelper::ipclink::Control_RouterTime, klhelper::ipclink::ClassControl,
                             nullptr);
    valid.AddParam(klhelper::ipccontrol::routertime::kTime, std::wstring(L"20141213T101500"));
    clock.ReceviedRouterTime(valid);
    ASSERT_TRUE(clock.GetRouterTime());
    EXPECT_EQ(clock.GetRouterTime()->time,
              boost::posix_time::time_from_string("2014-12-13 10:15:00"));
}

}  // namespace
}  // namespace klinterprocessbase
