/*
 * Runs the disclaimer box on a test main loop with headless windows and checks that
 * ShowDisclaimerWithText returns true only for an explicit acceptance. The call blocks in a modal
 * run, so the answer is posted to the loop before the call and executes while the call waits. Both
 * tests install the main-thread call and the message box environment first and clear them at the
 * end, so that nothing refers to a loop that is gone.
 */
#include "gui/edition/mainwindow/DisclaimerController.h"

#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"

namespace
{

std::string DisclaimerButton(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

TEST(DisclaimerControllerTest, OnlyAcceptingAnswersYes)
{
    struct AnswerCase
    {
        const char* name;
        std::function<void(klplatform::HeadlessWindow&)> answer;
        bool accepted;
    };
    const AnswerCase cases[] = {
        {"accept", [](auto& window) { window.Press(DisclaimerButton(L"IDS_DISCLAIMER_ACCEPT")); },
         true},
        {"return", [](auto& window) { window.PressKey("\r"); }, true},
        {"decline", [](auto& window) { window.Press(DisclaimerButton(L"IDS_DISCLAIMER_DECLINE")); },
         false},
        {"escape", [](auto& window) { window.PressKey("\x1b"); }, false},
        {"window closed", [](auto& window) { window.PerformClose(); }, false},
    };
    for (const AnswerCase& answer : cases)
    {
        SCOPED_TRACE(answer.name);
        kltest::MainThreadTestLoop main;
        SetMainThreadCall(main.call);
        klgui::MessageBoxEnvironment::Set({main.loop.get(), nullptr});
        std::string shownText;
        // Starts as the opposite of the expected value, so a call that never delivered a result
        // fails the check: for "accept" it begins false and must become true.
        bool accepted = !answer.accepted;
        // A dead lock ends the run instead of hanging the test.
        main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
        main.RunWith(
            [&]
            {
                // The user answers once the modal run is waiting.
                main.loop->Post(
                    [&]
                    {
                        const auto window =
                            klplatform::HeadlessWindow::Find(DisclaimerController::kWindowTitle);
                        // A failed ASSERT leaves only this lambda, not the test. The box would
                        // then stay unanswered until the delayed Stop(1) ends the run.
                        ASSERT_TRUE(window);
                        ASSERT_TRUE(window->IsVisible());
                        shownText = window->GetLabel("Text").value_or("");
                        answer.answer(*window);
                    });
                accepted = DisclaimerController::ShowDisclaimerWithText(L"Use at your own risk.");
                main.loop->Stop(0);
            });
        EXPECT_EQ(answer.accepted, accepted);
        EXPECT_EQ("Use at your own risk.", shownText);
        klgui::MessageBoxEnvironment::Set({});
        SetMainThreadCall(nullptr);
    }
}

TEST(DisclaimerControllerTest, ARunThatEndsWithoutAnswerIsADecline)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    klgui::MessageBoxEnvironment::Set({main.loop.get(), nullptr});
    bool accepted = true;
    main.RunWith(
        [&]
        {
            // Runs while the box is waiting and ends the loop with no button pressed. Since
            // accepted starts as true, a false afterwards must come from the call.
            main.loop->Post([&main] { main.loop->Stop(0); });
            accepted = DisclaimerController::ShowDisclaimerWithText(L"text");
        });
    EXPECT_FALSE(accepted);
    klgui::MessageBoxEnvironment::Set({});
    SetMainThreadCall(nullptr);
}

}  // namespace
