#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/client/window/ReconnectSheet.h"
#include "gui/mainwindow/session/ReconnectWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

class ReconnectSheetTest : public ::testing::Test
{
protected:
    ReconnectSheetTest()
    {
        testing::internal::CaptureStdout();
        sessionWindow->Show();
    }
    ~ReconnectSheetTest() override
    {
        sessionWindow->Hide();
        testing::internal::GetCapturedStdout();
    }

    const std::shared_ptr<klplatform::HeadlessWindow> sessionWindow =
        klplatform::HeadlessWindow::Create("Remote Session");
    int sessionWindowCloses = 0;
    ReconnectSheet sheet{sessionWindow, [this] { ++sessionWindowCloses; }};
};

TEST_F(ReconnectSheetTest, TheSheetBeginsOnceAndItsCloseButtonClosesTheSessionWindow)
{
    sheet.ShowReconnectWindow();
    const auto controller = sheet.GetController();
    ASSERT_TRUE(controller);
    const auto sheetWindow = controller->GetWindow();
    EXPECT_TRUE(sheetWindow->IsVisible());
    EXPECT_EQ(sheetWindow->GetSheetParent(), sessionWindow->GetNumber());
    EXPECT_TRUE(controller->IsAnimating());
    EXPECT_EQ(sheetWindow->GetLabel("Progress"), std::optional<std::string>("animating"));
    // The button fits its translated title, at least 90 points wide.
    EXPECT_EQ(controller->GetCloseButton()->GetTitle(), "Close");
    EXPECT_GE(controller->GetCloseButton()->GetFrame().width, 90);

    // Shown again while it shows: the same sheet, not begun a second time.
    const int printsBefore = sheetWindow->GetPrintCount();
    sheet.ShowReconnectWindow();
    EXPECT_EQ(sheet.GetController(), controller);
    EXPECT_EQ(sheetWindow->GetPrintCount(), printsBefore);

    // The user gives up waiting.
    ASSERT_TRUE(klplatform::HandleWindowCommandLine(
        "press " + std::to_string(sheetWindow->GetNumber()) + " Close"));
    EXPECT_EQ(sessionWindowCloses, 1);
    EXPECT_FALSE(sheetWindow->IsVisible());
    EXPECT_EQ(sheetWindow->GetSheetParent(), 0);
    EXPECT_FALSE(sheet.GetController());
}

TEST_F(ReconnectSheetTest, HidingTheSheetAfterTheConnectionCameBackLeavesTheWindowOpen)
{
    sheet.ShowReconnectWindow();
    const auto first = sheet.GetController();
    ASSERT_TRUE(first);
    sheet.HideReconnectWindow();
    EXPECT_EQ(sessionWindowCloses, 0);
    EXPECT_FALSE(first->GetWindow()->IsVisible());
    EXPECT_FALSE(sheet.GetController());
    // Hidden twice: nothing to end.
    sheet.HideReconnectWindow();

    // The connection drops again: a new sheet.
    sheet.ShowReconnectWindow();
    ASSERT_TRUE(sheet.GetController());
    EXPECT_NE(sheet.GetController(), first);
    EXPECT_TRUE(sheet.GetController()->IsSheet());
    sheet.HideReconnectWindow();
    EXPECT_EQ(sessionWindowCloses, 0);
}

}  // namespace
}  // namespace klgui
