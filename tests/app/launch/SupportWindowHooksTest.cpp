#include "app/launch/SupportWindowHooks.h"

#include <gtest/gtest.h>

#include <deque>

#include "app/environment/UserNames.h"
#include "tests/support/LogFileCapture.h"

namespace
{

// Work the stand-in posts waits here until the test runs it.
struct PostedWork
{
    void RunAll()
    {
        while (!queue.empty())
        {
            auto work = std::move(queue.front());
            queue.pop_front();
            work();
        }
    }
    klgui::TokenSignInStandIn::Poster Poster()
    {
        return [this](std::function<void()> work) { queue.push_back(std::move(work)); };
    }
    std::deque<std::function<void()>> queue;
};

TEST(SupportWindowHooksTest, TheTokenSignInStandInSaysSoAndReportsOneFailureLater)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    PostedWork posted;
    auto signIn = std::make_unique<klgui::TokenSignInStandIn>(posted.Poster());
    std::vector<bool> outcomes;
    // The main window releases a failed sign-in from its completion.
    signIn->LoginAccountWithId(4711, L"token", 3,
                               [&](bool success)
                               {
                                   EXPECT_TRUE(signIn->LoginDidFinish());
                                   outcomes.push_back(success);
                                   signIn.reset();
                               });
    EXPECT_TRUE(outcomes.empty()) << "the completion ran inside the call";
    EXPECT_FALSE(signIn->LoginDidFinish());
    EXPECT_TRUE(log.Contains("account 4711 stays signed out")) << log.Text();
    posted.RunAll();
    EXPECT_EQ(std::vector<bool>{false}, outcomes);
    EXPECT_EQ(nullptr, signIn);
}

TEST(SupportWindowHooksTest, NoOutcomeReachesASignInThatWasShutDownOrReleased)
{
    for (const bool release : {false, true})
    {
        SCOPED_TRACE(release ? "released" : "shut down");
        PostedWork posted;
        auto signIn = std::make_unique<klgui::TokenSignInStandIn>(posted.Poster());
        int outcomes = 0;
        signIn->LoginAccountWithId(1, L"", 0, [&](bool) { ++outcomes; });
        if (release)
        {
            signIn.reset();
        }
        else
        {
            signIn->Shutdown();
        }
        posted.RunAll();
        EXPECT_EQ(0, outcomes);
    }
}

TEST(SupportWindowHooksTest, TheDelegateGivesTheDefaultNameTheChatAndItsTemporaryContact)
{
    int temporaryContacts = 0;
    const auto hooks = klgui::SupportWindowHooks([&] { ++temporaryContacts; });
    ASSERT_TRUE(hooks.makeTokenSignIn && hooks.chat && hooks.defaultMeetingName &&
                hooks.startTemporaryContact);
    EXPECT_NE(nullptr, hooks.makeTokenSignIn());
    EXPECT_EQ(klshared::GetDefaultMeetingUserName(), hooks.defaultMeetingName());
    hooks.startTemporaryContact();
    EXPECT_EQ(1, temporaryContacts);

    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    hooks.chat->StartCustomModuleChatWithWindowNumber(7);
    EXPECT_TRUE(log.Contains("no chat starts in window 7")) << log.Text();
    hooks.chat->CloseAllChats(true);
}

}  // namespace
