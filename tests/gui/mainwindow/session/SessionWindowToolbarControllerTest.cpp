#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/KLObservableObject.h"
#include "gui/mainwindow/controls/KLSegmentedControl.h"
#include "gui/mainwindow/controls/toolbar/WindowToolbar.h"
#include "gui/mainwindow/session/ClientWindowToolbarBaseController.h"
#include "gui/mainwindow/session/SessionPlayerWindowToolbarController.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klgui
{
namespace
{

// A session window's controller: a window, the model, the clicks.
class RecordingWindowController : public ToolbarWindowController
{
public:
    explicit RecordingWindowController(const std::string& title)
        : window(klplatform::HeadlessWindow::Create(title))
    {
        window->SetFrame({0, 0, 900, 500});
    }
    std::shared_ptr<klplatform::HeadlessWindow> GetToolbarWindow() const override { return window; }
    std::shared_ptr<KLObservableObject> GetToolbarModel() const override { return model; }
    void ToolbarClicked(int tag) override { clicked.push_back(tag); }

    const std::shared_ptr<klplatform::HeadlessWindow> window;
    const std::shared_ptr<KLObservableObject> model = std::make_shared<KLObservableObject>();
    std::vector<int> clicked;
};

// The toolbar's line as the window prints it.
std::string ToolbarLine(klplatform::HeadlessWindow& window)
{
    testing::internal::CaptureStdout();
    window.Print();
    const std::string printed = testing::internal::GetCapturedStdout();
    const auto start = printed.find("  Toolbar: ");
    if (start == std::string::npos)
    {
        return "(no toolbar)";
    }
    const auto end = printed.find('\n', start);
    return printed.substr(start + 11, end - start - 11);
}

std::vector<std::string> Identifiers(const WindowToolbar& toolbar)
{
    std::vector<std::string> identifiers;
    for (const auto& item : toolbar.GetItems())
    {
        identifiers.push_back(item->GetIdentifier());
    }
    return identifiers;
}

class SessionPlayerToolbarTest : public ::testing::Test
{
protected:
    SessionPlayerToolbarTest()
    {
        controller = ClientWindowToolbarBaseController::ToolbarControllerWithWindowController<
            SessionPlayerWindowToolbarController>(windowController);
        controller->Activate();
        windowController->window->Show();
    }
    ~SessionPlayerToolbarTest() override
    {
        testing::internal::CaptureStdout();
        windowController->window->Hide();
        testing::internal::GetCapturedStdout();
    }

    void SetHidden(const std::string& keyPath, bool hidden)
    {
        windowController->model->SetValue(keyPath, hidden);
    }
    std::string Line() { return ToolbarLine(*windowController->window); }

    const std::shared_ptr<RecordingWindowController> windowController =
        std::make_shared<RecordingWindowController>("Session Player");
    std::shared_ptr<SessionPlayerWindowToolbarController> controller;
};

const std::string kPlayerSegments =
    "[session_player_toolbar_play] [session_player_toolbar_pause] [session_player_toolbar_stop] "
    "[session_player_toolbar_rewind] [session_player_toolbar_forward]";

TEST_F(SessionPlayerToolbarTest, TheGroupsComeAndGoInTheirBandsAroundTheTwoFlexibleSpaces)
{
    // Activated: two flexible spaces, icons only, customisable, the three
    // descriptions in their order.
    EXPECT_EQ(Line(), "~ ~");
    EXPECT_EQ(controller->GetToolbar()->GetDisplayMode(), 2);
    EXPECT_TRUE(controller->GetToolbar()->GetAllowsUserCustomization());
    ASSERT_EQ(controller->GetToolbarItemParameters().size(), 3u);
    EXPECT_EQ(controller->GetToolbarItemParameters()[1]->subToolbarItemParameters.size(), 4u);

    SetHidden("timerHidden", false);
    SetHidden("playerHidden", false);
    SetHidden("closeHidden", false);
    const std::string full =
        "[session_player_toolbar_close] ~ " + kPlayerSegments + " \"00:00 / 00:00\" ~";
    EXPECT_EQ(Line(), full);

    struct Case
    {
        const char* keyPath;
        std::string hiddenLine;
    };
    const Case cases[] = {
        {"closeHidden", "~ " + kPlayerSegments + " \"00:00 / 00:00\" ~"},
        {"timerHidden", "[session_player_toolbar_close] ~ " + kPlayerSegments + " ~"},
        {"playerHidden", "[session_player_toolbar_close] ~ \"00:00 / 00:00\" ~"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keyPath);
        SetHidden(c.keyPath, true);
        EXPECT_EQ(Line(), c.hiddenLine);
        // Hidden twice: nothing more leaves.
        SetHidden(c.keyPath, true);
        EXPECT_EQ(Line(), c.hiddenLine);
        SetHidden(c.keyPath, false);
        EXPECT_EQ(Line(), full);
        // Shown twice: no second item.
        SetHidden(c.keyPath, false);
        EXPECT_EQ(Line(), full);
    }
    EXPECT_EQ(
        Identifiers(*controller->GetToolbar()),
        (std::vector<std::string>{"Close", "FlexibleSpace", "Player", "Timer", "FlexibleSpace"}));

    controller->Deactivate();
    EXPECT_EQ(Line(), "(no toolbar)");
}

TEST_F(SessionPlayerToolbarTest, SegmentsFollowTheirBindingsAndClicksReachTheWindowWithTheirTags)
{
    SetHidden("closeHidden", false);
    SetHidden("playerHidden", false);
    SetHidden("timerHidden", false);
    const auto& model = windowController->model;
    model->SetValue("sessionPlayerStartEnabled", false);
    model->SetValue("sessionPlayerTimerLabel", std::string("01:05 / 12:40"));
    EXPECT_EQ(Line(),
              "[session_player_toolbar_close] ~ [session_player_toolbar_play (disabled)] "
              "[session_player_toolbar_pause] [session_player_toolbar_stop] "
              "[session_player_toolbar_rewind] [session_player_toolbar_forward] "
              "\"01:05 / 12:40\" ~");
    // One key drives pause, rewind and forward.
    model->SetValue("sessionPlayerStartEnabled", true);
    model->SetValue("sessionPlayerPauseEnabled", false);
    EXPECT_EQ(Line(),
              "[session_player_toolbar_close] ~ [session_player_toolbar_play] "
              "[session_player_toolbar_pause (disabled)] [session_player_toolbar_stop] "
              "[session_player_toolbar_rewind (disabled)] "
              "[session_player_toolbar_forward (disabled)] \"01:05 / 12:40\" ~");
    model->SetValue("sessionPlayerPauseEnabled", true);

    // Each segment clicked in the middle.
    const auto player = controller->FindToolbarItemInToolbarWithIdentifier("Player");
    const auto close = controller->FindToolbarItemInToolbarWithIdentifier("Close");
    ASSERT_TRUE(player && close);
    const auto control = std::dynamic_pointer_cast<KLToolbarSegmentedControl>(player->view);
    ASSERT_TRUE(control);
    const auto closeFrame = close->view->GetFrameInWindow();
    EXPECT_TRUE(windowController->window->Click(closeFrame.x + closeFrame.width / 2,
                                                closeFrame.y + closeFrame.height / 2));
    const auto frame = control->GetFrameInWindow();
    const double segmentWidth = frame.width / control->GetSegmentCount();
    for (int segment = 0; segment < control->GetSegmentCount(); ++segment)
    {
        EXPECT_TRUE(windowController->window->Click(frame.x + segmentWidth * (segment + 0.5),
                                                    frame.y + frame.height / 2));
    }
    EXPECT_EQ(windowController->clicked, (std::vector<int>{210, 220, 230, 240, 250, 260}));

    // The default and alternate images of the close button.
    const auto closeControl = std::dynamic_pointer_cast<KLToolbarSegmentedControl>(close->view);
    ASSERT_TRUE(closeControl);
    controller->ShowAlternateImage("Close");
    EXPECT_EQ(closeControl->GetSegmentImage(0), closeControl->GetAlternateImage());
    controller->ShowDefaultImage("Close");
    EXPECT_EQ(closeControl->GetSegmentImage(0).name, "session_player_toolbar_close");
    controller->ShowDefaultImage("Nothing");
}

// A controller over descriptions of every band and kind.
class BandsController : public ClientWindowToolbarBaseController
{
public:
    using ClientWindowToolbarBaseController::ClientWindowToolbarBaseController;

    KLToolbarItemParameters DefaultToolbarItemParameters() const override
    {
        struct Row
        {
            const char* identifier;
            int type;
            int position;
        };
        const Row rows[] = {
            {"Early", KLToolbarItemParameter::kSegmented, 5},
            {"SameSlot", KLToolbarItemParameter::kLabel, 5},
            {"Middle", KLToolbarItemParameter::kLabel, 150},
            {"Late", KLToolbarItemParameter::kSpacer, 250},
            {"Stretch", KLToolbarItemParameter::kFlexibleSpace, 60},
            {"Odd", 7, 10},
        };
        KLToolbarItemParameters entries;
        for (const Row& row : rows)
        {
            auto entry = std::make_shared<KLToolbarItemParameter>();
            entry->identifier = row.identifier;
            entry->label = row.identifier;
            entry->type = row.type;
            entry->position = row.position;
            entry->tag = row.position;
            entry->image = {std::string(row.identifier) + "_image", 16, 16};
            entries.push_back(entry);
        }
        return entries;
    }
};

TEST(ClientWindowToolbarBaseControllerTest, PositionsDecideTheBandAndATakenSlotRefusesTheItem)
{
    const auto windowController = std::make_shared<RecordingWindowController>("Bands");
    const auto controller =
        ClientWindowToolbarBaseController::ToolbarControllerWithWindowController<BandsController>(
            windowController);
    controller->Activate();
    WindowToolbar& toolbar = *controller->GetToolbar();
    const auto flexible = std::string(WindowToolbar::kFlexibleSpaceIdentifier);

    controller->InsertItemWithItemIdentifier("Late");
    controller->InsertItemWithItemIdentifier("Middle");
    controller->InsertItemWithItemIdentifier("Early");
    EXPECT_EQ(Identifiers(toolbar),
              (std::vector<std::string>{"Early", flexible, "Middle", flexible, "Late"}));
    // The slot of position 5 is taken; unknown identifiers and kinds give
    // no item.
    controller->InsertItemWithItemIdentifier("SameSlot");
    controller->InsertItemWithItemIdentifier("Odd");
    controller->InsertItemWithItemIdentifier("Unknown");
    EXPECT_EQ(toolbar.GetItems().size(), 5u);
    // A flexible space of a description is the toolbar's own kind.
    controller->InsertItemWithItemIdentifier("Stretch");
    EXPECT_EQ(Identifiers(toolbar),
              (std::vector<std::string>{"Early", flexible, flexible, "Middle", flexible, "Late"}));

    // Without the flexible spaces the index runs past the end: clamped.
    controller->RemoveToolbarItemWithIdentifier("Late");
    controller->RemoveToolbarItemWithIdentifier("Middle");
    controller->RemoveToolbarItemWithIdentifier("Early");
    controller->RemoveToolbarItemWithIdentifier(flexible);
    controller->RemoveToolbarItemWithIdentifier(flexible);
    controller->RemoveToolbarItemWithIdentifier("Early");
    EXPECT_EQ(Identifiers(toolbar), (std::vector<std::string>{flexible}));
    controller->InsertItemWithItemIdentifier("Late");
    EXPECT_EQ(Identifiers(toolbar), (std::vector<std::string>{flexible, "Late"}));

    // The delegate serves its own toolbar only.
    const WindowToolbar other("other");
    EXPECT_FALSE(controller->ItemForItemIdentifier(other, "Early"));
    EXPECT_FALSE(controller->AllowedItemIdentifiers(other));
    EXPECT_FALSE(controller->DefaultItemIdentifiers(other));
    EXPECT_TRUE(controller->ItemForItemIdentifier(toolbar, "Early"));
    EXPECT_EQ(controller->AllowedItemIdentifiers(toolbar),
              (std::vector<std::string>{flexible, WindowToolbar::kSeparatorIdentifier}));
    // Each controller names its toolbar by a number of its own.
    const auto second =
        ClientWindowToolbarBaseController::ToolbarControllerWithWindowController<BandsController>(
            windowController);
    EXPECT_NE(second->GetToolbarIdentifier(), controller->GetToolbarIdentifier());
    EXPECT_NO_THROW(std::stoll(controller->GetToolbarIdentifier()));
}

}  // namespace
}  // namespace klgui
