#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "session/CEventHub.h"
#include "session/IEventHandler.h"
#include "session/SessionEvents.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using klshared::CEventHub;
using klshared::CEventProperties;
using klshared::eEventType;

// Writes "<name>:<type>" into a shared log and runs an optional action.
class RecordingHandler : public klshared::IEventHandler
{
public:
    RecordingHandler(std::shared_ptr<CEventHub> hub, std::string name,
                     std::vector<std::string>& log)
        : IEventHandler(std::move(hub)), m_name(std::move(name)), m_log(log)
    {
    }

    void HandleEvent(eEventType type, std::shared_ptr<CEventProperties> properties) override
    {
        m_log.push_back(m_name + ":" + std::to_string(type));
        lastProperties = properties;
        if (onEvent)
        {
            onEvent();
        }
    }

    std::function<void()> onEvent;
    std::shared_ptr<CEventProperties> lastProperties;

private:
    const std::string m_name;
    std::vector<std::string>& m_log;
};

class EventHubTest : public ::testing::Test
{
protected:
    std::shared_ptr<RecordingHandler> MakeHandler(const std::string& name)
    {
        return std::make_shared<RecordingHandler>(hub, name, log);
    }
    void Raise(eEventType type) { hub->RaiseEvent(type, std::make_shared<CEventProperties>()); }

    std::shared_ptr<CEventHub> hub = std::make_shared<CEventHub>();
    std::vector<std::string> log;
};

const eEventType kStart = klshared::EVENT_SESSION_START;
const eEventType kEnd = klshared::EVENT_SESSION_END;

TEST_F(EventHubTest, HandlersOfATypeAreCalledOnceEachInRegistrationOrder)
{
    auto first = MakeHandler("first");
    auto second = MakeHandler("second");
    EXPECT_TRUE(hub->RegisterEvent(kStart, second));
    EXPECT_TRUE(hub->RegisterEvent(kStart, first));
    EXPECT_FALSE(hub->RegisterEvent(kStart, second));  // no second connection
    EXPECT_TRUE(hub->RegisterEvent(kEnd, first));

    Raise(kStart);
    Raise(klshared::EVENT_SESSION_TERMINATE);  // nobody registered: no effect
    EXPECT_EQ(log, (std::vector<std::string>{"second:1014", "first:1014"}));
}

TEST_F(EventHubTest, UnregisteredHandlersAreNoLongerCalled)
{
    auto first = MakeHandler("first");
    auto second = MakeHandler("second");
    hub->RegisterEvent(kStart, first);
    hub->RegisterEvent(kEnd, first);
    hub->RegisterEvent(kStart, second);

    EXPECT_TRUE(hub->TryUnregisterEvent(kStart, first.get()));
    EXPECT_FALSE(hub->TryUnregisterEvent(kStart, first.get()));
    EXPECT_FALSE(hub->TryUnregisterEvent(kEnd, second.get()));
    Raise(kStart);
    Raise(kEnd);
    EXPECT_EQ(log, (std::vector<std::string>{"second:1014", "first:1015"}));

    // A later registration reuses the type's signal.
    EXPECT_TRUE(hub->RegisterEvent(kStart, first));
    log.clear();
    Raise(kStart);
    EXPECT_EQ(log, (std::vector<std::string>{"second:1014", "first:1014"}));
}

TEST_F(EventHubTest, UnregisterEventLogsOnlyWhatWasNotRegistered)
{
    kltest::LogFileCapture capture(klhelper::LogLevelWarning);
    auto handler = MakeHandler("h");
    hub->RegisterEvent(kStart, handler);
    EXPECT_TRUE(hub->IsRegistered(kStart, handler.get()));
    EXPECT_FALSE(hub->IsRegistered(kEnd, handler.get()));

    hub->UnregisterEvent(kStart, handler.get());
    EXPECT_FALSE(hub->IsRegistered(kStart, handler.get()));
    EXPECT_FALSE(capture.Contains("CEventHub::UnregisterEvent"));
    hub->UnregisterEvent(kStart, handler.get());
    EXPECT_EQ(capture.CountContaining("CEventHub::UnregisterEvent: failed, type=1014"), 1u);
    Raise(kStart);
    EXPECT_TRUE(log.empty());
}

TEST_F(EventHubTest, ConnectedFunctionsRunAfterRegisteredHandlersConnectedBefore)
{
    auto handler = MakeHandler("handler");
    std::vector<std::shared_ptr<CEventProperties>> heard;
    boost::signals2::connection connection =
        hub->ConnectEvent(kStart,
                          [&](eEventType type, const std::shared_ptr<CEventProperties>& properties)
                          {
                              log.push_back("function:" + std::to_string(type));
                              heard.push_back(properties);
                          });
    hub->RegisterEvent(kStart, handler);
    // The hub keeps no record of the function: unregistering all of the
    // handler's leaves it connected.
    hub->UnregisterAllEvents(handler.get());
    hub->RegisterEvent(kStart, handler);
    hub->RaiseEvent(kStart, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"function:1014", "handler:1014"}));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], nullptr);

    hub->DisconnectEvent(klshared::EVENT_SESSION_TERMINATE, connection);
    log.clear();
    Raise(kStart);
    EXPECT_EQ(log, (std::vector<std::string>{"handler:1014"}));
}

TEST(SessionEventsTest, RaiseFunctionsFillTheirPropertySets)
{
    const auto hub = CEventHub::GetInstance();
    std::vector<std::pair<eEventType, std::shared_ptr<CEventProperties>>> heard;
    const auto record = [&](eEventType type, const std::shared_ptr<CEventProperties>& properties)
    { heard.emplace_back(type, properties); };
    auto start = hub->ConnectEvent(kStart, record);
    auto end = hub->ConnectEvent(kEnd, record);
    klgui::RaiseSessionModeEvent(17, 9, 1, false);
    klgui::RaiseSessionInfoEvent(17, 1, 1, 2, L"Anna", L"00:05:09");
    hub->DisconnectEvent(kStart, start);
    hub->DisconnectEvent(kEnd, end);

    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, kStart);
    const CEventProperties& started = *heard[0].second;
    EXPECT_EQ(started.GetInt(klshared::PROPERTY_SESSION_ID), 17);
    EXPECT_EQ(started.GetInt(klshared::PROPERTY_SESSION_MODE), 9);
    EXPECT_EQ(started.GetInt(klshared::PROPERTY_SESSION_TYPE), 1);
    EXPECT_TRUE(started.HasValue(klshared::PROPERTY_SESSION_START_FLAG));
    EXPECT_FALSE(started.GetBool(klshared::PROPERTY_SESSION_START_FLAG));

    EXPECT_EQ(heard[1].first, kEnd);
    const CEventProperties& ended = *heard[1].second;
    EXPECT_EQ(ended.GetInt(klshared::PROPERTY_SESSION_END_REASON), 1);
    EXPECT_EQ(ended.GetInt(klshared::PROPERTY_SESSION_DIRECTION), 2);
    EXPECT_EQ(ended.GetString(klshared::PROPERTY_PARTNER_DISPLAY_NAME), L"Anna");
    EXPECT_EQ(ended.GetString(klshared::PROPERTY_SESSION_DURATION), L"00:05:09");
    // A string key read as an int gives the default.
    EXPECT_EQ(ended.GetInt(klshared::PROPERTY_SESSION_DURATION), 0);
}

TEST_F(EventHubTest, ADestroyedHandlerLeavesNoRegistrationBehind)
{
    auto gone = MakeHandler("gone");
    auto stays = MakeHandler("stays");
    hub->RegisterEvent(kStart, gone);
    hub->RegisterEvent(kEnd, gone);
    hub->RegisterEvent(kStart, stays);
    const klshared::IEventHandler* address = gone.get();
    gone.reset();

    Raise(kStart);
    Raise(kEnd);
    EXPECT_EQ(log, (std::vector<std::string>{"stays:1014"}));
    EXPECT_FALSE(hub->TryUnregisterEvent(kStart, address));
}

TEST_F(EventHubTest, AnEmptyPropertiesPointerReachesTheHandler)
{
    auto handler = MakeHandler("handler");
    hub->RegisterEvent(klshared::EVENT_WHITEBOARD_MODE_CHANGED, handler);
    handler->lastProperties = std::make_shared<CEventProperties>();
    hub->RaiseEvent(klshared::EVENT_WHITEBOARD_MODE_CHANGED, nullptr);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(handler->lastProperties, nullptr);
}

TEST_F(EventHubTest, HandlersMayUnregisterAndRaiseFromInsideTheirCall)
{
    auto first = MakeHandler("first");
    auto second = MakeHandler("second");
    auto third = MakeHandler("third");
    for (const auto& handler : {first, second, third})
    {
        hub->RegisterEvent(kStart, handler);
    }
    hub->RegisterEvent(kEnd, third);
    first->onEvent = [&]
    {
        hub->TryUnregisterEvent(kStart, first.get());   // itself
        hub->TryUnregisterEvent(kStart, second.get());  // one not yet called
        Raise(kEnd);
    };

    Raise(kStart);
    EXPECT_EQ(log, (std::vector<std::string>{"first:1014", "third:1015", "third:1014"}));
    log.clear();
    Raise(kStart);
    EXPECT_EQ(log, (std::vector<std::string>{"third:1014"}));
}

TEST_F(EventHubTest, AHandlerThatReleasesItsLastOwnerDuringTheCallSurvivesTheCall)
{
    auto handler = MakeHandler("handler");
    hub->RegisterEvent(kStart, handler);
    hub->RegisterEvent(kEnd, handler);
    handler->onEvent = [&handler] { handler.reset(); };  // the hub holds it until the call ends
    Raise(kStart);
    Raise(kStart);
    Raise(kEnd);
    EXPECT_EQ(log, (std::vector<std::string>{"handler:1014"}));
}

TEST(EventHubThreadsTest, RaisingWhileOthersRegisterAndUnregister)
{
    auto hub = std::make_shared<CEventHub>();
    struct Counter : klshared::IEventHandler
    {
        explicit Counter(std::shared_ptr<CEventHub> events) : IEventHandler(std::move(events)) {}
        void HandleEvent(eEventType, std::shared_ptr<CEventProperties> properties) override
        {
            calls += properties->GetInt(1000);
        }
        std::atomic<int> calls{0};
    };
    auto steady = std::make_shared<Counter>(hub);
    hub->RegisterEvent(kStart, steady);

    std::atomic<bool> stop{false};
    std::vector<std::thread> raisers;
    for (int i = 0; i < 3; ++i)
    {
        raisers.emplace_back(
            [&]
            {
                auto properties = std::make_shared<CEventProperties>();
                properties->SetInt(1000, 1);
                for (int raised = 0; raised < 2000 && !stop; ++raised)
                {
                    hub->RaiseEvent(kStart, properties);
                }
            });
    }
    // Registering must overlap the raising, so wait for the first raise.
    while (steady->calls == 0)
    {
        std::this_thread::yield();
    }
    for (int round = 0; round < 300; ++round)
    {
        auto passing = std::make_shared<Counter>(hub);
        hub->RegisterEvent(kStart, passing);
        hub->RegisterEvent(kEnd, passing);
        if (round % 2 == 0)
        {
            hub->TryUnregisterEvent(kStart, passing.get());
        }
    }  // each one goes away still registered for one or both types
    stop = true;
    for (std::thread& raiser : raisers)
    {
        raiser.join();
    }
    const int before = steady->calls;
    EXPECT_GT(before, 0);
    hub->RaiseEvent(kStart,
                    []
                    {
                        auto properties = std::make_shared<CEventProperties>();
                        properties->SetInt(1000, 1);
                        return properties;
                    }());
    EXPECT_EQ(steady->calls, before + 1);
}

TEST(EventHubInstanceTest, OneHubPerProcessIsTheHandlersDefault)
{
    EXPECT_EQ(CEventHub::GetInstance(), CEventHub::GetInstance());
    std::vector<std::string> log;
    struct DefaultHandler : klshared::IEventHandler
    {
        explicit DefaultHandler(std::vector<std::string>& events) : log(events) {}
        void HandleEvent(eEventType type, std::shared_ptr<CEventProperties>) override
        {
            log.push_back(std::to_string(type));
        }
        std::vector<std::string>& log;
    };
    auto handler = std::make_shared<DefaultHandler>(log);
    CEventHub::GetInstance()->RegisterEvent(klshared::EVENT_REFRESH_ALERT_LIST, handler);
    CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_REFRESH_ALERT_LIST, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"1054"}));
}

}  // namespace
