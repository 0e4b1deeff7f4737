#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/KLInvocationGrabber.h"
#include "core/errors/CException.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"

namespace
{

// Stands for an interface object that may only be touched on the main thread.
struct Label
{
    explicit Label(const MainThreadCall& call) : mainThreadCall(call) {}

    void SetText(const std::string& value, int times)
    {
        onMainThread.push_back(mainThreadCall.IsMainThread());
        text.clear();
        for (int i = 0; i < times; ++i)
        {
            text += value;
        }
    }

    const MainThreadCall& mainThreadCall;
    std::string text;
    std::vector<bool> onMainThread;
};

class KLInvocationGrabberTest : public ::testing::Test
{
protected:
    KLInvocationGrabberTest() : label(std::make_shared<Label>(*main.call))
    {
        SetMainThreadCall(main.call);
    }
    ~KLInvocationGrabberTest() override { SetMainThreadCall(nullptr); }

    kltest::MainThreadTestLoop main;
    std::shared_ptr<Label> label;
};

TEST_F(KLInvocationGrabberTest, WithoutForwardingTheMessageIsOnlyRecorded)
{
    KLInvocationGrabber<Label> grabber;
    EXPECT_EQ(grabber.GetTarget(), nullptr);
    EXPECT_FALSE(grabber.ForwardInvokesOnMainThread());
    EXPECT_FALSE(grabber.WaitUntilDone());

    grabber.PrepareWithInvocationTarget(label).ForwardInvocation(&Label::SetText, "ab", 2);
    EXPECT_EQ(label->text, "");
    ASSERT_TRUE(grabber.GetInvocation());
    grabber.GetInvocation()();  // bound to its target
    EXPECT_EQ(label->text, "abab");
}

TEST_F(KLInvocationGrabberTest, AMessageFromAnotherThreadRunsOnTheMainThread)
{
    std::thread sender;
    std::string textWhenTheSenderGotBack;
    main.RunWith(
        [&]
        {
            sender = std::thread(
                [&]
                {
                    std::string value = "x";
                    InvokeOnMainThread(label).ForwardInvocation(&Label::SetText, value, 3);
                    value = "changed";  // the message kept its own copy
                    InvokeOnMainThreadAndWaitUntilDone(label, true)
                        .ForwardInvocation(&Label::SetText, std::string("y"), 1);
                    textWhenTheSenderGotBack = label->text;
                    main.call->Post([&] { main.loop->Stop(); });
                });
        });
    sender.join();
    EXPECT_EQ(textWhenTheSenderGotBack, "y");
    EXPECT_EQ(label->onMainThread, (std::vector<bool>{true, true}));
}

TEST_F(KLInvocationGrabberTest, OnTheMainThreadWaitingRunsAtOnceAndNotWaitingQueues)
{
    std::vector<std::string> seen;
    main.RunWith(
        [&]
        {
            InvokeOnMainThread(label).ForwardInvocation(&Label::SetText, std::string("later"), 1);
            seen.push_back(label->text);
            InvokeOnMainThreadAndWaitUntilDone(label, true)
                .ForwardInvocation(&Label::SetText, std::string("now"), 1);
            seen.push_back(label->text);
            main.call->PostAsync(
                [&]
                {
                    seen.push_back(label->text);
                    main.loop->Stop();
                });
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"", "now", "later"}));
}

TEST_F(KLInvocationGrabberTest, ForwardingWithoutAMainThreadCallFails)
{
    SetMainThreadCall(nullptr);
    EXPECT_THROW(InvokeOnMainThread(label).ForwardInvocation(&Label::SetText, std::string("a"), 1),
                 klhelper::CException);
    EXPECT_EQ(label->text, "");
}

}  // namespace
