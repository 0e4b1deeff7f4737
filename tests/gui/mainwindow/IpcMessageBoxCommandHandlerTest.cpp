/*
 * Drives message boxes from end to end: a scripted service sends a request over an in-process
 * link, the box appears as a headless window on a main loop run by the test, and the answer is
 * read back from what the service received. The fixture wires up the link, the box handler, the
 * loop and the manual timers in an order that the handler depends on, and takes them down again.
 * Tests that show boxes put their steps in a script on a second thread, because the test's own
 * thread is busy running the loop. The script sends a request, waits for the window by its title,
 * presses a button and waits for the answer that names the request's command ID. Before checking
 * that something did not happen, a test usually sends a marker and waits for its answer, so that
 * earlier commands have been handled.
 */
#include "gui/mainwindow/IpcMessageBoxCommandHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/mainwindow/CMessageLayer.h"
#include "app/mainwindow/MessageLayerNeighbours.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/CButtonPropertiesType.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "gui/contacts/MessageLayerNeighboursGUI.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "ipc/InterProcessGUI.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/boxes/CIPCMessageBox.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/TestBytes.h"
#include "tests/support/ipc/RecordingIpcHandler.h"
#include "tests/support/ipc/ScriptedIpcService.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using kltest::ScriptedIpcService;
using namespace klinterprocessbase;
namespace boxfields = klhelper::ipccontrol::messagebox;
namespace servermessage = klhelper::ipccontrol::servermessage;
using Window = std::shared_ptr<klplatform::HeadlessWindow>;

// The using declaration makes Shutdown callable from the tests. TerminateProcess does nothing, so
// a call to it leaves the test process running.
class BoxLink : public InterProcessGUI
{
public:
    BoxLink() : InterProcessGUI(kProcessType, nullptr) {}
    using InterProcessBase::Shutdown;
    void TerminateProcess() override {}
};

std::string BoxUtf8(const std::wstring& text)
{
    return klhelper::WStringToUtf8(text);
}

std::string BoxText(const wchar_t* id)
{
    // Expected texts go through the same lookup as the boxes' own, so the tests do not depend on
    // the language in use.
    return BoxUtf8(TranslateStringID(id));
}

// The flags of a box request, such as kClose and kModal, travel as a single byte and not as the
// four bytes of AddParamUInt.
void AddBoxByte(BCommand& command, std::uint8_t number, std::uint8_t value)
{
    command.AddParam(number, &value, 1);
}

// A box request as the service sends it: box ID, command ID, sender type 1
// and the answer mask 1 (the service), non-modal.
BCommand BoxShowRequest(std::uint32_t boxID, const std::wstring& title, std::uint32_t commandID)
{
    // The command ID is what ties an answer to its request: it comes back as the answer's request
    // ID, and WaitForAnswer looks for it. The box ID is separate and is what a close request
    // names.
    BCommand command(Control_MessageBox, ClassControl, nullptr);
    command.AddParamUInt(boxfields::kBoxId, boxID);
    command.AddParam(boxfields::kTitle, title);
    command.AddParamUInt(boxfields::kAnswerMask, ProcessTypeNetwork);
    command.AddParamUInt(BCommand::kParamCommandId, commandID);
    command.AddParamUInt(ParamSenderType, ProcessTypeNetwork);
    return command;
}

BCommand BoxCloseRequest(std::uint32_t boxID)
{
    // Has no command ID of its own. The answer that a close brings about names the command ID of
    // the request that opened the box.
    BCommand command(Control_MessageBox, ClassControl, nullptr);
    command.AddParamUInt(boxfields::kBoxId, boxID);
    AddBoxByte(command, boxfields::kClose, 1);
    command.AddParamUInt(ParamSenderType, ProcessTypeNetwork);
    return command;
}

// The answer without what the link stamps on every command (its own command
// ID, the sender type and the target mask), in its wire form.
std::string BoxAnswerWire(const BCommand& received)
{
    // Works on a copy, so the received command stays whole. What is left depends only on the box,
    // and it can be compared byte for byte.
    BCommand answer(received);
    answer.RemoveParam(BCommand::kParamCommandId);
    answer.RemoveParam(ParamSenderType);
    answer.RemoveParam(ParamTargetMask);
    return kltest::ToSpacedHex(answer.Serialize());
}

// The interface's end of the link to a scripted service, the application's
// message-box handler with its command handler, and a main loop of the
// test's own on which the boxes show, run and close, with manual timers.
class IpcMessageBoxCommandHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters. The server source has to be set before the link connects, and the
        // link has to be the endpoint before the command handler is made, since without an
        // endpoint none is made. The main-thread call and the box environment follow before any
        // request is sent, so the first box already finds the loop and the timers.
        m_service = ScriptedIpcService::Create({});
        const auto server = m_service->GetIntraProcessServer();
        InterProcessGUI::SetIntraProcessServerSource([server] { return server; });
        m_link->ConnectIntraProcess();
        ASSERT_EQ(m_link->GetState(), InterProcessBase::StateConnected);
        // Waits until the service has seen the connection, so that a test's first request does not
        // run ahead of it.
        ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(Control_IPC_Connected)));
        m_link->EnableCommandProcessing(true);
        InterProcessBase::SetEndpoint(m_link);
        m_boxes->CreateIpcMessageBoxHandler();
        ASSERT_TRUE(m_boxes->HasIpcMessageBoxHandler());
        SetMainThreadCall(m_main.call);
        // Countdowns take their time from m_timers, so they move only when a test calls Advance
        // and not with the clock.
        MessageBoxEnvironment::Set({m_main.loop.get(), m_timers});
    }
    void TearDown() override
    {
        // The handler is released before the link goes down, and the worker is joined before the
        // service closes its connections and the endpoint is cleared. Some tests have already
        // released the handler or shut the link down themselves, so both steps also have to work a
        // second time.
        SetMainThreadCall(nullptr);
        MessageBoxEnvironment::Set({});
        m_boxes.reset();
        m_link->Shutdown(ReasonUserEnd);
        m_link->JoinWorker();
        m_service->CloseConnections();
        InterProcessBase::SetEndpoint(nullptr);
        InterProcessGUI::SetIntraProcessServerSource(nullptr);
    }

    // Runs the main loop on the test's thread while `script` runs on a
    // thread of its own; a dead lock ends the loop after a generous limit.
    void RunScript(const std::function<void()>& script)
    {
        // Posted before the loop runs, as the way out if the script never finishes. Status 1 tells
        // this end from the script's own 0.
        m_main.loop->PostDelayed(std::chrono::seconds(60), [this] { m_main.loop->Stop(1); });
        std::thread thread(
            [this, &script]
            {
                // A fatal ASSERT in the script leaves only the script's own function. The line
                // after it still runs, so the loop is stopped at once and not by the time limit.
                script();
                m_main.loop->Post([this] { m_main.loop->Stop(0); });
            });
        const int status = m_main.loop->Run();
        // The thread uses `script` by reference, so it has to end before this method returns.
        // After the join the test can also read variables that the script wrote.
        thread.join();
        EXPECT_EQ(status, 0) << "the main loop was stopped by the time limit";
    }
    // From the script's thread: runs `work` on the main thread and waits.
    void OnMain(const std::function<void()>& work) { m_main.call->Call(work); }

    // Waits until a window of that title is shown.
    Window WaitForWindow(const std::string& title)
    {
        // The title is the only key to a window, so boxes that are open at the same time need
        // different titles.
        Window found;
        kltest::WaitUntil(
            [&]
            {
                found = klplatform::HeadlessWindow::Find(title);
                return found && found->IsVisible();
            });
        // Asked again here because the result of the wait is not used. After a failure the
        // returned pointer may be null or belong to a hidden window, which is why callers check it
        // before using it.
        EXPECT_TRUE(found && found->IsVisible()) << title;
        return found;
    }
    void Press(const Window& window, const std::string& button)
    {
        bool pressed = false;
        // The call waits until the main thread has done the work, so capturing locals by reference
        // is sound. A null window counts as not pressed and fails the expectation below.
        OnMain([&] { pressed = window && window->Press(button); });
        EXPECT_TRUE(pressed) << button;
    }
    // The first answer of that type that names `requestID`.
    BCommand WaitForAnswer(std::uint8_t type, std::uint32_t requestID)
    {
        // Type and request ID must both fit, so answers to other boxes that arrive in between are
        // passed over.
        const auto match = [type, requestID](const BCommand& command)
        {
            return command.GetCommandType() == type &&
                   command.GetParamUInt(BCommand::kParamRequestId).second == requestID;
        };
        EXPECT_TRUE(m_service->WaitForCommand(match)) << "no answer to " << requestID;
        // The wait only says that a match exists. The command itself is then looked up among those
        // received, and the earliest match is returned.
        for (const BCommand& command : m_service->GetReceived())
        {
            if (match(command))
            {
                return command;
            }
        }
        // After a timeout the caller gets an empty command. The failure is already recorded, and
        // the caller's own comparison then runs on the empty command.
        return BCommand();
    }
    std::size_t CountOfType(std::uint8_t type)
    {
        std::size_t count = 0;
        for (const BCommand& command : m_service->GetReceived())
        {
            // The comparison yields 0 or 1 and is added directly. The class is checked too, so a
            // command with the same type number in another class is not counted.
            count += command.GetCommandType() == type && GetCommandClass(command) == ClassControl;
        }
        return count;
    }
    // Waits until the link has handled everything the service sent so far:
    // a server message request for an ID without a message is answered at
    // once, on the strand that handles the boxes' commands in order.
    void Drain()
    {
        // Each marker gets a new ID, 0xd0000001 first, so an earlier marker's answer cannot
        // satisfy a later wait. The range lies well above the command IDs that the tests give
        // their own requests.
        const std::uint32_t id = 0xd0000000 + ++m_marker;
        BCommand marker(67, ClassControl, nullptr);
        marker.AddParamUInt(1, 0);
        marker.AddParamUInt(BCommand::kParamCommandId, id);
        marker.AddParamUInt(ParamSenderType, ProcessTypeNetwork);
        m_service->Send(marker);
        WaitForAnswer(68, id);
    }

    kltest::SettingsTestHome m_home;
    kltest::MainThreadTestLoop m_main;
    std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::shared_ptr<BoxLink> m_link = std::make_shared<BoxLink>();
    std::shared_ptr<ScriptedIpcService> m_service;
    std::shared_ptr<CKLMessageBoxHandlerGUI> m_boxes = std::make_shared<CKLMessageBoxHandlerGUI>();
    std::uint32_t m_marker = 0;
};

TEST_F(IpcMessageBoxCommandHandlerTest, TheBoxShowsTheRequestedTextsAndButtons)
{
    struct Case
    {
        const char* name;
        std::function<void(BCommand&)> add;
        // Button n is described by kFirstButtonText + n or kFirstButtonId + n, and the answer
        // carries n.
        std::string message;
        // Left to right: the first button is rightmost.
        std::vector<std::string> buttons;
    };
    const Case cases[] = {
        {"no button parameter gives OK", [](BCommand&) {}, "", {BoxText(L"IDS_OK")}},
        {"replacements fill the placeholders in order",
         [](BCommand& c)
         {
             c.AddParam(boxfields::kMessage, std::wstring(L"%s meets %s"));
             c.SetParamVectorOfString(boxfields::kReplacements, {L"Ann", L"Bob"});
         },
         "Ann meets Bob",
         {BoxText(L"IDS_OK")}},
        {"a message string ID wins over the message",
         [](BCommand& c)
         {
             c.AddParam(boxfields::kMessageId, std::wstring(L"IDS_CANCEL"));
             c.AddParam(boxfields::kMessage, std::wstring(L"ignored"));
         },
         BoxText(L"IDS_CANCEL"),
         {BoxText(L"IDS_OK")}},
        {"buttons by text and by ID, a text before its ID",
         [](BCommand& c)
         {
             c.AddParam(boxfields::kFirstButtonText, std::wstring(L"Go"));
             c.AddParam(boxfields::kFirstButtonId, std::wstring(L"IDS_DENY"));
             c.AddParam(boxfields::kFirstButtonId + 1, std::wstring(L"IDS_CANCEL"));
             // Button 2 is not set at all. The row closes up without a gap, so three buttons
             // appear, while each keeps its own number.
             c.AddParam(boxfields::kFirstButtonText + 3, std::wstring(L"Four"));
         },
         "",
         {"Four", BoxText(L"IDS_CANCEL"), "Go"}},
    };
    RunScript(
        [&]
        {
            std::uint32_t id = 100;
            for (const Case& test : cases)
            {
                SCOPED_TRACE(test.name);
                const std::string title = std::string("texts ") + test.name;
                // Counted up first, so the cases use 101 to 104. Each ID serves as box ID and
                // command ID at once, and no case can pick up the answer of another.
                ++id;
                BCommand request = BoxShowRequest(id, klhelper::Utf8ToWString(title), id);
                test.add(request);
                m_service->Send(request);
                const Window window = WaitForWindow(title);
                // WaitForWindow has already recorded the failure. Going on to the next case avoids
                // using a null window.
                if (!window)
                {
                    continue;
                }
                // The "?" tells a missing label from one that is there with an empty text, which
                // two of the cases expect.
                EXPECT_EQ(window->GetLabel("Message").value_or("?"), test.message);
                EXPECT_EQ(window->GetButtonTitles(), test.buttons);
                // The last title is the rightmost button, which is button 0 in each case, so the
                // expected answer is always 0.
                Press(window, test.buttons.back());
                EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, id)
                              .GetParamInt(boxfields::kAnswerButton)
                              .second,
                          0);
            }
        });
}

TEST_F(IpcMessageBoxCommandHandlerTest, ATitleStringIDWinsOverTheTitle)
{
    RunScript(
        [&]
        {
            BCommand request = BoxShowRequest(1, L"not this", 1);
            request.AddParam(boxfields::kTitleId, std::wstring(L"IDS_FT_BUTTON_RESUME"));
            m_service->Send(request);
            const Window window = WaitForWindow(BoxText(L"IDS_FT_BUTTON_RESUME"));
            m_service->Send(BoxCloseRequest(1));
            // Sending does not wait for the box to close. Once the answer is here the close has
            // been handled, and the visibility can be checked.
            WaitForAnswer(10, 1);
            ASSERT_TRUE(window);
            EXPECT_FALSE(window->IsVisible());
        });
}

// The answer carries the pressed button and the box ID, and every other
// close answers too, with -1: the requester never waits for ever.
TEST_F(IpcMessageBoxCommandHandlerTest, EveryCloseAnswersByteExact)
{
    RunScript(
        [&]
        {
            BCommand pressed = BoxShowRequest(7, L"answer pressed", 0x01020304);
            pressed.AddParam(boxfields::kFirstButtonText + 1, std::wstring(L"Second"));
            m_service->Send(pressed);
            Press(WaitForWindow("answer pressed"), "Second");
            // The bytes read: type 0a, four parameters, then for each its number, a little-endian
            // length and the value. Parameter 01 is box ID 7, 02 is button 1, and fa is the
            // request ID 0x01020304 with its lowest byte first.
            EXPECT_EQ(BoxAnswerWire(WaitForAnswer(10, 0x01020304)),
                      "0a 04 01 04 00 00 00 07 00 00 00 02 04 00 00 00 01 00 00 00 "
                      "fa 04 00 00 00 04 03 02 01 fe 01 00 00 00 01");

            m_service->Send(BoxShowRequest(9, L"answer closed", 0x0a0b0c0d));
            const Window closed = WaitForWindow("answer closed");
            m_service->Send(BoxCloseRequest(9));
            // Same layout as above, with box ID 9. The button is ff ff ff ff, which is -1 as a
            // signed 32-bit value and cannot be mistaken for a real button, since those count from
            // 0.
            EXPECT_EQ(BoxAnswerWire(WaitForAnswer(10, 0x0a0b0c0d)),
                      "0a 04 01 04 00 00 00 09 00 00 00 02 04 00 00 00 ff ff ff ff "
                      "fa 04 00 00 00 0d 0c 0b 0a fe 01 00 00 00 01");
            ASSERT_TRUE(closed);
            EXPECT_FALSE(closed->IsVisible());
        });
}

TEST_F(IpcMessageBoxCommandHandlerTest, ABoxWithoutCommandIDOrMaskIsShownButNotAnswered)
{
    RunScript(
        [&]
        {
            BCommand noMask = BoxShowRequest(1, L"no mask", 11);
            // BoxShowRequest has already put the service into the mask. Setting it to 0 leaves
            // nobody to answer to.
            noMask.AddParamUInt(boxfields::kAnswerMask, 0);
            // Built by hand because BoxShowRequest adds a command ID to each request. Without one
            // an answer would have nothing to refer to.
            BCommand noID(Control_MessageBox, ClassControl, nullptr);
            noID.AddParamUInt(boxfields::kBoxId, 2);
            noID.AddParam(boxfields::kTitle, std::wstring(L"no id"));
            noID.AddParamUInt(boxfields::kAnswerMask, ProcessTypeNetwork);
            for (const BCommand& request : {noMask, noID})
            {
                m_service->Send(request);
                const std::string title = BoxUtf8(request.GetParamString(boxfields::kTitle).second);
                Press(WaitForWindow(title), BoxText(L"IDS_OK"));
            }
            // An answer that should not come cannot be waited for. When the marker's answer is
            // back, the link has dealt with both requests, and the count is taken after that.
            Drain();
            EXPECT_EQ(CountOfType(10), 0u);
        });
}

TEST_F(IpcMessageBoxCommandHandlerTest, ACloseRequestClosesOnlyItsBox)
{
    RunScript(
        [&]
        {
            m_service->Send(BoxShowRequest(7, L"close seven", 70));
            m_service->Send(BoxShowRequest(8, L"close eight", 80));
            // Both windows have to be up before a close is sent. Otherwise box 8 could seem
            // untouched merely because it had not appeared yet.
            const Window seven = WaitForWindow("close seven");
            const Window eight = WaitForWindow("close eight");
            // Nothing is open under box ID 9: nothing happens.
            m_service->Send(BoxCloseRequest(9));
            m_service->Send(BoxCloseRequest(7));
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 70)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      -1);
            Drain();
            ASSERT_TRUE(seven && eight);
            EXPECT_FALSE(seven->IsVisible());
            EXPECT_TRUE(eight->IsVisible());
            // The one answer belongs to box 7. Neither the close for the unused ID 9 nor the open
            // box 8 has added another.
            EXPECT_EQ(CountOfType(10), 1u);
            // Box 8 is not just still visible but still works: its button gives the ordinary
            // answer 0 and not the -1 of a close.
            Press(eight, BoxText(L"IDS_OK"));
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 80)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      0);
        });
}

TEST_F(IpcMessageBoxCommandHandlerTest, TheCountDownPressesItsButtonAfterItsSeconds)
{
    RunScript(
        [&]
        {
            BCommand request = BoxShowRequest(3, L"count down", 30);
            request.AddParam(boxfields::kFirstButtonText + 1, std::wstring(L"Later"));
            // The countdown is 30 seconds and names button 1. Button 0 would also be a plausible
            // default, so the answer 1 shows that kCountdownButton was used.
            request.AddParamUInt(boxfields::kCountdown, 30);
            request.AddParamUInt(boxfields::kCountdownButton, 1);
            m_service->Send(request);
            const Window window = WaitForWindow("count down");
            // After 30 seconds the display has reached 0, but the box is still open and
            // unanswered. The 31st second presses the button.
            OnMain([&] { m_timers->Advance(std::chrono::seconds(30)); });
            Drain();
            EXPECT_EQ(CountOfType(10), 0u);
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->IsVisible());
            // The box stays up one tick after it showed 0.
            OnMain([&] { m_timers->Advance(std::chrono::seconds(1)); });
            // The countdown gives the button's number, just as a real press would, and not the -1
            // of a box that was closed.
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 30)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      1);
            EXPECT_FALSE(window->IsVisible());
        });
}

// A modal box runs on the main thread; the link goes on meanwhile.
TEST_F(IpcMessageBoxCommandHandlerTest, AModalBoxAnswersWithoutHoldingTheLink)
{
    RunScript(
        [&]
        {
            BCommand modal = BoxShowRequest(5, L"modal box", 50);
            AddBoxByte(modal, boxfields::kModal, 1);
            modal.AddParam(boxfields::kFirstButtonText + 1, std::wstring(L"No"));
            m_service->Send(modal);
            // The modal box has to be open before the second request is sent, or the test would
            // not show that the link keeps working beside it.
            const Window window = WaitForWindow("modal box");
            m_service->Send(BoxShowRequest(6, L"beside the modal box", 60));
            const Window beside = WaitForWindow("beside the modal box");
            // This press has to run on the main thread while the modal box is still open there, so
            // the modal box must go on handling posted work.
            Press(beside, BoxText(L"IDS_OK"));
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 60)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      0);
            // Pressed last, so the answers come in the opposite order to the requests and each has
            // to be matched by its own ID.
            Press(window, "No");
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 50)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      1);
        });
}

TEST_F(IpcMessageBoxCommandHandlerTest, ShutdownAnswersEveryOpenBox)
{
    RunScript(
        [&]
        {
            BCommand modal = BoxShowRequest(1, L"shutdown modal", 41);
            AddBoxByte(modal, boxfields::kModal, 1);
            m_service->Send(modal);
            m_service->Send(BoxShowRequest(2, L"shutdown plain", 42));
            const Window first = WaitForWindow("shutdown modal");
            const Window second = WaitForWindow("shutdown plain");
            // Both are registered once their commands were handled.
            Drain();
            // The answers still have to reach the service, so they must be sent before the link
            // stops sending. TearDown shuts the link down again later.
            m_link->Shutdown(ReasonUserEnd);
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 41)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      -1);
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 42)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      -1);
            ASSERT_TRUE(first && second);
            EXPECT_FALSE(first->IsVisible());
            EXPECT_FALSE(second->IsVisible());
        });
}

TEST_F(IpcMessageBoxCommandHandlerTest, ReleasingTheHandlerClosesAndAnswersItsBoxes)
{
    RunScript(
        [&]
        {
            m_service->Send(BoxShowRequest(4, L"released", 44));
            const Window window = WaitForWindow("released");
            Drain();
            // Released on the main thread, where the boxes live, and while the link is still up,
            // so that the answer can get out. TearDown's own reset then finds the pointer already
            // empty.
            OnMain([&] { m_boxes.reset(); });
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 44)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      -1);
            ASSERT_TRUE(window);
            EXPECT_FALSE(window->IsVisible());
        });
}

TEST_F(IpcMessageBoxCommandHandlerTest, SuppressionBlockingAndFocusAreApplied)
{
    RunScript(
        [&]
        {
            BCommand request = BoxShowRequest(12, L"options", 120);
            request.AddParam(boxfields::kFirstButtonText + 1, std::wstring(L"Focus"));
            request.AddParamUInt(boxfields::kFocusButton, 1);
            request.AddParam(boxfields::kSuppressionKey, std::wstring(L"MsgBoxDontShow\\Test"));
            request.AddParam(boxfields::kSuppressionTitle, std::wstring(L"Never again"));
            // The box for not showing the message again starts ticked, which the window prints as
            // "[x]" before its title.
            AddBoxByte(request, boxfields::kSuppressionChecked, 1);
            AddBoxByte(request, boxfields::kBlockRemoteInput, 1);
            m_service->Send(request);
            const Window window = WaitForWindow("options");
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->PrintsLine("[x] Never again"));
            // Remote input is blocked over the box's window.
            ASSERT_TRUE(m_service->WaitForCommand(ScriptedIpcService::OfType(38)));
            bool pressed = false;
            // Enter presses the button that has the focus. The answer is 1, so the focus really
            // was on the second button and not on the first.
            OnMain([&] { pressed = window->PressKey("\r"); });
            EXPECT_TRUE(pressed);
            EXPECT_EQ(WaitForAnswer(boxfields::kAnswerType, 120)
                          .GetParamInt(boxfields::kAnswerButton)
                          .second,
                      1);
            // Once the box is gone, a command of the same type has to follow with parameter 1 at
            // 0. The wait before this one accepts the first command of that type whatever its
            // value, so here the value is checked too.
            ASSERT_TRUE(m_service->WaitForCommand(
                [](const BCommand& c)
                { return c.GetCommandType() == 38 && c.GetParamUChar(1).second == 0; }));
        });
}

// Nothing is stored in the server message layer yet, so a box naming a
// server message is shown; 45 lies outside the layer's IDs and never
// reaches it.
TEST_F(IpcMessageBoxCommandHandlerTest, AServerMessageIDFallsBackToTheBox)
{
    // The capture spans the whole run, because the check after it is that a message did not appear
    // at any time.
    kltest::LogFileCapture log;
    RunScript(
        [&]
        {
            for (const std::uint32_t messageID : {44u, 45u})
            {
                const std::string title = "server message " + std::to_string(messageID);
                BCommand request =
                    BoxShowRequest(messageID, klhelper::Utf8ToWString(title), messageID);
                // The one number is box ID, command ID and server message ID at once, so the
                // answer awaited below belongs to the case of this pass.
                request.AddParamUInt(boxfields::kServerMessageId, messageID);
                m_service->Send(request);
                Press(WaitForWindow(title), BoxText(L"IDS_OK"));
                WaitForAnswer(10, messageID);
            }
        });
    // The test further down asks for message 45 directly and does get this line in the log. Its
    // absence here shows that the box handler turned the ID away before the layer saw it.
    EXPECT_FALSE(log.Contains("invalid message ID 45"));
}

// As a new user meets it: the servers' text of a message replaces the
// box's own; a message the servers never sent leaves the box's own text.
TEST_F(IpcMessageBoxCommandHandlerTest, AStoredServerMessageReplacesTheFallbackBox)
{
    // Gives the message layer the same box handler that the link uses, so a stored message can be
    // shown as a box in its place.
    klgui::InstallMessageLayerNeighbours(m_boxes, {});
    BCommand message(31);
    // The 43 here is the number that the box request below names in kServerMessageId. The two have
    // to agree for the stored text to be found.
    message.AddParamUInt(26, 43);
    message.AddParamUInt(23, 1);
    message.AddParam(8, std::wstring(L"Text of the servers"));
    message.AddParam(20, std::wstring(L"Servers' caption"));
    klhelper::CButtonPropertiesType::ButtonProperties button;
    button.buttonID = 1;
    button.action = 1;
    button.text = L"Understood";
    message.SetParamVector(28,
                           std::vector<klhelper::CButtonPropertiesType::ButtonProperties>{button},
                           &klhelper::CButtonPropertiesType::ToBytes);
    // Stored before the request is sent, since the choice between the servers' text and the box's
    // own is made when the request arrives.
    klgui::CMessageLayer::StoreMessage(message);
    RunScript(
        [&]
        {
            BCommand request = BoxShowRequest(43, L"fallback 43", 43);
            request.AddParamUInt(boxfields::kServerMessageId, 43);
            m_service->Send(request);
            const Window server = WaitForWindow("Servers' caption");
            ASSERT_TRUE(server);
            EXPECT_EQ(server->GetLabel("Message"), "Text of the servers");
            Press(server, "Understood");

            // Message 42 was never stored, so this box appears under its own title and is answered
            // in the usual way.
            BCommand unknown = BoxShowRequest(42, L"fallback 42", 42);
            unknown.AddParamUInt(boxfields::kServerMessageId, 42);
            m_service->Send(unknown);
            Press(WaitForWindow("fallback 42"), BoxText(L"IDS_OK"));
            WaitForAnswer(10, 42);
        });
    // Checked after the loop has ended. By then the later request 42 has been shown and answered,
    // so a box for 43 would have appeared before it.
    EXPECT_FALSE(klplatform::HeadlessWindow::Find("fallback 43"));
    // Undone here because the fixture's TearDown knows nothing of the message layer. Otherwise the
    // stored message and the installed neighbours would carry over into later tests.
    klgui::CMessageLayer::Shutdown();
    klgui::SetMessageLayerNeighbours(nullptr);
}

TEST_F(IpcMessageBoxCommandHandlerTest, AServerMessageWithoutStoredTextAnswersActionOneAtOnce)
{
    kltest::LogFileCapture log;
    // No box is shown for these requests, so no main loop is needed and the test's own thread can
    // wait for the answers.
    for (const std::uint32_t messageID : {5u, 45u})
    {
        SCOPED_TRACE(messageID);
        BCommand request(servermessage::kType, ClassControl, nullptr);
        request.AddParamUInt(servermessage::kMessageId, messageID);
        request.AddParamUInt(BCommand::kParamCommandId, 0x670000 + messageID);
        request.AddParamUInt(ParamSenderType, ProcessTypeNetwork);
        m_service->Send(request);
        const BCommand answer = WaitForAnswer(servermessage::kAnswerType, 0x670000 + messageID);
        // The expected answer is built without the parameters that BoxAnswerWire strips, so the
        // two wire forms can be compared whole.
        BCommand expected(servermessage::kAnswerType, ClassControl, nullptr);
        expected.AddParamUInt(servermessage::kAction, 1);
        AddBoxByte(expected, servermessage::kFlag, 0);
        expected.AddParamUInt(BCommand::kParamRequestId, 0x670000 + messageID);
        EXPECT_EQ(BoxAnswerWire(answer), kltest::ToSpacedHex(expected.Serialize()));
    }
    // Both IDs get the same answer. For 45 the log has a line as well, because that number lies
    // outside the layer's range.
    EXPECT_TRUE(log.Contains("MessageLayer.ShowMessageFromID: invalid message ID 45"));
}

TEST_F(IpcMessageBoxCommandHandlerTest, TypesNineSixtyNineAndTwentyAreConsumed)
{
    CommandMap later;
    // The recorder is registered one priority step behind the default, for exactly the types under
    // test. A command that the handlers in front did not consume would go on to it.
    later[ClassControl][PriorityDefault + 1] = {9, 69};
    later[ClassSessionManager][PriorityDefault + 1] = {20};
    const auto recorder = std::make_shared<kltest::RecordingIpcHandler>(later);
    IpcCommandHandlerBase::RegisterForCommands(recorder, m_link);
    // The pairs repeat the recorder's map as plain numbers, so a type added to one has to be added
    // to the other.
    for (const auto& [type, commandClass] :
         std::vector<std::pair<std::uint8_t, std::uint8_t>>{{9, 1}, {69, 1}, {20, 2}})
    {
        m_service->Send(BCommand(type, commandClass, nullptr));
    }
    // The marker is sent last and handled in order, so its answer means that the three commands
    // have already gone through the handlers.
    Drain();
    EXPECT_TRUE(recorder->Received().empty());
}

// The box another process builds with the system's cross-process box is
// shown here with its texts, and the answer releases it with the pressed
// button and runs that button's callback there.
TEST_F(IpcMessageBoxCommandHandlerTest, TheCrossProcessBoxOfAnotherProcessRoundTrips)
{
    // This box only builds the request and takes the answer. It is not shown itself, and the
    // window that appears belongs to the handler under test.
    const auto remote = klshared::CIPCMessageBox::Create(L"IDS_FT_ALLOW", L"", 1, 2, 0, 0, 0, -1);
    remote->SetMessage(L"Allow %s?");
    remote->SetReplacements({L"the file"});
    bool secondRan = false;
    remote->SetButton2(L"Refuse", [&secondRan] { secondRan = true; });
    BCommand request = remote->BuildShowRequest(false);
    // As the desktop process would send it, answered to the service here.
    request.AddParamUInt(boxfields::kAnswerMask, ProcessTypeNetwork);
    request.AddParamUInt(BCommand::kParamCommandId, 77);
    request.AddParamUInt(ParamSenderType, ProcessTypeDesktop);
    RunScript(
        [&]
        {
            m_service->Send(request);
            const Window window = WaitForWindow(BoxText(L"IDS_FT_ALLOW"));
            ASSERT_TRUE(window);
            EXPECT_EQ(window->GetLabel("Message").value_or("?"), "Allow the file?");
            // The first button's title as the other process translated it.
            EXPECT_EQ(window->GetButtonTitles(),
                      (std::vector<std::string>{
                          "Refuse",
                          BoxUtf8(request.GetParamString(boxfields::kFirstButtonText).second)}));
            Press(window, "Refuse");
            const BCommand answer = WaitForAnswer(10, 77);
            // Passes the answer on by hand, as the other process would on receiving it. It names
            // button 1, so the callback given with "Refuse" runs.
            remote->MessageboxResponse(answer, klshared::ISettingsIpcEndpoint::ResponseAnswered);
        });
    // Written on the script's thread and read here after RunScript has joined it, so the flag
    // needs no lock.
    EXPECT_TRUE(secondRan);
}

TEST(CKLMessageBoxHandlerGUITest, WithoutAnEndpointNoCommandHandlerIsMade)
{
    // This test uses no fixture, so it clears the endpoint itself. It also shows why SetUp sets
    // the endpoint before it asks for the command handler.
    InterProcessBase::SetEndpoint(nullptr);
    const auto handler = std::make_shared<CKLMessageBoxHandlerGUI>();
    handler->CreateIpcMessageBoxHandler();
    EXPECT_FALSE(handler->HasIpcMessageBoxHandler());
}

}  // namespace
}  // namespace klgui
