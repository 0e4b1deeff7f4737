// The "focus" line moves the keyboard focus as a click or Tab does on a
// desktop: by the name the "Focus:" line prints, or along the key views.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/KeyViewWalk.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"

namespace klplatform
{
namespace
{

// "Sign In": in a stack, the fields Partner and Secret and the button
// Connect; a disabled button Help after them. The key view loop skips
// Secret (Partner, Connect, back to Partner), as a window may link it.
struct SignInWindow
{
    SignInWindow()
    {
        const auto stack = std::make_shared<StackView>();
        window->GetContentView()->AddSubview(stack);
        stack->AddArranged(partner);
        stack->AddArranged(secret);
        stack->AddArranged(connect);
        stack->AddArranged(help);
        help->SetEnabled(false);
        partner->SetNextKeyView(connect);
        connect->SetNextKeyView(partner);
        testing::internal::CaptureStdout();
        window->Show();
    }
    ~SignInWindow()
    {
        window->Hide();
        testing::internal::GetCapturedStdout();
    }

    std::string Focus() const
    {
        const auto focus = window->GetFirstResponder();
        return focus ? FocusNameOf(*focus) : "none";
    }

    std::shared_ptr<HeadlessWindow> window = HeadlessWindow::Create("Sign In");
    std::shared_ptr<EditableFieldView> partner = std::make_shared<EditableFieldView>("Partner");
    std::shared_ptr<EditableFieldView> secret = std::make_shared<EditableFieldView>("Secret", true);
    std::shared_ptr<ButtonView> connect = std::make_shared<ButtonView>("Connect");
    std::shared_ptr<ButtonView> help = std::make_shared<ButtonView>("Help");
};

TEST(KeyViewWalkTest, TheFocusLineMovesTheFocusByNameAndAlongTheKeyViews)
{
    SignInWindow signIn;
    const std::string window = std::to_string(signIn.window->GetNumber());
    struct Step
    {
        std::string line;
        bool acts;
        std::string focus;
    };
    const std::vector<Step> steps = {
        // Without a focus, Tab takes the first view, Backtab the last that
        // can take it.
        {"focus Sign In previous", true, "Button Connect"},
        {"focus Sign In next", true, "Partner"},
        // The loop the window links, not the printed order.
        {"focus Sign In next", true, "Button Connect"},
        {"focus Sign In next", true, "Partner"},
        {"focus Sign In previous", true, "Button Connect"},
        // A view outside the loop: Tab goes on in the printed order.
        {"focus " + window + " Secret", true, "Secret"},
        {"focus Sign In next", true, "Button Connect"},
        {"focus Sign In Secret", true, "Secret"},
        {"focus Sign In previous", true, "Partner"},
        // What cannot take the focus leaves it where it was.
        {"focus Sign In Button Help", false, "Partner"},
        {"focus Sign In Nothing", false, "Partner"},
        {"focus Sign In", false, "Partner"},
        {"focus Elsewhere next", false, "Partner"},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.line);
        const WindowCommandAnswer answer = HandleWindowCommandLine(step.line);
        EXPECT_EQ(answer.acted, step.acts) << answer.refusal;
        EXPECT_EQ(signIn.Focus(), step.focus);
    }
    const std::string refusal = HandleWindowCommandLine("focus Sign In Nothing").refusal;
    EXPECT_NE(refusal.find("\"Partner\", \"Secret\", \"Button Connect\""), std::string::npos)
        << refusal;

    signIn.window->Hide();
    EXPECT_FALSE(HandleWindowCommandLine("focus Sign In next"));
}

// The printed "Focus:" line names the view as the "focus" line takes it.
TEST(KeyViewWalkTest, TheFocusLinePrintsTheNameTheVerbTakes)
{
    SignInWindow signIn;
    ASSERT_TRUE(HandleWindowCommandLine("focus Sign In Button Connect"));
    signIn.window->Print();
    const std::string printed = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    EXPECT_NE(printed.find("  Focus: Button Connect\n"), std::string::npos) << printed;
}

}  // namespace
}  // namespace klplatform
