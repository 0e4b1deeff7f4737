#include "gui/widgets/control/IControl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui/widgets/control/CControlMac.h"
#include "gui/widgets/control/LeaveOrEndQuestion.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/ControlPanelTestSupport.h"
#include "tests/support/gui/RecordingWidget.h"

namespace kltest
{
namespace
{

using klshared::UserSettingsKeys::ClientControlDontShowAgainButton;
using klshared::UserSettingsKeys::MsgBoxDontShow_CloseClientControl;

constexpr int kIncoming = 1;
constexpr int kOutgoing = 2;

// How one close action goes, from the session it finds.
struct CloseCase
{
    const char* name;
    bool withSession;
    std::uint32_t mode;
    int side;
    // 0: the participant list is not synchronised.
    int participants;
    bool allCapabilities;
    std::vector<bool> closes;
    bool confirmation;
    bool question;
    bool panelShownAfter;
};

class CloseActionTest : public ControlPanelFixture
{
};

TEST_F(CloseActionTest, TheCloseActionDecidesFromModeSideAndParticipants)
{
    // name, with session, mode, side, participants, all capabilities, closes,
    // confirmation, leave-or-end question, panel shown after
    const std::vector<CloseCase> cases = {
        {"no session: leave", false, 0, 0, 0, false, {false}, false, false, false},
        {"incoming remote control: end", true, 1, kIncoming, 3, false, {true}, false, false, false},
        {"file transfer: leave", true, 5, kOutgoing, 0, false, {false}, false, false, false},
        {"incoming file transfer: leave",
         true,
         5,
         kIncoming,
         0,
         false,
         {false},
         false,
         false,
         false},
        {"unsynchronised meeting: open", true, 9, kOutgoing, 0, false, {}, false, false, true},
        {"unsynchronised remote support: open",
         true,
         10,
         kIncoming,
         0,
         false,
         {},
         false,
         false,
         true},
        {"all capabilities at the meeting's two: end",
         true,
         9,
         kOutgoing,
         2,
         true,
         {true},
         false,
         false,
         false},
        {"all capabilities above two: leave",
         true,
         9,
         kOutgoing,
         3,
         true,
         {false},
         false,
         false,
         false},
        {"all capabilities in remote control of three: end",
         true,
         1,
         kOutgoing,
         3,
         true,
         {true},
         false,
         false,
         false},
        {"all capabilities in remote support: leave",
         true,
         10,
         kOutgoing,
         1,
         true,
         {false},
         false,
         false,
         false},
        {"meeting of two nobody organizes: never asks, leaves",
         true,
         9,
         kOutgoing,
         2,
         false,
         {false},
         false,
         false,
         false},
        {"remote control of two: asks", true, 1, kOutgoing, 2, false, {}, true, false, true},
        {"remote control of three: no box, the question",
         true,
         1,
         kOutgoing,
         3,
         false,
         {},
         false,
         true,
         true},
        {"incoming remote support: end",
         true,
         10,
         kIncoming,
         2,
         false,
         {true},
         false,
         false,
         false},
        {"outgoing remote support: leave",
         true,
         10,
         kOutgoing,
         2,
         false,
         {false},
         false,
         false,
         false},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        panel->closes.clear();
        panel->DismissCloseConfirmation();
        panel->session.reset();
        if (each.withSession)
        {
            MakeSession(each.mode, each.side, each.participants);
            if (each.allCapabilities)
            {
                AllCapabilities();
            }
        }
        panel->Show();

        panel->CloseAllConnections();

        EXPECT_EQ(panel->closes, each.closes);
        EXPECT_EQ(panel->GetPendingConfirmation() != nullptr, each.confirmation);
        const auto question = klgui::LeaveOrEndQuestion::GetQuestionBox(kSession);
        EXPECT_EQ(question != nullptr, each.question);
        EXPECT_EQ(panel->IsVisible(), each.panelShownAfter);
        if (question)
        {
            ASSERT_TRUE(Press(question, L"IDS_CANCEL"));
        }
    }
}

TEST_F(CloseActionTest, ClosingTellsTheWidgetViewsLogsAndClosesThePanelWindow)
{
    LogFileCapture capture;
    const auto widget = RecordingWidget::Make(klgui::kWidgetTypeChat, panel, false);
    widget->CreateView();
    panel->AddWidgetView(widget, false);

    panel->CloseConnection(klgui::IControl::kChoiceNothing);
    EXPECT_TRUE(panel->closes.empty());
    EXPECT_EQ(widget->Count("OnConnectionClosing(1)"), 0);
    EXPECT_TRUE(panel->IsVisible());

    panel->CloseConnection(klgui::IControl::kChoiceEndForEverybody);
    panel->CloseConnection(klgui::IControl::kChoiceLeave);
    EXPECT_EQ(panel->closes, (std::vector<bool>{true, false}));
    EXPECT_EQ(widget->Count("OnConnectionClosing(1)"), 2);
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_EQ(capture.CountContaining("Manually closing connection"), 2u);
}

// Remote control of two, this end not presenting: the confirmation comes
// first; with three, this end organizer, the leave-or-end question follows
// it.
class CloseConfirmationTest : public ControlPanelFixture
{
protected:
    CloseConfirmationTest() { MakeSession(1, kOutgoing, 2); }

    std::shared_ptr<klgui::CMessageBoxImpl> Ask()
    {
        panel->Show();
        panel->CloseAllConnections();
        return Confirmation();
    }
};

TEST_F(CloseConfirmationTest, CloseInTheBoxLeavesARemoteControlOfTwo)
{
    const auto box = Ask();
    ASSERT_TRUE(box);
    EXPECT_EQ(SortedButtons(box), SortedTexts({L"IDS_CLOSE", L"IDS_CANCEL", L"IDS_CLOSE_CONTROL"}));
    ASSERT_TRUE(Press(box, L"IDS_CLOSE"));
    EXPECT_FALSE(panel->GetPendingConfirmation());
    EXPECT_FALSE(klgui::LeaveOrEndQuestion::IsAsking(kSession));
    EXPECT_EQ(panel->closes, (std::vector<bool>{false}));
    EXPECT_FALSE(panel->IsVisible());
}

TEST_F(CloseActionTest, TheQuestionsAnswerClosesAndASecondQuestionIsNotAsked)
{
    // Remote control of three, this end organizer: leave or end.
    MakeSession(1, kOutgoing, 3, 4);
    panel->CloseAllConnections();
    EXPECT_FALSE(panel->GetPendingConfirmation());
    const auto question = klgui::LeaveOrEndQuestion::GetQuestionBox(kSession);
    ASSERT_TRUE(question);
    EXPECT_EQ(SortedButtons(question),
              SortedTexts({L"IDS_BUTTON_LEAVE_REMOTECONTROL", L"IDS_CANCEL",
                           L"IDS_BUTTON_END_REMOTECONTROL"}));
    // While it is open, another close asks no second question.
    panel->CloseAllConnections();
    EXPECT_EQ(klgui::LeaveOrEndQuestion::GetQuestionBox(kSession), question);

    ASSERT_TRUE(Press(question, L"IDS_BUTTON_END_REMOTECONTROL"));
    EXPECT_EQ(panel->closes, (std::vector<bool>{true}));
    EXPECT_FALSE(klgui::LeaveOrEndQuestion::IsAsking(kSession));
    EXPECT_FALSE(panel->IsVisible());
}

TEST_F(CloseActionTest, CancellingTheQuestionClosesNothing)
{
    MakeSession(9, kOutgoing, 3, 4, 4);
    panel->CloseAllConnections();
    ASSERT_TRUE(Press(klgui::LeaveOrEndQuestion::GetQuestionBox(kSession), L"IDS_CANCEL"));
    EXPECT_TRUE(panel->closes.empty());
    EXPECT_TRUE(panel->IsVisible());
}

// A meeting nobody organizes has no answer for the question: the close
// leaves instead of doing nothing.
TEST_F(CloseActionTest, AQuestionWithoutAnswersLeaves)
{
    MakeSession(9, kOutgoing, 3);
    panel->CloseAllConnections();
    EXPECT_FALSE(klgui::LeaveOrEndQuestion::IsAsking(kSession));
    EXPECT_EQ(panel->closes, (std::vector<bool>{false}));
}

TEST_F(CloseConfirmationTest, ASecondCloseActionWhileTheConfirmationIsShownShowsNoSecondBox)
{
    const auto box = Ask();
    ASSERT_TRUE(box);
    panel->CloseAllConnections();
    EXPECT_EQ(Confirmation(), box);
    EXPECT_TRUE(WindowOf(box)->IsVisible());
}

// What each button does with and without the don't-show-again tick, and
// what the next close action does.
struct AnswerCase
{
    const char* name;
    const wchar_t* button;
    bool ticked;
    bool dontShowAfter;
    // Checked only while the tick is kept.
    int rememberedAfter;
    bool panelShownAfter;
    bool closed;
    bool nextCloseShowsBox;
};

TEST_F(CloseConfirmationTest, EachAnswerIsRememberedOnlyWithTheTickAndCancelClearsIt)
{
    const std::vector<AnswerCase> cases = {
        {"close without tick", L"IDS_CLOSE", false, false, -1, false, true, true},
        {"close with tick", L"IDS_CLOSE", true, true, 0, false, true, false},
        {"panel only without tick", L"IDS_CLOSE_CONTROL", false, false, -1, false, false, true},
        {"panel only with tick", L"IDS_CLOSE_CONTROL", true, true, 2, false, false, false},
        {"cancel with tick", L"IDS_CANCEL", true, false, -1, true, false, true},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        settings.Set(MsgBoxDontShow_CloseClientControl, false);
        settings.Set(ClientControlDontShowAgainButton, -1);
        const auto box = Ask();
        ASSERT_TRUE(box);
        if (each.ticked)
        {
            box->GetContent()->SetSuppressionState(1);
        }
        ASSERT_TRUE(Press(box, each.button));

        EXPECT_EQ(DontShowAgain(), each.dontShowAfter);
        if (each.dontShowAfter)
        {
            EXPECT_EQ(RememberedAnswer(), each.rememberedAfter);
        }
        EXPECT_EQ(panel->IsVisible(), each.panelShownAfter);
        EXPECT_FALSE(klgui::LeaveOrEndQuestion::IsAsking(kSession));
        EXPECT_EQ(panel->closes.size(), each.closed ? 1u : 0u);
        panel->closes.clear();

        panel->Show();
        panel->CloseAllConnections();
        EXPECT_EQ(panel->GetPendingConfirmation() != nullptr, each.nextCloseShowsBox);
        if (const auto next = Confirmation())
        {
            ASSERT_TRUE(Press(next, L"IDS_CANCEL"));
        }
        panel->closes.clear();
    }
}

// The tick without a stored answer (-1) would make every close do nothing:
// the box comes instead.
TEST_F(CloseConfirmationTest, TheTickWithoutAStoredAnswerShowsTheBox)
{
    settings.Set(MsgBoxDontShow_CloseClientControl, true);
    settings.Set(ClientControlDontShowAgainButton, -1);
    EXPECT_TRUE(Ask());
    EXPECT_TRUE(panel->closes.empty());
}

TEST_F(CloseConfirmationTest, TheRememberedPanelOnlyAnswerClosesOnlyThePanel)
{
    settings.Set(MsgBoxDontShow_CloseClientControl, true);
    settings.Set(ClientControlDontShowAgainButton, 2);
    EXPECT_FALSE(Ask());
    EXPECT_FALSE(panel->IsVisible());
    EXPECT_TRUE(panel->closes.empty());
    EXPECT_FALSE(klgui::LeaveOrEndQuestion::IsAsking(kSession));
}

TEST_F(CloseConfirmationTest, ABoxClosedWithoutAnswerForgetsTheTick)
{
    const auto box = Ask();
    ASSERT_TRUE(box);
    box->GetContent()->SetSuppressionState(1);
    // The session controller closes its session while the box is shown.
    panel->DismissCloseConfirmation();
    box->Close();

    EXPECT_FALSE(panel->GetPendingConfirmation());
    EXPECT_FALSE(DontShowAgain());
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_TRUE(panel->closes.empty());
    // The next close action asks again instead of doing nothing.
    panel->CloseAllConnections();
    EXPECT_TRUE(Confirmation());
}

TEST_F(CloseActionTest, APresenterOfTwoLeavesARemoteControlWithoutAQuestion)
{
    MakeSession(1, kOutgoing, 2, 1);
    panel->CloseAllConnections();
    EXPECT_FALSE(panel->GetPendingConfirmation());
    EXPECT_FALSE(klgui::LeaveOrEndQuestion::IsAsking(kSession));
    EXPECT_EQ(panel->closes, (std::vector<bool>{false}));
}

TEST_F(CloseActionTest, TheQuestionAnswersThroughTheSessionsOwnPanel)
{
    MakeSession(9, kOutgoing, 3);
    const auto own = std::make_shared<NotingPanel>();
    session->SetControlPanel(own);
    klgui::SCollabConfig config;
    config.dialog = {true, L"IDS_COLLAB_DIALOG_LEAVE_MEETING", 32, 1, 0, 0};
    panel->ContinueCloseConnection(config, session);
    ASSERT_TRUE(
        Press(klgui::LeaveOrEndQuestion::GetQuestionBox(kSession), L"IDS_BUTTON_LEAVE_MEETING"));
    EXPECT_EQ(own->closes, (std::vector<bool>{false}));
    EXPECT_TRUE(panel->closes.empty());
}

// The close record by mode and this end's roles.
struct RecordCase
{
    const char* name;
    std::uint32_t mode;
    int participants;
    std::uint32_t myRoles;
    std::uint32_t otherRoles;
    std::uint32_t threshold;
    bool ask;
    klgui::SCollabConfigCloseDialog dialog;
    std::wstring joinTitle;
};

TEST_F(CloseActionTest, TheCloseRecordFollowsModeRolesAndParticipantCount)
{
    const std::wstring endRC = L"IDS_COLLAB_DIALOG_END_REMOTECONTROL_FOR_EVERYONE";
    const std::wstring leaveRC = L"IDS_COLLAB_DIALOG_LEAVE_REMOTECONTROL";
    const std::wstring endMeeting = L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE";
    const std::wstring leaveMeeting = L"IDS_COLLAB_DIALOG_LEAVE_MEETING";
    const std::wstring rcTitle = L"IDS_REMOTECONTROL_POCKETMEET_TITLE_P1";
    const std::wstring meetingTitle = L"IDS_MEETING_POCKETMEET_TITLE_P1";
    constexpr std::uint32_t kPresenter = 1;
    constexpr std::uint32_t kOrganizer = 4;
    // name, mode, participants, my roles, others' roles, threshold, ask,
    // dialog {shown, text, first caption, first mode, second caption,
    // second mode}, join-request title
    const std::vector<RecordCase> cases = {
        {"RC of two, plain: ask", 1, 2, 0, 0, 3, true, {false, L"", 0, 0, 0, 0}, rcTitle},
        {"RC of two, presenter", 1, 2, kPresenter, 0, 3, false, {false, L"", 0, 0, 0, 0}, rcTitle},
        {"RC of three, presenter",
         1,
         3,
         kPresenter,
         0,
         3,
         false,
         {true, endRC, 38, 2, 0, 0},
         rcTitle},
        {"RC of three, organizer",
         1,
         3,
         kOrganizer,
         0,
         3,
         false,
         {true, endRC, 39, 1, 38, 2},
         rcTitle},
        {"RC of three, plain", 1, 3, 0, 0, 3, false, {true, leaveRC, 39, 1, 0, 0}, rcTitle},
        {"meeting of two, not organizer",
         9,
         2,
         0,
         kOrganizer,
         2,
         false,
         {true, leaveMeeting, 32, 1, 0, 0},
         meetingTitle},
        {"meeting, sole organizer",
         9,
         3,
         kOrganizer,
         0,
         2,
         false,
         {true, endMeeting, 31, 2, 0, 0},
         meetingTitle},
        {"meeting, two organizers",
         9,
         3,
         kOrganizer,
         kOrganizer,
         2,
         false,
         {true, endMeeting, 32, 1, 31, 2},
         meetingTitle},
        {"meeting, no organizer", 9, 3, 0, 0, 2, false, {true, L"", 0, 0, 0, 0}, meetingTitle},
        {"meeting alone",
         9,
         1,
         kOrganizer,
         0,
         2,
         false,
         {false, endMeeting, 31, 2, 0, 0},
         meetingTitle},
        {"remote support: defaults", 10, 2, 0, 0, 0, false, {false, L"", 0, 0, 0, 0}, L""},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        MakeSession(each.mode, kOutgoing, each.participants, each.myRoles, each.otherRoles);
        klgui::SCollabConfig config;
        ASSERT_TRUE(klgui::FillCollabConfig(*session->GetConnectParam(), config));
        EXPECT_EQ(config.threshold, each.threshold);
        EXPECT_EQ(config.ask, each.ask);
        EXPECT_EQ(config.dialog.show, each.dialog.show);
        EXPECT_EQ(config.dialog.text, each.dialog.text);
        EXPECT_EQ(config.dialog.firstButton, each.dialog.firstButton);
        EXPECT_EQ(config.dialog.firstMode, each.dialog.firstMode);
        EXPECT_EQ(config.dialog.secondButton, each.dialog.secondButton);
        EXPECT_EQ(config.dialog.secondMode, each.dialog.secondMode);
        EXPECT_EQ(config.joinTexts.title, each.joinTitle);
    }

    MakeSession(9, kOutgoing);
    klgui::SCollabConfig unsynchronised;
    unsynchronised.threshold = 77;
    EXPECT_FALSE(klgui::FillCollabConfig(*session->GetConnectParam(), unsynchronised));
    EXPECT_EQ(unsynchronised.threshold, 77u) << "left untouched";
}

TEST_F(CloseActionTest, ThePanelsCloseButtonRunsTheCloseAction)
{
    MakeSession(1, kIncoming);
    const auto window = klplatform::HeadlessWindow::Find(std::to_string(panel->GetWindowNumber()));
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->GetContentView()->PressText(klgui::CControlMac::kCloseButtonTitle));
    EXPECT_EQ(panel->closes, (std::vector<bool>{true}));
    EXPECT_FALSE(window->IsVisible());
}

}  // namespace
}  // namespace kltest
