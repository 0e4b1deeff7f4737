/*
 * Checks that a wrapped result callback runs at most once and only as work taken from its
 * dispatcher's queue, not inside the call itself. A hand-run dispatcher collects the posted work,
 * so each test decides when delivery happens and can drop the trackee or the dispatcher before or
 * after the call. The delivery helper owns both shared pointers and gathers the results. Tests
 * create a wrapper, call it, run the queue and then compare the gathered results with the error
 * log.
 */
#include "gui/contacts/chat/CallbackWrapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/LogFileCapture.h"

namespace klguibackend
{
namespace
{

// Keeps posted work until the test runs it, as the main loop would later.
class ChatResultDispatcher : public klclientbase::IDispatcher
{
public:
    void Post(const std::function<void()>& function) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(function);
    }
    std::size_t RunAll()
    {
        std::vector<std::function<void()>> queue;
        {
            // The queue is swapped out under the lock and run after the lock is released, so work
            // that posts again does not deadlock. Such new work lands in the emptied queue and
            // waits for the next run.
            std::lock_guard<std::mutex> lock(m_mutex);
            queue.swap(m_queue);
        }
        for (const auto& work : queue)
        {
            work();
        }
        // Counts the jobs taken, including a job that found its trackee gone and delivered
        // nothing.
        return queue.size();
    }

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_queue;
};

struct ChatResultDelivery
{
    std::shared_ptr<ChatResultDispatcher> dispatcher = std::make_shared<ChatResultDispatcher>();
    std::shared_ptr<int> trackee = std::make_shared<int>(0);
    std::vector<StandardResultCode> results;

    std::shared_ptr<StandardCallbackWrapper> Wrapper()
    {
        // The lambda captures this, so the delivery has to stay at its address and outlive any
        // queued work.
        return StandardCallbackWrapper::Create(
            [this](StandardResultCode result) { results.push_back(result); }, dispatcher, trackee);
    }
};

TEST(CallbackWrapper, DeliversTheFirstResultOnceOnItsDispatcher)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    ChatResultDelivery delivery;
    const auto wrapper = delivery.Wrapper();
    wrapper->Call(StandardResultFailure);
    // The first call uses the callback up, so this one posts nothing and logs the null callback
    // instead. Only the failure result reaches the list.
    wrapper->Call(StandardResultSuccess);
    EXPECT_TRUE(delivery.results.empty());  // never inside Call
    EXPECT_EQ(delivery.dispatcher->RunAll(), 1u);
    EXPECT_EQ(delivery.results, std::vector<StandardResultCode>{StandardResultFailure});
    EXPECT_EQ(log.CountContaining("CallbackWrapper::Call: callback is null"), 1u);

    // Racing calls from several threads still deliver exactly once.
    ChatResultDelivery raced;
    const auto shared = raced.Wrapper();
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
    {
        callers.emplace_back([shared] { shared->Call(StandardResultSuccess); });
    }
    for (auto& caller : callers)
    {
        caller.join();
    }
    // All callers are joined first, so the queue is complete: four calls, one job.
    EXPECT_EQ(raced.dispatcher->RunAll(), 1u);
    EXPECT_EQ(raced.results.size(), 1u);
}

TEST(CallbackWrapper, DeliversNothingOnceTheTrackeeOrTheDispatcherIsGone)
{
    struct Case
    {
        const char* name;
        bool trackeeGoneBeforeCall;
        bool dispatcherGoneBeforeCall;
        bool trackeeGoneBeforeRun;
        const char* logged;
    };
    const Case cases[] = {
        {"trackee gone", true, false, false, "CallbackWrapper::Call: trackee is null"},
        {"dispatcher gone", false, true, false, "CallbackWrapper::Call: dispatcher is null"},
        {"trackee gone while the result waits", false, false, true,
         "CallbackWrapper::Call: trackee is null"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kltest::LogFileCapture log(klhelper::LogLevelError);
        ChatResultDelivery delivery;
        const auto wrapper = delivery.Wrapper();
        // This second reference lets the queue still be run at the end. The case without a
        // dispatcher must release it too, or the dispatcher would stay alive.
        std::shared_ptr<ChatResultDispatcher> dispatcher = delivery.dispatcher;
        if (c.trackeeGoneBeforeCall)
            delivery.trackee.reset();
        if (c.dispatcherGoneBeforeCall)
        {
            delivery.dispatcher.reset();
            dispatcher.reset();
        }
        wrapper->Call(StandardResultSuccess);
        if (c.trackeeGoneBeforeRun)
            delivery.trackee.reset();
        if (dispatcher)
            dispatcher->RunAll();
        EXPECT_TRUE(delivery.results.empty());
        EXPECT_EQ(log.CountContaining(c.logged), 1u) << log.Text();
    }
}

}  // namespace
}  // namespace klguibackend
