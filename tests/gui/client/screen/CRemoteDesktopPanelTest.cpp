/*
 * Drives one remote screen's panel with view events and checks the commands sent to the partner,
 * the bitmaps, the notices and the video notifications. Display parameters have to come first
 * where a position is sent, because they give the height for turning the bottom-up view
 * coordinates round. After that a mouse event may become a mouse command, a window selection, a
 * pointer marker or a whiteboard stroke, depending on the state of the session. Time is the now
 * member, and work for the main thread collects in posted until RunMainThread. Reading sent
 * commands also removes them, so each check sees what came since the last one.
 */
#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/events/NotificationCenter.h"

#include "codec/bitmap/CBitmapBuffer.h"
#include "core/wire/BCommand.h"
#include "gui/client/controller/ObservableValue.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/VideoFrameNotifications.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/screen/view/MouseEventWrapper.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/whiteboard/CRenderCommandGenerator.h"
#include "gui/widgets/whiteboard/IKLWidgetWhiteboard.h"
#include "gui/widgets/whiteboard/commands/WhiteboardDrawCommands.h"
#include "media/video/CVideoFrame.h"
#include "platform/application/windows/input/ModifierKeys.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/client/RemoteScreenTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWhiteboard.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kPanelSession = 7610;
constexpr std::uint32_t kPanelStream = 5;
// The eight bytes all differ, so a wrong byte order shows: the two halves are sent as 8, 7, 6, 5,
// 4, 3, 2, 1.
const ParticipantIdentifier kOwnIdentifier(0x01020304, 0x05060708u);

// Display parameters of a partner whose shown monitor starts at (originX,
// originY) and whose screen is `realHeight` high (0: the bitmap's height).
BCommand PanelDisplayParameters(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                std::uint32_t realHeight = 0, std::int32_t originX = 0,
                                std::int32_t originY = 0)
{
    BCommand command(1, 4, nullptr);
    command.AddParamUInt(0, width);
    command.AddParamUInt(1, height);
    command.AddParamUInt(2, depth);
    // A negative origin keeps its bit pattern in the unsigned parameter.
    command.AddParamUInt(9, static_cast<std::uint32_t>(originX));
    command.AddParamUInt(10, static_cast<std::uint32_t>(originY));
    // Zero leaves the parameter out altogether, so the receiver meets a missing value and not a
    // zero.
    if (realHeight != 0)
    {
        command.AddParamUInt(26, realHeight);
    }
    return command;
}

// One remote screen of a remote-control session in a recording tab, with
// a manual clock and a main thread that the test runs by hand.
class CRemoteDesktopPanelTest : public kltest::ClientFixture
{
protected:
    CRemoteDesktopPanelTest() : ClientFixture(kPanelSession)
    {
        // Has to come before the remote desktop is made, so that what is sent from then on can be
        // read by the tests.
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kOwnIdentifier);
        desktop =
            client->CreateRemoteDesktop(kPanelStream, ParticipantIdentifier(510, kPanelSession), 1);
        // Creating the desktop opens its tab in the windows member, so there is a tab at position
        // 0 by now.
        tab = windows.Tabs().at(0);
        panel = tab->GetRemoteDesktopPanel();
        // From here time stands still unless a test moves it, and posted work waits for
        // RunMainThread.
        panel->SetTickSource([this] { return now; });
        panel->SetMainThreadPoster([this](std::function<void()> work)
                                   { posted.push_back(std::move(work)); });
        // Discards mouse commands from the set-up, so that tests count from zero.
        TakeSentOf(4, 4);
    }

    void Receive(const BCommand& command)
    {
        // Handed straight to the desktop as its own copy, without passing the socket.
        desktop->ReceivedCommand(std::make_shared<BCommand>(command));
    }
    void RunMainThread()
    {
        std::vector<std::function<void()>> work;
        // Swapped out before it runs: work that posts more work then adds to an empty list instead
        // of the one being walked, and the new work waits for the next call.
        work.swap(posted);
        for (auto& each : work)
        {
            each();
        }
    }
    // The sent commands of a type as (buttons, x, y, wheel, horizontal).
    struct Mouse
    {
        std::uint32_t buttons;
        std::int32_t x;
        std::int32_t y;
        std::int32_t wheel;
        std::uint8_t horizontal;
        bool operator==(const Mouse& other) const
        {
            return buttons == other.buttons && x == other.x && y == other.y &&
                   wheel == other.wheel && horizontal == other.horizontal;
        }
    };
    std::vector<Mouse> SentMouse()
    {
        std::vector<Mouse> found;
        // Taking empties the record, so a second call returns just the commands sent in between.
        for (const BCommand& command : TakeSentOf(4, 4))
        {
            // The getters return a pair of length and value; the value is the second part.
            found.push_back({command.GetParamUInt(0).second, command.GetParamInt(1).second,
                             command.GetParamInt(2).second, command.GetParamInt(3).second,
                             command.GetParamUChar(4).second});
        }
        return found;
    }
    void WithdrawInput()
    {
        auto withdrawn = kltest::PartnerCommand(19);
        const std::uint8_t yes = 1;
        withdrawn->AddParam(0, &yes, 1);
        client->Received_KLCommand(withdrawn);
        // On failure this leaves the helper only; the calling test goes on.
        ASSERT_FALSE(client->IsInputAllowed());
    }

    // Declared before the client and the desktop, so it exists before a tab is opened and is
    // destroyed after them.
    kltest::ScopedScreenWindows windows;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    std::shared_ptr<CRemoteDesktop> desktop;
    std::shared_ptr<kltest::RecordingScreenTab> tab;
    std::shared_ptr<CRemoteDesktopPanel> panel;
    // Milliseconds, as the tick source gives them to the panel.
    std::uint32_t now = 50000;
    std::vector<std::function<void()>> posted;
};

TEST_F(CRemoteDesktopPanelTest, MouseCommandCarriesItsParametersInTheirWidths)
{
    Receive(PanelDisplayParameters(100, 100, 32));
    // The view counts y from the bottom: 90 in a picture 100 high is row 10 from the top.
    panel->ForwardMouseEvent(10, 90, 1, true, -120, true);
    const auto sent = TakeSentOf(4, 4);
    ASSERT_EQ(sent.size(), 1u);
    struct Expected
    {
        std::uint8_t number;
        std::vector<std::uint8_t> bytes;
    };
    // Numbers go out with the lowest byte first. The wheel arrives as 16 bits and is sent as 32,
    // so -120, or 0xFF88, has to become 0xFFFFFF88 and not 0x0000FF88. The horizontal flag is a
    // single byte.
    const Expected expected[] = {
        {254, {4}},
        {245, {1, 0, 0, 0}},
        {247, {8, 7, 6, 5, 4, 3, 2, 1}},
        {0, {1, 0, 0, 0}},
        {1, {10, 0, 0, 0}},
        {2, {10, 0, 0, 0}},
        {3, {0x88, 0xFF, 0xFF, 0xFF}},  // -120
                                        // sign-extended
        {4, {1}},
    };
    for (const Expected& e : expected)
    {
        // Converted because an 8-bit number would be printed as a character.
        SCOPED_TRACE(static_cast<int>(e.number));
        const klhelper::ByteArrayTuple value = sent[0].GetParam(e.number);
        // The width is part of what the partner reads, so the length is checked before the bytes;
        // this also keeps the comparison within the parameter.
        ASSERT_EQ(value.Length(), e.bytes.size());
        EXPECT_EQ(std::vector<std::uint8_t>(value.Data(), value.Data() + value.Length()), e.bytes);
    }
}

TEST_F(CRemoteDesktopPanelTest, ViewPointsBecomeThePartnersVirtualDesktopPixels)
{
    // Half scale: the bitmap is 800 high for a 1600-pixel screen, shown
    // from the monitor at (1920, 0).
    Receive(PanelDisplayParameters(1280, 800, 32, 1600, 1920, 0));
    panel->ForwardMouseEvent(100, 700, 1, true, 0, false);
    // The factor is 1600 / 800 = 2. x is 100 * 2 + 1920 = 2120, and y is (800 - 700) * 2 = 200.
    EXPECT_EQ(SentMouse(), (std::vector<Mouse>{{1, 2120, 200, 0, 0}}));

    // Without a remote screen nothing is sent and nothing kept.
    panel->SetRemoteDesktop(std::weak_ptr<CRemoteDesktop>());
    panel->ForwardMouseEvent(5, 5, 1, false, 0, false);
    // An interval of 0 would let a kept position out at once, so the empty result shows that none
    // was kept.
    panel->SendPendingMouseMove(0);
    EXPECT_TRUE(SentMouse().empty());
}

TEST_F(CRemoteDesktopPanelTest, ButtonsAndWheelGoAtOnceMovesWaitForTheirTurn)
{
    Receive(PanelDisplayParameters(100, 100, 32));
    struct Step
    {
        const char* name;
        int x;
        int y;
        int button;
        bool pressed;
        std::int16_t wheel;
        bool horizontal;
        std::vector<Mouse> sent;
    };
    // The steps build on one another, because a command is sent when the held buttons differ from
    // those before or the wheel turned. The buttons add up as bits: left 1 with right 2 held gives
    // 3, and releasing the right one gives 1 again. A wheel turn is sent even though the buttons
    // stay at 0.
    const Step steps[] = {
        {"left press", 10, 90, 1, true, 0, false, {{1, 10, 10, 0, 0}}},
        {"drag keeps the position", 20, 80, 1, true, 0, false, {}},
        {"plain move keeps it too", 30, 70, 0, false, 0, false, {}},
        {"right with left held", 31, 70, 2, true, 0, false, {{3, 31, 30, 0, 0}}},
        {"right released", 31, 70, 2, false, 0, false, {{1, 31, 30, 0, 0}}},
        {"left released at its point", 40, 60, 1, false, 0, false, {{0, 40, 40, 0, 0}}},
        {"wheel without a button change", 40, 60, 0, false, 3, true, {{0, 40, 40, 3, 1}}},
        {"the next one carries no wheel", 40, 60, 16, true, 0, false, {{16, 40, 40, 0, 0}}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        panel->ForwardMouseEvent(step.x, step.y, step.button, step.pressed, step.wheel,
                                 step.horizontal);
        // Emptied after each step, so a command sent too late would show up in the wrong step.
        EXPECT_EQ(SentMouse(), step.sent);
    }
}

TEST_F(CRemoteDesktopPanelTest, PendingMoveIsSentOnlyWhenDueAndChanged)
{
    Receive(PanelDisplayParameters(100, 100, 32));
    // The press is sent at once, and the interval for moves counts from this moment.
    panel->ForwardMouseEvent(10, 90, 1, true, 0, false);
    ASSERT_EQ(SentMouse().size(), 1u);
    panel->ForwardMouseEvent(20, 80, 0, true, 0, false);
    panel->ForwardMouseEvent(25, 75, 0, true, 0, false);  // only the newest survives

    // Until it is sent, the moved position tells the client thread to look
    // again.
    now += 100;
    // True means that a position is still waiting. Exactly 100 ms is not enough; one more
    // millisecond makes it due.
    EXPECT_TRUE(panel->SendPendingMouseMove(100));
    EXPECT_TRUE(SentMouse().empty());
    now += 1;
    EXPECT_FALSE(panel->SendPendingMouseMove(100));
    // The later of the two moves, at x 25 and y 100 - 75 = 25, still with the left button held.
    EXPECT_EQ(SentMouse(), (std::vector<Mouse>{{1, 25, 25, 0, 0}}));

    now += 1000;
    EXPECT_FALSE(panel->SendPendingMouseMove(100));
    EXPECT_TRUE(SentMouse().empty()) << "an unchanged position is never sent";
}

TEST_F(CRemoteDesktopPanelTest, WindowSelectionTakesTheNextLeftClickOnce)
{
    // The monitor starts at x 300, so a click at view x 10 must be reported as 310. A selection
    // that forgot the origin would send 10.
    Receive(PanelDisplayParameters(100, 100, 32, 0, 300, 0));
    std::vector<std::pair<bool, bool>> changes;
    client->selectingSingleWindow().Changed().connect([&](bool old, bool value)
                                                      { changes.emplace_back(old, value); });
    client->SetSelectingSingleWindow();
    // Drops the change to true, so that the list holds just what the click causes.
    changes.clear();

    // The right press neither picks a window nor reaches the partner as a mouse command, and the
    // selection stays on.
    panel->ForwardMouseEvent(10, 90, 2, true, 0, false);
    EXPECT_TRUE(TakeSentOf(14, 4).empty()) << "right button ignored";
    EXPECT_TRUE(SentMouse().empty());

    panel->ForwardMouseEvent(10, 90, 1, true, 0, false);
    // Taken once and filtered three times below, since a second taking would find nothing.
    const auto all = endpoint->TakeSent();
    const auto selections = kltest::SentOf(all, 14, 4);
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].command.GetParamInt(0).second, 310);
    EXPECT_EQ(selections[0].command.GetParamInt(1).second, 10);
    EXPECT_TRUE(kltest::SentOf(all, 4, 4).empty());
    // The click ends the selection by itself, which is why the next press is an ordinary one.
    EXPECT_FALSE(client->IsSelectingSingleWindow());
    EXPECT_EQ(changes, (std::vector<std::pair<bool, bool>>{{true, false}}));
    // The end of the selection is also sent to the partner, as one command that carries 55 and the
    // value 1.
    const auto values = kltest::SentOf(all, 13, 2);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].command.GetParamUInt(1).second, 55u);
    EXPECT_EQ(values[0].command.GetParamUINT64(2).second, 1u);

    // Then events go the ordinary way: the release changes no button, the
    // next press is a mouse command.
    panel->ForwardMouseEvent(10, 90, 1, false, 0, false);
    // The selecting click was never counted as a held button. The release before this line
    // therefore changed nothing, and this press is the first change, from 0 to 1.
    panel->ForwardMouseEvent(10, 90, 1, true, 0, false);
    EXPECT_EQ(SentMouse(), (std::vector<Mouse>{{1, 310, 10, 0, 0}}));
}

TEST_F(CRemoteDesktopPanelTest, WithoutInputRightsLeftEventsSendMarkersAtMostEvery100Ms)
{
    Receive(PanelDisplayParameters(100, 100, 32));
    // From here mouse commands must stop; the left button now points instead of clicking.
    WithdrawInput();
    struct Step
    {
        const char* name;
        std::uint32_t advance;
        int button;
        bool pressed;
        bool marker;
    };
    // The first press sends a marker. A drag exactly 100 ms later does not, one at 101 ms does,
    // and the interval starts anew there. The right click sends none although 200 ms have passed,
    // so the release that follows at the same moment is due and sends one.
    const Step steps[] = {
        {"left press", 0, 1, true, true},     {"drag 100 ms later", 100, 1, true, false},
        {"drag 1 ms more", 1, 1, true, true}, {"right click", 200, 2, true, false},
        {"release", 0, 1, false, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // The clock moves before the event, so each advance is the time since the previous step.
        now += step.advance;
        panel->ForwardMouseEvent(50, 50, step.button, step.pressed, 0, false);
        EXPECT_EQ(TakeSentOf(15, 4).size(), step.marker ? 1u : 0u);
        EXPECT_TRUE(SentMouse().empty());
    }

    // A partner that does not want this side's pointer gets none.
    auto options = kltest::PartnerCommand(51);
    kltest::AddFlagParam(*options, 5, false);
    client->Received_KLCommand(options);
    // Longer than the interval, so that the silence can only come from the option and not from a
    // marker sent shortly before.
    now += 500;
    panel->ForwardMouseEvent(50, 50, 1, true, 0, false);
    EXPECT_TRUE(TakeSentOf(15, 4).empty());
}

TEST_F(CRemoteDesktopPanelTest, WhiteboardToolDrawsStrokesInsteadOfCommands)
{
    Receive(PanelDisplayParameters(100, 100, 32));
    kltest::ManualMainThread mainThread;
    const auto whiteboard = std::make_shared<kltest::RecordingWhiteboard>();
    whiteboard->SetToolNumber(Whiteboard::kPencil);
    // Makes the manager return the recording whiteboard whatever type it is asked for. The
    // function is static and would reach later tests, so it is taken out right after the one
    // creation.
    CWidgetManager::SetWidgetCreatorForTests(
        [whiteboard](WidgetType, const std::shared_ptr<IControl>&, bool,
                     std::shared_ptr<IKLWidgetView>&) -> std::shared_ptr<IKLWidget>
        { return whiteboard; });
    ASSERT_EQ(CWidgetManager::GetInstance()->CreateClientWidget(kWidgetTypeWhiteboard, client,
                                                                false, false, false, false),
              whiteboard);
    CWidgetManager::SetWidgetCreatorForTests(nullptr);
    const auto renderer = std::make_shared<kltest::RecordingCommandRenderer>();
    // The generator holds its renderer weakly; the local pointer keeps the renderer alive for the
    // test.
    const auto strokes =
        std::make_shared<CRenderCommandGenerator>(std::weak_ptr<ICommandRenderer>(renderer));
    strokes->SetTool(Whiteboard::kPencil, whiteboard->GetToolProperties(Whiteboard::kPencil));
    strokes->SetEnabled(true);
    // With a drawing tool and this generator in the session, the panel passes the left button's
    // events to the strokes.
    client->SetWhiteboardStrokeGenerator(strokes);

    // Drawn points use rows from the top as well: the view points (10, 90), (20, 80) and (30, 70)
    // become (10, 10), (20, 20) and (30, 30).
    panel->ForwardMouseEvent(10, 90, 1, true, 0, false);
    panel->ForwardMouseEvent(20, 80, 1, true, 0, false);
    panel->ForwardMouseEvent(30, 70, 1, false, 0, false);
    // The right button draws nothing and is not sent either, as the two checks below show.
    panel->ForwardMouseEvent(30, 70, 2, true, 0, false);
    // The press draws nothing; the drag and the release draw one segment each.
    EXPECT_EQ(renderer->LineSegments(),
              (std::vector<std::string>{"1 10,10-20,20", "2 20,20-30,30"}));
    EXPECT_TRUE(SentMouse().empty());

    // Without a drawing tool the mouse controls the partner again.
    whiteboard->SetToolNumber(Whiteboard::kCursor);
    client->SetWhiteboardStrokeGenerator(nullptr);
    // The whole drag was kept from the partner, so this press counts as a new change of the
    // buttons and goes out as 1.
    panel->ForwardMouseEvent(30, 70, 1, true, 0, false);
    EXPECT_EQ(SentMouse(), (std::vector<Mouse>{{1, 30, 30, 0, 0}}));
    // Released while the manual main thread, a local of this test, still exists.
    CWidgetManager::ReleaseInstance();
}

TEST_F(CRemoteDesktopPanelTest, TypedKeysWriteTheWhiteboardsTextInsteadOfGoingToThePartner)
{
    Receive(PanelDisplayParameters(100, 100, 32));
    kltest::ManualMainThread mainThread;
    const auto whiteboard = std::make_shared<kltest::RecordingWhiteboard>();
    const auto renderer = std::make_shared<kltest::RecordingCommandRenderer>();
    const auto strokes =
        std::make_shared<CRenderCommandGenerator>(std::weak_ptr<ICommandRenderer>(renderer));
    strokes->SetTool(Whiteboard::kPencil, whiteboard->GetToolProperties(Whiteboard::kPencil));
    strokes->SetEnabled(true);
    client->SetWhiteboardStrokeGenerator(strokes);
    // False tells the caller that the key was not used, so it can go to the partner.
    EXPECT_FALSE(panel->ForwardKeyToWhiteboard(true, 0, "a")) << "the pencil writes no text";

    // Keys are taken only with the text tool, and they need an opened text to write into.
    strokes->SetTool(Whiteboard::kText, whiteboard->GetToolProperties(Whiteboard::kText));
    // A click opens the text where it is.
    panel->ForwardMouseEvent(10, 90, 1, true, 0, false);
    panel->ForwardMouseEvent(10, 90, 1, false, 0, false);
    struct Key
    {
        bool down;
        std::uint16_t keyCode;
        const char* characters;
    };
    // Return and Backspace by their key codes, an escape and a release
    // write nothing, other keys their characters.
    const Key keys[] = {{true, 0, "a"},     {false, 0, "a"},  {true, 0, "\xc3\xa9"}, {true, 51, ""},
                        {true, 53, "\x1b"}, {true, 36, "\r"}, {true, 0, "b"}};
    // Each key must be reported as used, including the release and the escape that write nothing;
    // otherwise the partner would receive parts of the typing.
    for (const Key& key : keys)
    {
        EXPECT_TRUE(panel->ForwardKeyToWhiteboard(key.down, key.keyCode, key.characters))
            << key.keyCode;
    }
    std::vector<std::wstring> texts;
    for (const auto& command : renderer->commands)
    {
        const auto* text = dynamic_cast<const CDrawTextCommand*>(command.get());
        // Stops the test before a command of another kind would be used through a null pointer.
        ASSERT_NE(text, nullptr);
        texts.push_back(std::to_wstring(text->GetPhase()) + L" " + text->GetText());
    }
    // Each command carries the whole text so far, not the added character. The click gives the
    // empty text with phase 0. Of the seven keys, the release and the escape add no command, which
    // leaves five more. Key code 51 removes the accented letter as one character, although it came
    // as two bytes.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"0 ", L"1 a", L"1 a\u00e9", L"1 a", L"1 a\n",
                                                L"1 a\nb"}));

    // Without the session's generator the keys are the partner's.
    client->SetWhiteboardStrokeGenerator(nullptr);
    EXPECT_FALSE(panel->ForwardKeyToWhiteboard(true, 0, "a"));
}

// Through the view's mediator: a control-click that the user wants as a
// right click presses and releases the right button at once and lets the
// control key go in between; the physical release changes no button.
TEST_F(CRemoteDesktopPanelTest, AControlClickBecomesARightClickWhenTheUserWantsIt)
{
    Receive(PanelDisplayParameters(100, 100, 32));
    const auto mediator = ClientViewMediator::Create(client);
    // The mediator's panel needs the desktop and the test's clock as well, because the events
    // below go through it.
    mediator->GetRemoteDesktopPanel()->SetRemoteDesktop(desktop);
    mediator->GetRemoteDesktopPanel()->SetTickSource([this] { return now; });
    LocalMouseEvent down;
    down.type = LocalMouseEvent::LeftDown;
    down.x = 10;
    down.y = 90;
    down.modifierFlags = klplatform::kControlKeyFlag;
    // Copied from the press, so the release has the same point and still the control key.
    LocalMouseEvent up = down;
    up.type = LocalMouseEvent::LeftUp;
    // As large as the bitmap, so points are not scaled and y 90 becomes 100 - 90 = 10.
    const klui::ImageRect frame{0, 0, 100, 100};

    mediator->GeneralMouseEvent(down, frame);
    mediator->GeneralMouseEvent(up, frame);
    EXPECT_EQ(SentMouse(), (std::vector<Mouse>{{1, 10, 10, 0, 0}, {0, 10, 10, 0, 0}}))
        << "a left click while the setting is off";

    // Changed while the mediator is already in use: the setting has to take effect with the next
    // click, without building the view again.
    settings->SetProperty(L"CtrlLeftMouseMeansRightMouse", klhelper::PropertyValue(true), true,
                          klhelper::ChangedByLogic);
    mediator->GeneralMouseEvent(down, frame);
    mediator->GeneralMouseEvent(up, frame);
    // Two commands, not three: button 2 goes down and up again, and the release of the left button
    // finds no button held.
    EXPECT_EQ(SentMouse(), (std::vector<Mouse>{{2, 10, 10, 0, 0}, {0, 10, 10, 0, 0}}));
}

TEST_F(CRemoteDesktopPanelTest, KeyboardResetOnlyWithInputRights)
{
    panel->SendKeyboardReset();
    const auto resets = TakeSentOf(8, 4);
    ASSERT_EQ(resets.size(), 1u);
    // The first number is the length in bytes and the second the value, so this is the value 1 in
    // four bytes.
    EXPECT_EQ(resets[0].GetParamUInt(5), (std::pair<std::uint32_t, std::uint32_t>(4, 1)));
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(resets[0].GetParam(247)), kOwnIdentifier);

    WithdrawInput();
    // Without input rights the reset is dropped and not kept for later.
    panel->SendKeyboardReset();
    EXPECT_TRUE(TakeSentOf(8, 4).empty());
}

TEST_F(CRemoteDesktopPanelTest, ChangedRectanglesAreGrownIntoTheDisplayAndPostedPerUpdate)
{
    Receive(PanelDisplayParameters(64, 48, 32));
    // Runs whatever the new bitmap posted, so that the list is empty before the redraws.
    RunMainThread();
    std::vector<std::vector<CRemoteDesktopPanel::ViewRect>> blocks;
    panel->SetUpdateHandler([&](const std::vector<CRemoteDesktopPanel::ViewRect>& rects)
                            { blocks.push_back(rects); });
    const auto decode = panel->GetDecodeBuffer();
    const auto display = panel->GetBitmapBuffer();
    ASSERT_TRUE(decode && display);
    // Decoding writes into one bitmap and the view shows the other. The copying below can be
    // observed only because they are two.
    ASSERT_NE(decode, display);
    for (std::uint32_t y = 0; y < 48; ++y)
    {
        // Each pixel gets its own value from its row and column, with the top byte set, so a pixel
        // counts as copied only if it came from the same place.
        for (std::uint32_t x = 0; x < 64; ++x)
        {
            *decode->Pixel32(x, y) = 0xFF000000u | (y << 8) | x;
        }
    }

    // The rectangle runs from column 20 to 30 and from row 10 to 16, with the right and lower ends
    // not included. The first flag ends the update; while it is false, rectangles are collected.
    panel->Redraw(CRect(20, 10, 30, 16), false, false);
    panel->Redraw(CRect(), false, false);
    panel->Redraw(CRect(60, 0, 64, 2), false, false);
    EXPECT_TRUE(posted.empty()) << "nothing before the flush";
    panel->Redraw(CRect(), true, false);
    // One piece of work for the whole update, not one per rectangle; the empty rectangle in
    // between adds no entry.
    ASSERT_EQ(posted.size(), 1u);
    RunMainThread();
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].size(), 2u);
    EXPECT_EQ(blocks[0][0].x, 20.0f);
    EXPECT_EQ(blocks[0][0].y, 32.0f);  // 48 - 16, from the bottom
    // The view is told the original size, 10 by 6. The extra border is used for copying and does
    // not appear here.
    EXPECT_EQ(blocks[0][0].width, 10.0f);
    EXPECT_EQ(blocks[0][0].height, 6.0f);
    // The second rectangle ends at row 2, so counted from the bottom it starts at 48 - 2 = 46.
    EXPECT_EQ(blocks[0][1].y, 46.0f);

    // 4 pixels around each rectangle, clipped to the bitmap, and no more.
    const auto copied = [&](std::uint32_t x, std::uint32_t y)
    { return *display->Pixel32(x, y) == *decode->Pixel32(x, y); };
    // The first rectangle grows to columns 16 to 33 (20 - 4 and 30 + 4 - 1) and rows 6 to 19 (10 -
    // 4 and 16 + 4 - 1). The four checks after these two take the pixel just outside each edge.
    EXPECT_TRUE(copied(16, 6));
    EXPECT_TRUE(copied(33, 19));
    EXPECT_FALSE(copied(15, 10));
    EXPECT_FALSE(copied(34, 10));
    EXPECT_FALSE(copied(20, 5));
    EXPECT_FALSE(copied(20, 20));
    // The second one starts at column 60 - 4 = 56 and reaches down to row 2 + 4 - 1 = 5. To the
    // right and at the top it is cut at the bitmap's edge.
    EXPECT_TRUE(copied(63, 0));
    EXPECT_TRUE(copied(56, 5));
    EXPECT_FALSE(copied(55, 0));

    // An empty flush posts an empty block.
    panel->Redraw(CRect(), true, false);
    RunMainThread();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_TRUE(blocks[1].empty());
}

TEST_F(CRemoteDesktopPanelTest, DisplayParametersOutsideAnyScreenKeepTheOldBitmaps)
{
    // A valid size first, so that there are bitmaps to keep.
    Receive(PanelDisplayParameters(64, 48, 32));
    const auto display = panel->GetBitmapBuffer();
    const auto decode = panel->GetDecodeBuffer();
    ASSERT_TRUE(display && decode);
    struct Case
    {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t depth;
    };
    // Sides of 0 or above 16384 are refused, and so are depths outside the accepted list, even
    // ones in its range such as 2 and 12. The last case multiplies to more than 32 bits can hold,
    // so each side has to be checked by itself.
    const Case cases[] = {
        {0, 48, 32}, {64, 0, 32},  {16385, 48, 32}, {64, 16385, 32}, {64, 48, 2},
        {64, 48, 0}, {64, 48, 33}, {64, 48, 64},    {64, 48, 12},    {0xFFFFFFFFu, 2, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                     std::to_string(c.depth));
        // A new capture for each case, so that a message from an earlier one cannot satisfy the
        // check.
        kltest::LogFileCapture log;
        EXPECT_FALSE(panel->MakeNewBitmap(c.width, c.height, c.depth, {}));
        EXPECT_TRUE(log.Contains("dropped"));
        // Compares the pointers: the very same bitmaps must remain, not new ones of equal size.
        EXPECT_EQ(panel->GetBitmapBuffer(), display);
        EXPECT_EQ(panel->GetDecodeBuffer(), decode);
    }
    for (const std::uint32_t depth : {1u, 4u, 8u, 16u, 24u, 32u})
    {
        SCOPED_TRACE(depth);
        // 17 pixels do not fill whole bytes at depth 1, so this width also covers a row with a
        // partly used last byte.
        ASSERT_TRUE(panel->MakeNewBitmap(17, 3, depth, {}));
        EXPECT_EQ(panel->GetBitmapBuffer()->GetBitsPerPixel(), depth);
        EXPECT_EQ(panel->GetDecodeBuffer()->GetWidth(), 17u);
    }
    // The largest accepted side; one more is refused above.
    EXPECT_TRUE(panel->MakeNewBitmap(16384, 1, 32, {}));
}

TEST_F(CRemoteDesktopPanelTest, NoticesReachTheTabOnTheMainThread)
{
    struct Case
    {
        int kind;
        bool show;
        std::vector<std::string> notices;
    };
    // Kinds 1 to 3 each have their own notice, shown and hidden. 0 and 4 lie just outside and must
    // reach the tab as nothing.
    const Case cases[] = {
        {0, true, {}},
        {1, true, {"cannot grab shown"}},
        {1, false, {"cannot grab hidden"}},
        {2, true, {"reconnect shown"}},
        {2, false, {"reconnect hidden"}},
        {3, true, {"sharing hidden shown"}},
        {3, false, {"sharing hidden hidden"}},
        {4, true, {}},
    };
    // How many notices earlier cases left. The tab never forgets them, so each case compares just
    // what came after this point.
    std::size_t seen = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.kind) + (c.show ? " shown" : " hidden"));
        panel->ShowNotice(c.kind, c.show);
        EXPECT_EQ(tab->Notices().size(), seen) << "not before the main thread runs";
        RunMainThread();
        const auto notices = tab->Notices();
        EXPECT_EQ(
            std::vector<std::string>(notices.begin() + static_cast<long>(seen), notices.end()),
            c.notices);
        seen = notices.size();
    }
}

// The played-back video's notifications as the player's view would see
// them: what arrived, on which thread, and whether before the call returned.
class VideoNotificationRecorder
{
public:
    VideoNotificationRecorder()
    {
        // Both names are observed by one function, so the recorded order is the order of delivery
        // across the two kinds.
        for (const char* name :
             {kVideoFrameNewFrameNotification, kVideoFrameVideoTerminatedNotification})
        {
            m_ids.push_back(NotificationCenter::DefaultCenter().AddObserver(
                name,
                [this](const Notification& notification)
                {
                    received.push_back(notification);
                    // Filled together with received, so equal positions belong together. Nothing
                    // locks the two lists; readers on another thread have to join the sender
                    // first.
                    threads.push_back(std::this_thread::get_id());
                }));
        }
    }
    ~VideoNotificationRecorder()
    {
        for (const auto id : m_ids)
        {
            // The observers hold a pointer to this recorder, and the default centre lives on, so
            // they have to be removed before the recorder goes.
            NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }
    std::vector<Notification> received;
    std::vector<std::thread::id> threads;

private:
    std::vector<NotificationCenter::ObserverId> m_ids;
};

// A stand-in for a codec (the panel only passes it on): a pointer that
// shares an owner is enough to tell it apart.
std::shared_ptr<klmultimedia::IVideoCodec> OpaqueCodec(const std::shared_ptr<int>& owner)
{
    // The pointer shares the owner's count but points at an int. It may be compared and passed on,
    // never called through.
    return std::shared_ptr<klmultimedia::IVideoCodec>(
        owner, reinterpret_cast<klmultimedia::IVideoCodec*>(owner.get()));
}

TEST_F(CRemoteDesktopPanelTest, PlayedBackVideoIsPostedDuringTheSinksCall)
{
    // One frame serves both calls, so the comparison below shows that the very same object
    // arrives.
    const auto frame = std::make_shared<klmultimedia::CVideoFrame>(klmultimedia::KLC_RGB_32, 1);
    const auto codecOwner = std::make_shared<int>(2);
    const auto codec = OpaqueCodec(codecOwner);
    // A negative number here and the largest unsigned one below would show a lost sign or a
    // shortened value on the way.
    const ParticipantIdentifier presenter(-7, 42u);
    const ParticipantIdentifier viewer(9, 0xFFFFFFFFu);

    VideoNotificationRecorder recorder;
    std::thread::id sinkThread;
    std::size_t seenWhenFirstReturned = 0;
    // A thread of its own, so that delivery on the caller's thread can be told from delivery on
    // the test's thread.
    std::thread sink(
        [&]
        {
            sinkThread = std::this_thread::get_id();
            panel->NewVideoFrame(frame, codec, presenter, true);
            // Read on the sink's thread right after the first call; a notification put off until
            // later would leave this at 0.
            seenWhenFirstReturned = recorder.received.size();
            panel->NewVideoFrame(frame, nullptr, viewer, false);
            panel->VideoTerminated(viewer);
        });
    // Has to come before the recorder is read, as the sink thread fills its lists.
    sink.join();

    EXPECT_EQ(seenWhenFirstReturned, 1u) << "delivered before the picture goes";
    EXPECT_TRUE(posted.empty()) << "nothing waits for the main thread";
    ASSERT_EQ(recorder.received.size(), 3u);
    for (const auto& thread : recorder.threads)
    {
        EXPECT_EQ(thread, sinkThread);
    }

    struct Expected
    {
        ParticipantIdentifier participant;
        bool isPresenter;
        std::shared_ptr<klmultimedia::IVideoCodec> codec;
    };
    // The viewer's frame came without a codec, and the null pointer has to arrive as such, with
    // the entry still present.
    const Expected frames[] = {{presenter, true, codec}, {viewer, false, nullptr}};
    for (std::size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const Notification& notification = recorder.received[i];
        EXPECT_EQ(notification.name, kVideoFrameNewFrameNotification);
        // Frame, participant and presenter flag, one entry each. The any_cast calls below throw if
        // a value was stored under another type, so the exact types are tested too.
        ASSERT_EQ(notification.userInfo.size(), 3u);
        const auto object =
            std::any_cast<KLVideoFrame>(notification.userInfo.at(kVideoFrameObjectKey));
        EXPECT_EQ(object.GetFrame(), frame);
        EXPECT_EQ(object.GetCodec(), frames[i].codec);
        EXPECT_EQ(std::any_cast<ParticipantIdentifier>(
                      notification.userInfo.at(kVideoFrameIdentifierKey)),
                  frames[i].participant);
        EXPECT_EQ(std::any_cast<bool>(notification.userInfo.at(kVideoFrameIsPresenterKey)),
                  frames[i].isPresenter);
    }

    const Notification& ended = recorder.received[2];
    EXPECT_EQ(ended.name, kVideoFrameVideoTerminatedNotification);
    ASSERT_EQ(ended.userInfo.size(), 1u);
    // Under the key that holds the frame in the other notification, this one holds the
    // participant, so an observer must look at the name before it casts.
    EXPECT_EQ(std::any_cast<ParticipantIdentifier>(ended.userInfo.at(kVideoFrameObjectKey)),
              viewer);
}

}  // namespace
}  // namespace klgui
