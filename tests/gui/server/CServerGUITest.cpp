/*
 * Drives the incoming side's main object through calls, settings, commands and shutdown, and
 * checks what it stores and sends. The fixture initializes the object, which hooks it to the
 * settings, so a password level can come from EnforcePasswordSecurity or from writing the setting
 * itself. Password text, verifier and stored level are read back from the settings, while reports
 * and window lists are read from the commands sent. Reading those takes them away, so a check
 * covers only what came after the previous one. Other tests hand class 1 commands to
 * HandleIpcCommand and watch the widgets, or turn a send-file connection into a support session
 * and end it by event.
 */
#include "gui/server/CServerGUI.h"

#include "core/wire/ipc/IncomingServiceCommands.h"
#include "core/wire/session/RemoteActionCommands.h"
#include "media/voip/VoIPManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes/PropertyValue.h"
#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/mainwindow/CScheduledMeeting.h"
#include "gui/server/panel/MeetingWindowBlacklist.h"
#include "gui/server/remotesupport/CRemoteSupportSession.h"
#include "gui/server/remotesupport/RSModuleManager_Server.h"
#include "gui/server/remotesupport/RemoteSupportSessionManager.h"
#include "platform/application/windows/WindowView.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/helpers/WindowsSessionStateManager.h"
#include "session/login/LoginManager.h"
#include "session/media/SessionMedia.h"
#include "settings/records/SRPPasswordHelper.h"
#include "tests/gui/server/IncomingTestSupport.h"
#include "tests/gui/server/WidgetTestSupport.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/DisplayWindowIdsView.h"
#include "tests/support/gui/RecordingSessionList.h"
#include "tests/support/gui/RecordingWhiteboard.h"

namespace kltest
{
namespace
{

using klhelper::BCommand;
using klhelper::PropertyValue;

class CServerGUITest : public IncomingFixture
{
protected:
    // Installs the settings hooks. Tests that only write a setting and expect a new password or a
    // refreshed list depend on this call.
    CServerGUITest() { server->Initialize(); }

    std::wstring PasswordText() { return settings.Settings().GetString(L"SessionPasswordText"); }
    klhelper::ByteArrayTuple PasswordData()
    {
        // The verifier in its stored, serialized form; a length of 0 stands for no verifier.
        return settings.Settings().GetByteArrayPtrTuple(L"SessionPasswordData");
    }
    int StoredLevel() { return settings.Settings().GetInt(L"Security_PasswordStrength"); }
    // The information values of the enforced level sent so far, taken.
    std::vector<std::int64_t> StrengthReports()
    {
        std::vector<std::int64_t> levels;
        // Parameter 1 tells the kind of information and parameter 2 its value. Reports of kinds
        // other than 22 are taken and lost as well, and a call whose result is ignored serves to
        // empty the queue.
        for (const auto& sent : TakeSentOf(23, 1))
        {
            if (sent.command.GetParamUInt(1).second == 22)
            {
                levels.push_back(sent.command.GetParamINT64(2).second);
            }
        }
        return levels;
    }
};

TEST_F(CServerGUITest, EachLevelMakesAPasswordOfItsFormWithItsVerifier)
{
    struct Case
    {
        int level;
        std::size_t length;
    };
    // Level 3 is left out because it makes no password of its own; it has a separate test below.
    const Case cases[] = {{1, 6}, {2, 10}, {4, 8}, {0, 4}};
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.level);
        server->EnforcePasswordSecurity(each.level);
        EXPECT_EQ(StoredLevel(), each.level);
        const std::wstring text = PasswordText();
        EXPECT_EQ(text.size(), each.length);
        // The record is read from the settings and not from the object, so storing it is covered
        // along with making it.
        const auto record = klshared::CSRPPasswordHelper::DeserializePasswordData(PasswordData());
        EXPECT_TRUE(klshared::CSRPPasswordHelper::IsValid(record));
        // The list must hold exactly one entry: a level reported twice would fail as much as a
        // wrong one.
        EXPECT_EQ(StrengthReports(), (std::vector<std::int64_t>{each.level}));
    }
}

TEST_F(CServerGUITest, TheStoredLevelRenewsThePasswordAndReportsItAgain)
{
    server->EnforcePasswordSecurity(2);
    // Discards the report of the first call, so the check further down sees only that of the
    // second.
    StrengthReports();
    const std::wstring first = PasswordText();
    const klhelper::ByteArrayTuple firstData = PasswordData();
    server->EnforcePasswordSecurity(2);
    // Enforcing the level already stored is no empty operation: it makes a new text and a new
    // verifier.
    EXPECT_NE(PasswordText(), first);
    const klhelper::ByteArrayTuple secondData = PasswordData();
    // Lengths are compared first, since std::equal reads as many bytes from the second record as
    // the first one has and would run past a shorter one.
    EXPECT_FALSE(
        firstData.Length() == secondData.Length() &&
        std::equal(firstData.Data(), firstData.Data() + firstData.Length(), secondData.Data()));
    EXPECT_EQ(StrengthReports(), (std::vector<std::int64_t>{2}));

    // Without force the text stays and only the verifier is made again.
    const std::wstring kept = PasswordText();
    server->GenerateNewSessionPassword(0);
    EXPECT_EQ(PasswordText(), kept);
    server->GenerateNewSessionPassword(1);
    EXPECT_NE(PasswordText(), kept);
}

TEST_F(CServerGUITest, LevelThreeWithoutAPasswordStoresAnEmptyTextAndVerifier)
{
    // Level 2 supplies a text, so the empty one found after level 3 was really cleared and was not
    // just the starting state.
    server->EnforcePasswordSecurity(2);
    ASSERT_FALSE(PasswordText().empty());
    server->EnforcePasswordSecurity(3);
    EXPECT_TRUE(PasswordText().empty());
    EXPECT_EQ(PasswordData().Length(), 0u);

    // A text set for level 3 is kept and gets its verifier.
    settings.Set(L"SessionPasswordText", PropertyValue(std::wstring(L"chosen")));
    // The argument 0 does not force a new text, so the verifier is made from the text just
    // written.
    server->GenerateNewSessionPassword(0);
    EXPECT_EQ(PasswordText(), L"chosen");
    EXPECT_GT(PasswordData().Length(), 0u);
}

TEST_F(CServerGUITest, AnAlwaysReachableComputerNeverRunsWithLevelZero)
{
    settings.Set(L"Always_Online", PropertyValue(true));
    // Going to 2 first makes the following 0 a real change. The hook turns the 0 into 1, and the 6
    // characters below show that the password was made for level 1 as well; level 0 would give 4.
    settings.Set(L"Security_PasswordStrength", PropertyValue(2));
    settings.Set(L"Security_PasswordStrength", PropertyValue(0));
    EXPECT_EQ(StoredLevel(), 1);
    EXPECT_EQ(PasswordText().size(), 6u);

    // A value of another kind is refused.
    settings.Set(L"Security_PasswordStrength", PropertyValue(std::wstring(L"x")));
    EXPECT_EQ(StoredLevel(), 1);
}

TEST_F(CServerGUITest, ADemoPasswordGivesItsVerifierAndLeavesTheTextAlone)
{
    settings.Set(L"SessionPasswordText", PropertyValue(std::wstring(L"own")));
    settings.Set(L"Demo_Password", PropertyValue(std::wstring(L"demo")));
    // Force is passed on purpose: without a demo password the argument 1 replaces the text, as the
    // renewal test shows, and here it must not.
    server->GenerateNewSessionPassword(1);
    EXPECT_EQ(PasswordText(), L"own");
    EXPECT_TRUE(klshared::CSRPPasswordHelper::IsValid(
        klshared::CSRPPasswordHelper::DeserializePasswordData(PasswordData())));
}

TEST_F(CServerGUITest, BlockedWindowsGoOutSortedAsEightByteValuesOncePerNewWindow)
{
    namespace blockedwindows = klhelper::incomingservice::blockedwindows;
    server->SendBlockedWindows();
    EXPECT_TRUE(TakeSentOf(blockedwindows::kType, 1).empty());

    // Four calls name three different windows. The third call repeats the first and sends nothing,
    // so three commands are expected.
    server->BlockWindowForRemoteInput(0x0102030405060708);
    server->BlockWindowForRemoteInput(-2);
    server->BlockWindowForRemoteInput(0x0102030405060708);
    server->BlockWindowForRemoteInput(5);
    const auto sent = TakeSentOf(blockedwindows::kType, 1);
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& each : sent)
    {
        EXPECT_EQ(each.mask, 4u);
    }
    // Each command carries the whole list so far, so the last one holds all three windows: 3 times
    // 8 makes 24 bytes.
    const klhelper::ByteArrayTuple list = sent[2].command.GetParam(blockedwindows::kWindows);
    ASSERT_EQ(list.Length(), 24u);
    std::vector<std::int64_t> values;
    for (std::size_t offset = 0; offset < list.Length(); offset += 8)
    {
        // The values travel as unsigned 64-bit numbers and are cast back here. The order is that
        // of signed numbers: -2 comes first, although its unsigned form would be the largest.
        values.push_back(static_cast<std::int64_t>(klhelper::ReadLE64(list.Data() + offset)));
    }
    EXPECT_EQ(values, (std::vector<std::int64_t>{-2, 5, 0x0102030405060708}));
    // Byte 16 starts the third value, 0x0102030405060708. Finding 0x08 there shows that the lowest
    // byte goes out first.
    EXPECT_EQ(list.Data()[16], 0x08);
}

TEST_F(CServerGUITest, MeetingHiddenWindowsAreAddedAndRemovedByCommand)
{
    namespace meetingblacklist = klhelper::incomingservice::meetingblacklist;
    // The number given here goes out as it is, 42. The blacklist object in the next test instead
    // translates a window number into an ID on the display first.
    server->AddWindowToMeetingBlacklist(42);
    server->RemoveWindowFromMeetingBlacklist(42);
    const auto sent = TakeSentOf(meetingblacklist::kType, 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command.GetParamINT64(meetingblacklist::kWindow).second, 42);
    EXPECT_EQ(sent[0].command.GetParamUInt(meetingblacklist::kOperation).second,
              meetingblacklist::kAdd);
    EXPECT_EQ(sent[1].command.GetParamUInt(meetingblacklist::kOperation).second,
              meetingblacklist::kRemove);
    EXPECT_EQ(sent[1].mask, 4u);
}

TEST_F(CServerGUITest, TheMeetingBlacklistNamesAWindowByItsIdOnTheDisplayAndNothingWithoutOne)
{
    const auto blacklist = klgui::CreateIncomingWindowBlacklist();
    {
        // The inner scope takes the display IDs away again before the second half, so one
        // blacklist object meets both cases.
        const ScopedDisplayWindowIds display;
        blacklist->add(7);
        blacklist->remove(7);
    }
    namespace meetingblacklist = klhelper::incomingservice::meetingblacklist;
    const auto sent = TakeSentOf(meetingblacklist::kType, 1);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command.GetParamINT64(meetingblacklist::kWindow).second,
              DisplayWindowIdsView::IdOf(7));
    EXPECT_EQ(sent[0].command.GetParamUInt(meetingblacklist::kOperation).second,
              meetingblacklist::kAdd);
    EXPECT_EQ(sent[1].command.GetParamINT64(meetingblacklist::kWindow).second,
              DisplayWindowIdsView::IdOf(7));
    EXPECT_EQ(sent[1].command.GetParamUInt(meetingblacklist::kOperation).second,
              meetingblacklist::kRemove);

    // The printer alone: no window on the display, nothing to send.
    LogFileCapture log(klhelper::LogLevelVerbose);
    // The ID is looked up on each call: the object that has just sent commands for window 7 now
    // finds none, and writes a log line instead.
    blacklist->add(7);
    EXPECT_TRUE(TakeSentOf(meetingblacklist::kType, 1).empty());
    EXPECT_TRUE(log.Contains("window 7 has no window on the display"));
}

TEST_F(CServerGUITest, TheServicesClassOneCommands)
{
    Announce(300);
    endpoint->TakeSent();
    auto command = [](std::uint8_t type) { return std::make_shared<BCommand>(type, 1, nullptr); };
    ManagedWidgets widgets;
    LogFileCapture log;
    const auto session = manager->FindServerThreadInfo(300);

    // For types 19 and 69 only the answer is checked: true says that the command was consumed, not
    // that anything changed.
    EXPECT_TRUE(server->HandleIpcCommand(command(19)));
    EXPECT_TRUE(server->HandleIpcCommand(command(69)));
    // The whiteboard's screenshot: nothing without one; a widget of the type
    // that is no whiteboard does not take it, and says so.
    EXPECT_TRUE(server->HandleIpcCommand(command(18)));
    EXPECT_FALSE(log.Contains("ReceivedScreenshotCommand"));
    widgets.Make(klgui::kWidgetTypeWhiteboard, session);
    EXPECT_TRUE(server->HandleIpcCommand(command(18)));
    // The one line comes from the second command; the first found no widget and was consumed
    // silently.
    EXPECT_EQ(log.CountContaining("ReceivedScreenshotCommand not implemented"), 1u);

    // The first participant list's entries hear the command's value (their
    // boxes of it close, the nomination timer stops); without one nothing
    // happens.
    kltest::RecordingSessionListFactory lists;
    const auto list = lists.Make(session);
    const auto secondList = lists.Make(session);
    ASSERT_TRUE(list && secondList);
    // Command 32 without parameter 1 is consumed as well, but must not reach the list.
    EXPECT_TRUE(server->HandleIpcCommand(command(32)));
    EXPECT_EQ(list->stops, 0);
    auto entries = command(32);
    entries->AddParamUInt(1, 6);
    EXPECT_TRUE(server->HandleIpcCommand(entries));
    EXPECT_EQ(list->stops, 1);
    EXPECT_EQ(secondList->stops, 0);

    // This computer's session was locked: every partner is told.
    auto locked = command(39);
    locked->AddParamUInt(1, 7);
    EXPECT_TRUE(server->HandleIpcCommand(locked));
    // The value 7 in parameter 1 is kept as the local locked state as well as passed on to the
    // partner.
    EXPECT_EQ(klshared::WindowsSessionStateManager::Instance().getWindowsSessionLocked(), 1);
    namespace sessionstate = klshared::remoteaction::sessionstate;
    const auto told = TakeSentOf(sessionstate::kType, 4);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].command.GetParamUInt(sessionstate::kParamEvent).second, 7u);
    EXPECT_EQ(told[0].command.GetParamUInt(245).second, 2u);
    // Parameter 252 names the session the command belongs to, here the only one announced.
    EXPECT_EQ(told[0].command.GetParamUInt(252).second, 300u);
    // The state manager is shared by the whole process, so 8 undoes the lock for the tests that
    // follow.
    klshared::WindowsSessionStateManager::Instance().setLocalWindowsSessionInfo(8);

    EXPECT_FALSE(server->HandleIpcCommand(command(40)));
    // Type 39 was accepted above with class 1. With class 2 it is refused, so type and class
    // together select the handler.
    EXPECT_FALSE(server->HandleIpcCommand(std::make_shared<BCommand>(39, 2, nullptr)));
}

// A screenshot answer of the desktop process reaches the whiteboard, which
// takes it only while its own request waits.
TEST_F(CServerGUITest, AScreenshotAnswerIsTakenOnlyForTheWhiteboardsOwnRequest)
{
    Announce(300);
    const auto session = manager->FindServerThreadInfo(300);
    const auto whiteboard = std::make_shared<kltest::RecordingWhiteboard>();
    whiteboard->SetSelf(whiteboard);
    // The creator hands out the prepared whiteboard whatever type is asked for, so the test holds
    // the very object that the widget manager uses.
    klgui::CWidgetManager::SetWidgetCreatorForTests(
        [whiteboard](klgui::WidgetType, const std::shared_ptr<klgui::IControl>&, bool,
                     std::shared_ptr<klgui::IKLWidgetView>&) -> std::shared_ptr<klgui::IKLWidget>
        { return whiteboard; });
    klgui::CWidgetManager::GetInstance()->CreateWidget(
        klgui::kWidgetTypeWhiteboard, nullptr, session, false, false, false, false, -1, false);
    // The creator is static and is removed at once, or later widgets would turn out to be this
    // whiteboard too.
    klgui::CWidgetManager::SetWidgetCreatorForTests(nullptr);
    auto answer = std::make_shared<BCommand>(18, 1, nullptr);
    answer->AddParamUInt(2, 1);
    answer->AddParamUInt(3, 1);
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    answer->AddParam(4, pixel, 4);

    // An answer nobody asked for is consumed but not saved, so the return value does not tell
    // whether the picture was used.
    EXPECT_TRUE(server->HandleIpcCommand(answer));
    EXPECT_TRUE(whiteboard->saved.empty());
    ASSERT_TRUE(whiteboard->RequestScreenshot(true));
    EXPECT_EQ(TakeSentOf(18, 1).size(), 1u);
    // The first answer uses up the waiting request. The same answer sent again finds none, which
    // leaves one saved picture for two commands.
    EXPECT_TRUE(server->HandleIpcCommand(answer));
    EXPECT_TRUE(server->HandleIpcCommand(answer));
    ASSERT_EQ(whiteboard->saved.size(), 1u);
    EXPECT_EQ(whiteboard->saved[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // Releases the process-wide widget manager, so the recording whiteboard is not carried into
    // the next test.
    klgui::CWidgetManager::ReleaseInstance();
}

TEST_F(CServerGUITest, ShutdownEndsTheLoginsThenDropsBothSidesManagersAndThePanel)
{
    // Only a weak pointer is held. A shared one would keep the session alive and hide whether
    // shutdown had let go of it.
    std::weak_ptr<klgui::CServerThreadInfo> session = Announce(310);
    // Makes the manager of the outgoing side, so that finding none afterwards means something. The
    // later checks use Peek, which looks without making one.
    klgui::MultipleSessionManager::GetInstance();
    ASSERT_TRUE(klgui::CServerControl::GetInstance());
    endpoint->TakeSent();

    server->Shutdown();
    // A second shutdown must do no harm and leave the same state.
    server->Shutdown();
    EXPECT_TRUE(server->IsShutDown());
    EXPECT_FALSE(klgui::MultipleSessionManager::Peek());
    EXPECT_FALSE(klgui::SessionManagerServer::Peek());
    EXPECT_FALSE(klgui::CServerControl::GetInstance());
    EXPECT_TRUE(session.expired());
    // The sessions were dropped, not ended: the service ends them itself.
    EXPECT_TRUE(TakeSentOf(4, 2).empty());

    // The settings hooks went first: a new level makes no password now.
    const std::wstring before = PasswordText();
    settings.Set(L"Security_PasswordStrength", PropertyValue(2));
    EXPECT_EQ(PasswordText(), before);
    EXPECT_TRUE(StrengthReports().empty());
}

TEST_F(CServerGUITest, APresentationsEndRefreshesTheSessionLists)
{
    ManagedWidgets widgets;
    const auto list = widgets.Make(klgui::kWidgetTypeSessionList, nullptr);
    const auto otherList = widgets.Make(klgui::kWidgetTypeSessionList, nullptr);
    ASSERT_TRUE(list && otherList);
    // Writing false when no presentation ran is no end, so no list is refreshed.
    settings.Set(L"PresentationRunning", PropertyValue(false));
    EXPECT_EQ(list->Count("Refresh(-1)"), 0);
    settings.Set(L"PresentationRunning", PropertyValue(true));
    settings.Set(L"PresentationRunning", PropertyValue(false));
    // The count is 1 after both writes: only the change from true to false refreshes, not the
    // start.
    EXPECT_EQ(list->Count("Refresh(-1)"), 1);
    EXPECT_EQ(otherList->Count("Refresh(-1)"), 1);
}

TEST_F(CServerGUITest, AnUnknownScheduledMeetingIsNewAndNotStored)
{
    const auto first = server->GetScheduledMeeting(17);
    ASSERT_TRUE(first);
    // The meeting made for an unknown number carries 0 and not the 17 asked for, so a caller can
    // tell it from a stored one.
    EXPECT_EQ(first->GetMeetingNumber(), 0u);
    // Asking again gives a different object, which shows that the lookup stored nothing.
    EXPECT_NE(server->GetScheduledMeeting(17), first);

    const auto stored = klgui::CScheduledMeeting::Create();
    stored->SetMeetingNumber(17);
    server->StoreScheduledMeeting(17, stored);
    EXPECT_EQ(server->GetScheduledMeeting(17), stored);
    EXPECT_NE(server->GetScheduledMeeting(18), stored);
}

TEST_F(CServerGUITest, TheMediaContextIsTheObjectsOwnVoiceManager)
{
    const auto context = server->GetMediaContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(server->GetMediaContext(), context);
    // Nothing of meeting voice runs until it is asked for.
    EXPECT_FALSE(context->GetVoiceSender());
    EXPECT_FALSE(context->GetVoiceReceiver());
    // A second object has a context of its own, so the voice state is not shared through a static.
    EXPECT_NE(klgui::CServerGUI::Create()->GetMediaContext(), context);
}

}  // namespace
}  // namespace kltest

namespace kltest
{
namespace
{

TEST_F(CServerGUITest, ASendFileConnectionOfThisSideBecomesAnIncomingRemoteSupportSession)
{
    const auto client = std::make_shared<klgui::SessionManagerClient>();
    client->RegisterEvents();
    // The handler has to be installed before the session is created below, because that call is
    // where the connection is handed over.
    server->InstallSendFileServer(*client);
    const auto socket = klshared::CPseudoSocket::GetOrCreate(4620);
    const auto param = klshared::CreateConnectParam(nullptr, false);
    param->sessionID = 4620;
    param->connectionMode = 10;
    // Mode 10 together with this flag marks the connection as one that sends a file; the session
    // is then looked up in the registry of support sessions.
    param->outgoing.sendFile = true;
    param->SetModeChangedFlag(true);
    client->CreateClientSession(socket, param, false);
    const auto registry = klremotesupport::RemoteSupportSessionManager::GetInstance();
    const auto session = registry->FindSession(4620);
    ASSERT_TRUE(session);
    EXPECT_TRUE(server->HasSendFileSession(4620));
    EXPECT_NE(socket->GetStartTime(), 0u);

    // The session's end (mode 10, reason 3) takes it out again.
    auto properties = std::make_shared<klshared::CEventProperties>();
    properties->SetInt(klshared::PROPERTY_SESSION_ID, 4620);
    properties->SetInt(klshared::PROPERTY_SESSION_MODE, 10);
    properties->SetInt(klshared::PROPERTY_SESSION_END_REASON, 3);
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_SESSION_END, properties);
    // The object's own record and the registry are checked separately, since the event has to
    // clear both.
    EXPECT_FALSE(server->HasSendFileSession(4620));
    EXPECT_FALSE(registry->FindSession(4620));
    client->StopAll();
    klremotesupport::RSModuleManager_Server::RemoveForSession(4620);
}

}  // namespace
}  // namespace kltest
