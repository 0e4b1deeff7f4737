/*
 * Drives the whiteboard widget with its tool box, settings popover and overlay through headless
 * windows, and checks what reaches the tool records, the printed lines and the drawing commands. A
 * press in the box selects a tool; mouse and key calls on the mediator then become commands, which
 * a recording renderer keeps in order. Further fixtures put the widget on two displays or install
 * the incoming side's services, and one test feeds it a partner's serialized commands. Displays,
 * held modifier keys, save panel answers and whiteboard services outlive a single test, so they
 * are reset afterwards. Where a creation or change posts work to the main thread, RunPending has
 * to come before the checks.
 */
#include "gui/widgets/whiteboard/CKLWidgetWhiteboardMac.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/display/MonitorInfo.h"
#include "gui/server/incoming/IncomingWhiteboardServices.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/ICommandRenderer.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardMediator.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardToolButton.h"
#include "gui/widgets/whiteboard/KLWidgetWhiteboardViewController.h"
#include "gui/widgets/whiteboard/ScreenshotAnswer.h"
#include "gui/widgets/whiteboard/WhiteboardServices.h"
#include "gui/widgets/whiteboard/WhiteboardToolChoices.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "platform/application/windows/input/WindowInput.h"
#include "platform/application/windows/panels/SavePanel.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ShownViews.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/gui/ManualMainThread.h"

namespace whiteboard_widget_test
{

using klgui::CKLWidgetWhiteboardMac;
using IKLWidgetWhiteboardRights = klgui::IKLWidgetWhiteboard;
using klgui::KLWidgetWhiteboardMediator;
using klgui::KLWidgetWhiteboardViewController;

// A session with fixed answers for the endpoint side and the access control, made active at
// construction, so that widgets can be created without a connection.
class WhiteboardTestSession : public klgui::CServerClientBaseGUI
{
public:
    WhiteboardTestSession() : CServerClientBaseGUI(MakeParam()) { SetActive(true); }
    int GetEndpointSide() const override { return 1; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

private:
    // Static because its result is an argument of the base class constructor, which runs before
    // this object's own members exist.
    static std::shared_ptr<klshared::CConnectParam> MakeParam()
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->SetConnectionMode(9);
        return param;
    }
};

// Keeps what the generator hands to this side's overlay.
class RecordingWhiteboardRenderer : public klgui::ICommandRenderer
{
public:
    // Keeps the commands in the order of arrival, so commands[0] is the first of a stroke and
    // back() the latest state. The tests cast the kept pointers back to the concrete command type.
    void Render(const klgui::WhiteboardCommandPtr& command) override
    {
        commands.push_back(command);
    }
    void OnTextStarted() override {}

    std::vector<klgui::WhiteboardCommandPtr> commands;
};

// Gives each test a fresh widget with its box window open and with the renderer replaced by a
// recorder.
class WhiteboardWidgetTest : public ::testing::Test
{
protected:
    // The order matters: the widget comes first, then its pending work, then the mediator and box
    // taken from it, and last the generator that the state update is to see. A failed ASSERT here
    // makes the framework skip the test body, so the tests use these pointers without checking
    // them again.
    void SetUp() override
    {
        // The manager returns a general widget pointer; the cast gives null if it created nothing
        // or another type.
        widget = std::dynamic_pointer_cast<CKLWidgetWhiteboardMac>(
            manager.CreateWidgetByType(klgui::kWidgetTypeWhiteboard, nullptr, session, false));
        ASSERT_NE(widget, nullptr);
        mainThread.RunPending();
        mediator = widget->WhiteboardMediator();
        ASSERT_NE(mediator, nullptr);
        box = std::dynamic_pointer_cast<KLWidgetWhiteboardViewController>(
            widget->GetViewController());
        ASSERT_NE(box, nullptr);
        window = box->GetWidgetWindow();
        // This side's overlay: a generator in local form over a recorder.
        generator = std::make_shared<klgui::CRenderCommandGenerator>(
            std::weak_ptr<klgui::ICommandRenderer>(renderer));
        generator->SetEnabled(true);
        widget->SetRenderCommandGenerator(generator);
        mediator->UpdateState();
    }
    // The held keys are global state. A Control key left set would make a later test's colour
    // press choose the border colour.
    void TearDown() override { klplatform::SetHeldModifierFlags(0); }

    // A line that is not there gives a readable text, so a comparison fails with a clear message.
    // The picture test passes the result to std::stoi, which throws on that text.
    std::string Line(const std::string& name) const
    {
        return window->GetLabel(name).value_or("<missing>");
    }

    // Members are destroyed in reverse order, so the generator, box and widget references go
    // before the manager, and the main thread goes last.
    kltest::ManualMainThread mainThread;
    klgui::CWidgetManager manager;
    std::shared_ptr<WhiteboardTestSession> session = std::make_shared<WhiteboardTestSession>();
    std::shared_ptr<CKLWidgetWhiteboardMac> widget;
    std::shared_ptr<KLWidgetWhiteboardMediator> mediator;
    std::shared_ptr<KLWidgetWhiteboardViewController> box;
    std::shared_ptr<klplatform::HeadlessWindow> window;
    // The fixture has to own the recorder, since the generator receives only a weak pointer to it.
    std::shared_ptr<RecordingWhiteboardRenderer> renderer =
        std::make_shared<RecordingWhiteboardRenderer>();
    std::shared_ptr<klgui::CRenderCommandGenerator> generator;
};

TEST_F(WhiteboardWidgetTest, APressedToolIsSelectedAndTheBoxPrintsWhatItDrawsWith)
{
    ASSERT_TRUE(window->GetContentView()->PressText("Pencil"));
    EXPECT_EQ(generator->GetToolType(), 1);
    // One press has to reach both places: the generator, which draws, and the widget, which holds
    // the tool number.
    EXPECT_EQ(widget->GetToolNumber(), 1);
    EXPECT_EQ(widget->GetViewMode(), 1);
    EXPECT_EQ(Line("Tool"), "Pencil");
    // No choice has been made yet, so these are the values the pencil's record starts with: colour
    // 5 and thickness 1.
    EXPECT_EQ(Line("Colour"), "5");
    EXPECT_EQ(Line("Thickness"), "1");
    EXPECT_EQ(Line("View mode"), "1");
    EXPECT_TRUE(box->GetToolButton(1)->IsSelected());
    EXPECT_FALSE(box->GetToolButton(0)->IsSelected());

    ASSERT_TRUE(window->GetContentView()->PressText("Rectangle"));
    EXPECT_EQ(Line("Tool"), "Rectangle");
    EXPECT_EQ(Line("Colour"), "7");
    EXPECT_EQ(Line("Border colour"), "0");
    EXPECT_EQ(Line("Thickness"), "0");

    ASSERT_TRUE(window->GetContentView()->PressText("Bubble"));
    // Font and size share one printed line, unlike colour and thickness.
    EXPECT_EQ(Line("Font"), "3, size 1");
}

// The box's state reaches the desktop as pictures, never as words or
// numbers: the pressed tool, and beside it the swatches and the line of
// the popover's choices that the printed lines name.
TEST_F(WhiteboardWidgetTest, TheDesktopShowsTheToolAndItsColoursAsPicturesNotWords)
{
    // The number is needed beside the name because the swatch pictures depend on the tool as well
    // as on the colour.
    const struct
    {
        const char* tool;
        int number;
        bool bordered;
    } cases[] = {
        {"Pencil", 1, false},
        {"Marker", 2, false},
        {"Rectangle", 4, true},
        {"Ellipse", 5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tool);
        ASSERT_TRUE(window->GetContentView()->PressText(c.tool));
        // The collected pointers point into this description, so it has to stay alive as long as
        // they are used.
        const klplatform::ViewDescription tree = window->GetContentView()->DescribeTree();
        std::vector<const klplatform::ViewDescription*> shown;
        kltest::CollectShownViews(tree, shown);
        std::map<std::string, std::string> pictures;
        for (const auto* view : shown)
        {
            // Printed lines can still be read with GetLabel, but none of them may be among the
            // views that are shown.
            EXPECT_NE(view->kind, klplatform::ViewKind::Row) << view->label << ": " << view->text;
            EXPECT_NE(view->text, c.tool);
            if (view->kind == klplatform::ViewKind::Image)
            {
                // Pictures are found by their tooltip. If two images had the same tooltip, the
                // later one would replace the earlier.
                pictures[view->toolTip] = view->picture.normal;
            }
        }
        const auto picture = [&](const std::string& tip)
        { return pictures.count(tip) != 0 ? pictures[tip] : std::string("<none>"); };
        using namespace klgui::whiteboard_choices;
        // The expected picture is worked out from the printed line, so the two outputs are checked
        // against each other. With "6" printed for tool 2, the swatch must be ColourPicture(2, 6,
        // false).
        EXPECT_EQ(picture("Colour"), ColourPicture(c.number, std::stoi(Line("Colour")), false));
        // Pencil and marker have no border colour, so there must be no image with this tooltip at
        // all.
        EXPECT_EQ(picture("Border colour"),
                  c.bordered ? ColourPicture(c.number, std::stoi(Line("Border colour")), false)
                             : "<none>");
        EXPECT_EQ(picture("Thickness"), ThicknessPicture(std::stoi(Line("Thickness")), false));
        EXPECT_TRUE(box->GetToolButton(c.number)->IsSelected());
    }
}

TEST_F(WhiteboardWidgetTest, TheSettingsPopoverStoresAChoiceAndControlPicksTheBorderColour)
{
    // Opening a tool's settings selects the tool too, without a press on its own button before.
    ASSERT_TRUE(window->GetContentView()->PressText("Rectangle settings"));
    EXPECT_EQ(widget->GetToolNumber(), 4);
    // The popover is a window of its own and is found by its title, not inside the box's window.
    auto popover =
        klplatform::HeadlessWindow::Find(klgui::KLWidgetWhiteboardToolConfigViewController::kTitle);
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->IsVisible());
    EXPECT_EQ(popover->GetLabel("Colour 7").value_or(""), "selected");
    ASSERT_TRUE(popover->GetContentView()->PressText("Colour 12"));
    // A choice closes the popover, which is why the loop below opens it again for each row.
    EXPECT_FALSE(popover->IsVisible());
    EXPECT_EQ(widget->GetToolProperties(4)->primaryColor, 12);
    EXPECT_EQ(Line("Colour"), "12");

    // Control alone: the border colour; Control with Shift: the fill.
    const struct
    {
        // The rows build on each other because they change the same record. The first keeps the 12
        // chosen above and sets border 3; that 3 stays through the next two rows until the last
        // one sets it to -1. Reordering the rows changes the expected numbers.
        std::uint32_t flags;
        const char* choice;
        int primary;
        int secondary;
    } cases[] = {
        {klplatform::kControlKeyFlag, "Colour 3", 12, 3},
        {klplatform::kControlKeyFlag | klplatform::kShiftKeyFlag, "Colour 9", 9, 3},
        {0, "No fill", -1, 3},
        {klplatform::kControlKeyFlag, "No fill", -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.choice);
        // The keys are released before the popover is opened and set again only for the choice, so
        // they can affect nothing but the colour press.
        klplatform::SetHeldModifierFlags(0);
        ASSERT_TRUE(window->GetContentView()->PressText("Rectangle settings"));
        popover = klplatform::HeadlessWindow::Find(
            klgui::KLWidgetWhiteboardToolConfigViewController::kTitle);
        ASSERT_NE(popover, nullptr);
        klplatform::SetHeldModifierFlags(c.flags);
        ASSERT_TRUE(popover->GetContentView()->PressText(c.choice));
        EXPECT_EQ(widget->GetToolProperties(4)->primaryColor, c.primary);
        EXPECT_EQ(widget->GetToolProperties(4)->secondaryColor, c.secondary);
    }
    // The generator draws with the stored choices.
    klplatform::SetHeldModifierFlags(0);
    // There is no mouse-up: the drag alone must already produce a rectangle, and the last recorded
    // command is the one examined.
    mediator->MouseDown({10, 10});
    mediator->MouseDragged({20, 20});
    ASSERT_FALSE(renderer->commands.empty());
    const auto rectangle =
        std::dynamic_pointer_cast<const klgui::CDrawRectCommand>(renderer->commands.back());
    ASSERT_NE(rectangle, nullptr);
    // The last row of the table left both colours at no fill, so the command must carry -1 twice.
    EXPECT_EQ(rectangle->GetPrimaryColour(), -1);
    EXPECT_EQ(rectangle->GetSecondaryColour(), -1);
}

TEST_F(WhiteboardWidgetTest, TheEraserOffersOnlyThicknessesAndTheCursorNoSettings)
{
    ASSERT_TRUE(window->GetContentView()->PressText("Eraser settings"));
    const auto popover =
        klplatform::HeadlessWindow::Find(klgui::KLWidgetWhiteboardToolConfigViewController::kTitle);
    ASSERT_NE(popover, nullptr);
    const auto& controller = box->GetToolConfigViewController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->GetColorItems().empty());
    EXPECT_TRUE(controller->GetFontItems().empty());
    EXPECT_FALSE(controller->ShowsNoFillColorButton());
    EXPECT_FALSE(controller->ShowsBorderColorInfo());
    EXPECT_EQ(controller->GetThicknessItems().size(), 5u);
    // An entry the tool does not offer has no label at all, which differs from a label that is
    // merely not selected.
    EXPECT_FALSE(popover->GetLabel("Colour 0").has_value());
    EXPECT_EQ(popover->GetLabel("Thickness 4").value_or(""), "selected");
    popover->GetContentView()->PressText("Thickness 2");
    EXPECT_EQ(widget->GetToolProperties(3)->thickness, 2);

    // The cursor has no settings entry; its button lets overlay clicks pass.
    EXPECT_TRUE(box->GetToolButton(0)->GetMenu().empty());
    EXPECT_TRUE(box->GetToolButton(0)->GetOverlayWindowShouldIgnoreMouseEvents());
    EXPECT_FALSE(box->GetToolButton(5)->GetOverlayWindowShouldIgnoreMouseEvents());
    // Nine is not among the tool numbers 0 to 7. Such a button lets clicks pass as the cursor's
    // does, although it was built with 5, and it has no picture name and no mouse-over image.
    klgui::KLWidgetWhiteboardToolButton button("Test", 5);
    button.SetToolType(9);
    EXPECT_TRUE(button.GetOverlayWindowShouldIgnoreMouseEvents());
    EXPECT_FALSE(button.ShouldShowMouseOverImage());
    EXPECT_EQ(button.NamedImageString(), "");
}

TEST_F(WhiteboardWidgetTest, OverlayPointsBecomeDesktopPixelsAndBack)
{
    // The rectangle's height serves to turn y around, since overlay points count from the bottom
    // and desktop pixels from the top; the offset is added afterwards.
    widget->SetMonitorRect(CRect(0, 0, 1920, 1080));
    widget->SetMonitorOffset(CPoint(1280, 0));
    // The fractions are dropped before the y is turned: x is 10 + 1280 = 1290 and y is 1080 - 20 =
    // 1060. Cutting off 1080 - 20.2 = 1059.8 afterwards would give 1059.
    const CPoint desktop = mediator->ConvertPointFromMac({10.7, 20.2});
    EXPECT_EQ(desktop.x, 1290);
    EXPECT_EQ(desktop.y, 1060);
    // The way back gives 1290 - 1280 = 10 and 1080 - 1060 = 20; the dropped fractions do not
    // return.
    const klgui::WhiteboardPoint back = mediator->ConvertPointToMac(desktop);
    EXPECT_EQ(back.x, 10);
    EXPECT_EQ(back.y, 20);
    // A partner's point far outside any monitor converts without overflow.
    const klgui::WhiteboardPoint far = mediator->ConvertPointToMac(CPoint(INT32_MIN, INT32_MIN));
    // The results, -2147484928 and 2147484728, do not fit in 32 bits, so the sums have to be
    // formed in double and not in int.
    EXPECT_EQ(far.x, static_cast<double>(INT32_MIN) - 1280);
    EXPECT_EQ(far.y, 1080 - static_cast<double>(INT32_MIN));
    EXPECT_EQ(mediator->ParticipantIdentifierToString(klhelper::ParticipantIdentifier(-42)), "-42");

    // A pencil stroke reaches the renderer in desktop pixels.
    ASSERT_TRUE(window->GetContentView()->PressText("Pencil"));
    mediator->MouseDown({10, 20});
    mediator->MouseDragged({30, 40});
    mediator->MouseUp({30, 40});
    ASSERT_GE(renderer->commands.size(), 2u);
    // The first command belongs to the start of the stroke, so its start point is the converted
    // mouse-down point, the same 1290 and 1060 as above. The total is only bounded from below,
    // which leaves open how many commands a drag makes.
    const auto line =
        std::dynamic_pointer_cast<const klgui::CDrawLineCommand>(renderer->commands[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetStartPoint().x, 1290);
    EXPECT_EQ(line->GetStartPoint().y, 1060);
    EXPECT_EQ(line->GetColour(), 5);
}

// Two displays side by side; the settings are made before the widget, so
// that its box follows "Current_Monitor" from the start.
class WhiteboardMonitorTest : public ::testing::Test
{
protected:
    // The fixture's members already exist when this body runs, but the widget is created later in
    // the test, so it finds both displays at its start.
    WhiteboardMonitorTest()
    {
        // The second display begins at x 1280, where the first one ends, and is 1920 wide. The
        // refresh has to follow, so that the monitor info is read from the new displays.
        klplatform::SetOnlineDisplays({{0, 0, 1280, 800}, {1280, 0, 1920, 800}});
        klshared::CMonitorInfo::RefreshMonitorInfo();
    }
    ~WhiteboardMonitorTest() override
    {
        // The display list is global, so it is emptied and read again; otherwise later tests would
        // still see two monitors.
        klplatform::SetOnlineDisplays({});
        klshared::CMonitorInfo::RefreshMonitorInfo();
    }

    // Declared first and therefore destroyed last, so the settings are still there while the
    // manager and the main thread are taken down.
    kltest::GuiSettingsFixture settings;
    kltest::ManualMainThread mainThread;
    klgui::CWidgetManager manager;
    std::shared_ptr<WhiteboardTestSession> session = std::make_shared<WhiteboardTestSession>();
};

TEST_F(WhiteboardMonitorTest, TheWidgetTakesTheShownMonitorsPlaceAtTheStartAndOnEveryChange)
{
    const auto widget = std::dynamic_pointer_cast<CKLWidgetWhiteboardMac>(
        manager.CreateWidgetByType(klgui::kWidgetTypeWhiteboard, nullptr, session, false));
    ASSERT_NE(widget, nullptr);
    mainThread.RunPending();
    // The box is built when its panel shows it.
    ASSERT_NE(widget->GetViewController()->GetWidgetWindow(), nullptr);
    // The rectangle carries the size only and starts at 0, 0; where the monitor lies on the
    // desktop is kept apart in the offset.
    EXPECT_EQ(widget->GetMonitorRect(), CRect(0, 0, 1280, 800));
    EXPECT_EQ(widget->GetMonitorOffset().x, 0);
    EXPECT_EQ(widget->GetMonitorOffset().y, 0);

    // The second monitor is shown: desktop points lie 1280 pixels further right.
    settings.Set(klshared::UserSettingsKeys::Current_Monitor, klhelper::PropertyValue(1));
    mainThread.RunPending();
    // The setting counts from zero, so the value 1 means the second display.
    EXPECT_EQ(widget->GetMonitorRect(), CRect(0, 0, 1920, 800));
    EXPECT_EQ(widget->GetMonitorOffset().x, 1280);
    EXPECT_EQ(widget->GetMonitorOffset().y, 0);
    // The mediator uses the new offset at once: 10 + 1280 = 1290.
    EXPECT_EQ(widget->WhiteboardMediator()->ConvertPointFromMac({10, 20}).x, 1290);

    // A monitor that is not there keeps the place the widget had.
    settings.Set(klshared::UserSettingsKeys::Current_Monitor, klhelper::PropertyValue(5));
    mainThread.RunPending();
    // With two displays the index 5 matches nothing, and the offset stays at 1280 instead of
    // falling back to 0.
    EXPECT_EQ(widget->GetMonitorOffset().x, 1280);
}

TEST_F(WhiteboardWidgetTest, DeleteTypesOneBackspaceAndAKeyWithoutCharactersNothing)
{
    ASSERT_TRUE(window->GetContentView()->PressText("Text"));
    // A click opens the text.
    mediator->MouseDown({40, 50});
    mediator->MouseUp({40, 50});
    // Only the characters are filled in, so the outcome depends on the text of the key and on no
    // key code.
    const auto typed = [this](const std::string& characters)
    {
        klplatform::KeyInput key;
        key.characters = characters;
        mediator->KeyDown(key);
    };
    // The placeholder stands both for an empty recorder and for a last command that is not a text
    // command, so either case fails the comparison instead of using a null pointer.
    const auto lastText = [this]() -> std::wstring
    {
        const auto text = renderer->commands.empty()
                              ? nullptr
                              : std::dynamic_pointer_cast<const klgui::CDrawTextCommand>(
                                    renderer->commands.back());
        return text ? text->GetText() : L"<no text>";
    };
    typed("ab");
    // Each text command carries the whole text so far and not just the added characters, so
    // looking at the last one is enough.
    EXPECT_EQ(lastText(), L"ab");
    // 0x7f is the delete character. It must take away one character and must not be added to the
    // text itself.
    typed(std::string(1, '\x7f'));
    EXPECT_EQ(lastText(), L"a");
    // The number of commands is compared and not the text, because a needless repeat of the same
    // text would leave lastText unchanged.
    const std::size_t before = renderer->commands.size();
    typed("");
    EXPECT_EQ(renderer->commands.size(), before);
}

TEST_F(WhiteboardWidgetTest, TheScreenshotIsSavedAsAPngOfItsSizeAndAShortOneIsRefused)
{
    // The process id keeps the folders of test runs apart that go on at the same time.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("whiteboard-shot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    klgui::ScreenshotPicture picture;
    picture.width = 3;
    picture.height = 2;
    // Blue, green, red and an unused byte per pixel.
    for (int i = 0; i < 6; ++i)
    {
        // Each pixel takes four bytes, so 3 by 2 pixels need 24. Red counts from 0 to 5, and the
        // first pixel is blue 0x10, green 0x20, red 0.
        picture.pixels.insert(picture.pixels.end(), {0x10, 0x20, static_cast<std::uint8_t>(i), 0});
    }
    // The answer has to be queued before the save asks for a name. It has no extension on purpose:
    // the file is expected as "board.png".
    klplatform::SavePanel::Shared().QueueAnswer((folder / "board").string());
    ASSERT_TRUE(mediator->SaveScreenshot(picture));
    EXPECT_EQ(klplatform::SavePanel::Shared().GetLastOptions()->fileName, "screenshot");
    EXPECT_EQ(widget->GetToolNumber(), 0);
    const std::string file = (folder / "board.png").string();
    // python reads the file back: its size and the first pixel's red.
    const std::string check =
        "python3 -c \"import struct,sys,zlib; d=open(sys.argv[1],'rb').read(); "
        "w,h=struct.unpack('>II',d[16:24]); i=d.index(b'IDAT'); n=struct.unpack('>I',d[i-4:i])[0]; "
        "r=zlib.decompress(d[i+4:i+4+n]); sys.exit(0 if (w,h)==(3,2) and "
        "r[1:4]==bytes([0,0x20,0x10]) "
        "else 1)\" " +
        file;
    // A PNG holds width and height as big-endian numbers in bytes 16 to 23. Each unpacked row
    // starts with a filter byte, so r[1:4] is the first pixel, now in the order red, green, blue:
    // 0, 0x20, 0x10. A failed comparison or an exception in the script gives a non-zero status.
    // The check needs python3 on the path.
    EXPECT_EQ(std::system(check.c_str()), 0);

    // One byte less leaves 23 where 24 are needed, so the save must return false and leave no file
    // behind.
    picture.pixels.pop_back();
    klplatform::SavePanel::Shared().QueueAnswer((folder / "short.png").string());
    EXPECT_FALSE(mediator->SaveScreenshot(picture));
    EXPECT_FALSE(std::filesystem::exists(folder / "short.png"));
    // The panel is shared, so an answer that the refused save did not take could otherwise be
    // given to a later test.
    klplatform::SavePanel::Shared().ClearAnswers();
    std::filesystem::remove_all(folder);
}

// A partner's commands draw on this side's overlay only while the partner
// holds the right to draw in the session's participant list; the commands
// of one without it are dropped and said once in the log. A session whose
// list does not hold the own participant is a session of two, where the
// partner draws.
TEST(WhiteboardDrawRightTest, APartnersCommandsDrawOnlyWithTheRightToDraw)
{
    const klhelper::ParticipantIdentifier own{7, 420};
    const klhelper::ParticipantIdentifier partner{1000001, 11};
    const klhelper::ParticipantIdentifier stranger{1000002, 12};
    struct Case
    {
        // The list flag decides whether the session knows its participants at all; granted has a
        // meaning only when it is set. The last field is the number of shapes expected on the
        // overlay.
        const char* what;
        bool list;
        bool granted;
        klhelper::ParticipantIdentifier sender;
        std::size_t shapes;
    };
    const Case cases[] = {
        {"with the right", true, true, partner, 1},
        {"without the right", true, false, partner, 0},
        {"a sender outside the list", true, true, stranger, 0},
        {"no sender", true, true, klhelper::InvalidParticipantIdentifier, 0},
        {"a session of two", false, false, partner, 1},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.what);
        // Everything from the endpoint to the widget is made anew for each case, so neither a
        // right nor the fact that a drop was already logged carries over.
        const auto endpoint = std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
        kltest::ScopedSessionEndpoint installed{endpoint};
        kltest::ManualMainThread mainThread;
        klgui::CWidgetManager manager;
        const auto session = std::make_shared<WhiteboardTestSession>();
        // Without this block the participant list does not contain the own participant, which is
        // the session of two in the last case.
        if (entry.list)
        {
            const auto participants = session->GetParticipantManager();
            ASSERT_NE(participants, nullptr);
            participants->SetMyParticipantIdentifier(own);
            // The synchronisation is started and reported complete before anyone is added, so the
            // participants below join a list that is already in step.
            participants->SetSynchronisationRunning();
            participants->Received_MeetingCommand(
                kltest::ScriptedNetworkSide::SynchronizationComplete());
            // Both participants get the same role, so the first two cases differ only in the grant
            // that follows.
            for (const auto& participant : {own, partner})
            {
                participants->AddOrUpdateParticipant(*kltest::ScriptedNetworkSide::Participant(
                    participant, klhelper::RoleSpectator, L"Someone"));
            }
            if (entry.granted)
            {
                participants->AddRights(partner, IKLWidgetWhiteboardRights::kDrawRight,
                                        IKLWidgetWhiteboardRights::kRightBits);
            }
        }
        const auto widget = std::dynamic_pointer_cast<CKLWidgetWhiteboardMac>(
            manager.CreateWidgetByType(klgui::kWidgetTypeWhiteboard, nullptr, session, false));
        ASSERT_NE(widget, nullptr);
        mainThread.RunPending();
        // The overlay is enabled and made visible before its view is fetched, because the shapes
        // are counted on that view.
        widget->SetOverlayEnabled(true);
        widget->WhiteboardMediator()->SetWhiteboardOverlayVisible(true);
        const auto view = widget->WhiteboardMediator()->OverlayView();
        ASSERT_NE(view, nullptr);

        // The capture starts right before the commands are sent, so messages from the setup are
        // not counted.
        kltest::LogFileCapture log;
        // The phases 0, 1 and 2 make up one stroke with the segments 0 to 10, 10 to 20 and 20 to
        // 30 in x. Three accepted commands must therefore end up as one shape.
        for (int phase = 0; phase < 3; ++phase)
        {
            auto wire = klgui::CDrawLineCommand(phase, CPoint{10 * phase, 10},
                                                CPoint{10 * phase + 10, 10}, 4, 1)
                            .Serialize(own);
            // The case without a sender leaves this parameter out. Its commands must be dropped
            // although they were serialized with the own identifier.
            if (entry.sender != klhelper::InvalidParticipantIdentifier)
            {
                wire->AddParam(klhelper::BCommand::kParamParticipant,
                               klhelper::SerializeParticipantIdentifier(entry.sender));
            }
            widget->ReceivedDrawCommand(*wire);
        }
        mainThread.RunPending();
        EXPECT_EQ(view->DescribeShapes().size(), entry.shapes);
        // Three commands are dropped but only one message is allowed, since a whole stroke would
        // otherwise fill the log.
        EXPECT_EQ(log.CountContaining("without the right to draw dropped"),
                  entry.shapes == 0 ? 1u : 0u);
    }
}

// The incoming side of the application, whose session manager answers the
// whiteboard's question whether this process holds an incoming meeting.
class WhiteboardSessionKindTest : public kltest::IncomingFixture
{
protected:
    // The services are installed before the test creates its widget, so the question about an
    // incoming meeting already has an answer when the first kind is set.
    WhiteboardSessionKindTest()
    {
        klgui::WhiteboardServices services;
        klgui::FillIncomingWhiteboardServices(services);
        klgui::SetWhiteboardServices(std::move(services));
    }
    // The services are global, so an empty set replaces them before the fixture's session objects
    // go away.
    ~WhiteboardSessionKindTest() override { klgui::SetWhiteboardServices({}); }

    kltest::ManualMainThread ownMainThread;
    // Not to be confused with the base fixture's manager, which the test asks for the running
    // meeting.
    klgui::CWidgetManager widgets;
    std::shared_ptr<WhiteboardTestSession> session = std::make_shared<WhiteboardTestSession>();
};

TEST_F(WhiteboardSessionKindTest, TheDirectionMovesTheOverlayOnlyWhileNoIncomingMeetingRuns)
{
    const auto widget = std::dynamic_pointer_cast<CKLWidgetWhiteboardMac>(
        widgets.CreateWidgetByType(klgui::kWidgetTypeWhiteboard, nullptr, session, false));
    ASSERT_NE(widget, nullptr);
    ownMainThread.RunPending();
    // Pending work runs before the overlay is looked at. The stored kind is checked on every call,
    // because it must be kept even when the overlay does not move.
    const auto setKind = [&](int kind)
    {
        widget->SetSessionKind(kind);
        ownMainThread.RunPending();
        EXPECT_EQ(widget->GetSessionKind(), kind) << "the kind is stored in every case";
    };

    // An incoming remote-control session is no meeting: the side whose
    // screen is shown draws into its own overlay, the viewer sends.
    ASSERT_NE(Announce(10, 1), nullptr);
    setKind(2);
    // The comparison is with an optional that holds false, so an overlay whose state was never set
    // would fail here too. With the overlay off there must be no local renderer either.
    EXPECT_EQ(widget->GetOverlayState(), std::optional<bool>(false));
    EXPECT_EQ(widget->GetLocalRenderer(), nullptr);
    setKind(1);
    EXPECT_EQ(widget->GetOverlayState(), std::optional<bool>(true));
    EXPECT_NE(widget->GetLocalRenderer(), nullptr);
    // The overlay is still on from kind 1, so an unchanged true shows that this kind was ignored.
    setKind(5);
    EXPECT_EQ(widget->GetOverlayState(), std::optional<bool>(true)) << "other kinds move nothing";

    // In an incoming meeting neither direction moves the overlay.
    ASSERT_NE(Announce(20, 9), nullptr);
    ASSERT_NE(manager->FindMeetingSession(), nullptr);
    // Kind 2 switched the overlay off above. Now it is on and has to stay on, because a meeting is
    // running.
    setKind(2);
    EXPECT_EQ(widget->GetOverlayState(), std::optional<bool>(true));
    EXPECT_NE(widget->GetLocalRenderer(), nullptr);
    // Switched off by hand first, so that kind 1, which would turn it on outside a meeting, has
    // something it could change. Without this step the second direction would prove nothing.
    widget->SetOverlayEnabled(false);
    setKind(1);
    EXPECT_EQ(widget->GetOverlayState(), std::optional<bool>(false));
    EXPECT_EQ(widget->GetLocalRenderer(), nullptr);
}

}  // namespace whiteboard_widget_test
