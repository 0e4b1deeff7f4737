// The keystroke line types a key as a person does on a shown window: Qt
// handles it at the window's focus, and the model sees what the key did.
#include "platform/application/qt/QtKeystrokeVerb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "tests/platform/application/qt/QtViewFixture.h"

namespace klplatform
{
namespace
{

// Ties the keystroke line to the fixture's view for as long as one test lives. A test hands text
// to HandleWindowCommandLine, lets the view flush, and then reads the result from the model: its
// first responder and the names that its button handlers recorded.
class QtKeystrokeVerbTest : public QtViewFixture
{
protected:
    // The base class has built and added the view by now, so there is a view to register.
    QtKeystrokeVerbTest() { RegisterKeystrokeVerb(view); }
    // The empty argument takes the registration back. This body runs before the base destructor
    // removes the view, so no keystroke line is left pointing at it.
    ~QtKeystrokeVerbTest() override { RegisterKeystrokeVerb({}); }
};

TEST_F(QtKeystrokeVerbTest, AKeyActsAtTheWindowsFocusAsTheKeyboardDoes)
{
    const auto window = HeadlessWindow::Create("Typed on");
    auto first = std::make_shared<EditableFieldView>("First");
    auto second = std::make_shared<EditableFieldView>("Second");
    first->SetFrame({20, 120, 200, 24});
    second->SetFrame({20, 80, 200, 24});
    // The two fields form a ring, so Tab from the first reaches the second and Backtab returns.
    first->SetNextKeyView(second);
    second->SetNextKeyView(first);
    window->GetContentView()->AddSubview(first);
    window->GetContentView()->AddSubview(second);
    window->SetInitialFirstResponder(first);
    std::vector<std::string> pressed;
    // The "\r" makes OK the answer to Return. Details has no key, so it must stay out of the
    // expected lists.
    window->SetButtons({{"Details", "", true, [&pressed] { pressed.push_back("Details"); }},
                        {"OK", "\r", true, [&pressed] { pressed.push_back("OK"); }}});
    window->SetCloseHandler([&pressed] { pressed.push_back("close"); });
    window->Show();
    ASSERT_NE(Shown(window), nullptr);
    ASSERT_EQ(window->GetFirstResponder(), first);

    // The steps share one window and build on each other: focus starts where the last step left
    // it, and `pressed` is not cleared, so escape expects OK and close together.
    const struct
    {
        const char* key;
        std::uint64_t focus;
        std::vector<std::string> pressed;
    } steps[] = {
        {"tab", second->GetID(), {}},
        {"backtab", first->GetID(), {}},
        {"return", first->GetID(), {"OK"}},
        {"escape", first->GetID(), {"OK", "close"}},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.key);
        const WindowCommandAnswer answer =
            HandleWindowCommandLine(std::string("keystroke Typed on ") + step.key);
        ASSERT_TRUE(answer.acted) << answer.refusal;
        view->Flush();
        const auto focused = window->GetFirstResponder();
        // An id of 0 stands for no first responder, which none of the steps expects.
        EXPECT_EQ(focused ? focused->GetID() : 0U, step.focus);
        EXPECT_EQ(pressed, step.pressed);
    }
}

TEST_F(QtKeystrokeVerbTest, ALineThatCannotTypeSaysWhy)
{
    const auto shown = HeadlessWindow::Create("Shown");
    shown->Show();
    ASSERT_NE(Shown(shown), nullptr);
    const struct
    {
        const char* line;
        // A part of the refusal is enough, so the rest of its wording may change.
        const char* reason;
    } cases[] = {
        {"keystroke Shown f13", "no key \"f13\""},
        {"keystroke Nowhere tab", "no window"},
        {"keystroke Shown", "usage: keystroke"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.line);
        const WindowCommandAnswer answer = HandleWindowCommandLine(test.line);
        EXPECT_FALSE(answer.acted);
        EXPECT_NE(answer.refusal.find(test.reason), std::string::npos) << answer.refusal;
    }
    RegisterKeystrokeVerb({});
    const WindowCommandAnswer answer = HandleWindowCommandLine("keystroke Shown tab");
    EXPECT_NE(answer.refusal.find("shows no windows"), std::string::npos) << answer.refusal;
}

}  // namespace
}  // namespace klplatform
