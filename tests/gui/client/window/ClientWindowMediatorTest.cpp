#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/controller/CollaborationInfo.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/mainwindow/boxes/CMessageBoxController.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/boxes/MessageBoxContent.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/control/LeaveOrEndQuestion.h"
#include "gui/widgets/standalone/WidgetStandaloneWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "session/participants/CParticipantManager.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/gui/widgets/standalone/StandaloneWidgetTestSupport.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace klgui
{
// Named, not anonymous: the test binary's unity batches share one scope.
namespace closequestiontest
{

constexpr std::uint32_t kQuestionSession = 7640;
const klhelper::ParticipantIdentifier kQuestionMe(640, kQuestionSession);
constexpr std::uint32_t kPresenterRole = 1;
constexpr std::uint32_t kOrganizerRole = 4;

std::string Text(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

std::shared_ptr<klplatform::HeadlessWindow> QuestionWindow()
{
    const auto box = LeaveOrEndQuestion::GetQuestionBox(kQuestionSession);
    const auto controller = box ? box->GetContent()->GetController() : nullptr;
    return controller ? controller->GetWindow() : nullptr;
}

// One outgoing session with its tab, mediator and remote-control window;
// its participant list synchronised as the test asks. The test's thread is
// the main thread, and the question's box runs on the test's loop.
class CloseQuestionFixture : public kltest::ClientFixture
{
protected:
    CloseQuestionFixture() : ClientFixture(kQuestionSession)
    {
        ClientWindowBase::SetFactory(nullptr);
        ClientWindowMediator::SetMainThreadPoster([](std::function<void()> work) { work(); });
        SetMainThreadCall(main.call);
        MessageBoxEnvironment::Set({main.loop.get(), timers});
        client->SetPseudoSocket(socket);
        client->SetParticipantIdentifier(kQuestionMe);
        client->EnsureRemoteDesktop(3, 1);
    }
    ~CloseQuestionFixture() override
    {
        for (const auto& window : ClientWindowBase::GetAllWindows())
        {
            for (const auto& tab : window->GetTabs())
            {
                tab->Close(0);
            }
        }
        network.reset();
        MessageBoxEnvironment::Set({});
        SetMainThreadCall(nullptr);
        ClientWindowMediator::SetMainThreadPoster(nullptr);
    }

    // `participants` (this end included) in the session's list, which is
    // synchronised unless there are none; this end holds `myRoles`.
    void Participants(int participants, std::uint32_t myRoles, std::uint32_t otherRoles)
    {
        Participants(*param, participants, myRoles, otherRoles);
    }
    void Participants(klshared::CConnectParam& into, int participants, std::uint32_t myRoles,
                      std::uint32_t otherRoles)
    {
        const auto manager = into.GetParticipantManager();
        manager->SetMyParticipantIdentifier(kQuestionMe);
        network.reset();  // its destructor would clear the new one's dispatch
        network = std::make_unique<kltest::ScriptedNetworkSide>(*endpoint, manager);
        if (participants == 0)
        {
            return;
        }
        manager->StartFullSynchronisation(kQuestionSession);
        network->Play(kltest::ScriptedNetworkSide::Participant(kQuestionMe, myRoles, L"Me"));
        for (int other = 1; other < participants; ++other)
        {
            network->Play(kltest::ScriptedNetworkSide::Participant(
                klhelper::ParticipantIdentifier(640 + static_cast<std::uint32_t>(other),
                                                kQuestionSession),
                otherRoles, L"Other"));
        }
        network->Play(kltest::ScriptedNetworkSide::SynchronizationComplete());
    }

    std::shared_ptr<ClientTab> Tab() const
    {
        const auto desktop = client->FindRemoteDesktop(3);
        return std::dynamic_pointer_cast<ClientTab>(desktop ? desktop->GetClientTab() : nullptr);
    }
    std::shared_ptr<ClientWindowMediator> Mediator() const
    {
        const auto tab = Tab();
        return tab ? tab->GetMediator() : nullptr;
    }

    // Runs `close` on the main loop while a task presses `button` of the
    // question (nothing when none is asked) after `whileAsked` ran. What
    // the question showed lands in `asked`.
    struct Asked
    {
        std::string text;
        std::vector<std::string> buttons;
    };
    void RunClose(const std::function<void()>& close, const wchar_t* button,
                  const std::function<void()>& whileAsked = nullptr)
    {
        main.RunWith(
            [&]
            {
                main.loop->Post(
                    [&]
                    {
                        const auto window = QuestionWindow();
                        if (!window)
                        {
                            return;
                        }
                        asked.text = window->GetLabel("Message").value_or("");
                        asked.buttons = window->GetButtonTitles();
                        if (whileAsked)
                        {
                            whileAsked();
                        }
                        if (!button || !window->Press(Text(button)))
                        {
                            LeaveOrEndQuestion::GetQuestionBox(kQuestionSession)->Close();
                        }
                    });
                close();
                main.loop->Stop(0);
            });
    }

    kltest::MainThreadTestLoop main;
    std::shared_ptr<kltest::ManualTimerSource> timers =
        std::make_shared<kltest::ManualTimerSource>();
    std::unique_ptr<kltest::ScriptedNetworkSide> network;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    Asked asked;
};

struct QuestionCase
{
    const char* name;
    std::uint32_t mode;
    int participants;
    std::uint32_t myRoles;
    std::uint32_t otherRoles;
    bool ask;
    // The question's text id; none when no question is to be asked.
    const wchar_t* question;
    // The button pressed (none: the box is closed unanswered).
    const wchar_t* press;
    bool answer;
    bool force;
};

void PrintTo(const QuestionCase& each, std::ostream* out)
{
    *out << each.name;
}

class ShouldCloseWindowTest : public CloseQuestionFixture,
                              public ::testing::WithParamInterface<QuestionCase>
{
};

TEST_P(ShouldCloseWindowTest, AsksByModeRoleAndParticipantsAndAnswersTheChoice)
{
    const QuestionCase& each = GetParam();
    Participants(each.participants, each.myRoles, each.otherRoles);
    param->SetConnectionMode(each.mode);
    const auto mediator = Mediator();
    ASSERT_TRUE(mediator);

    bool answer = !each.answer;
    RunClose([&] { answer = mediator->ShouldCloseWindow(each.ask); }, each.press);

    EXPECT_EQ(answer, each.answer);
    EXPECT_EQ(mediator->IsForceEndCollaboration(), each.force);
    if (each.question)
    {
        EXPECT_EQ(asked.text, Text(each.question));
    }
    else
    {
        EXPECT_TRUE(asked.text.empty()) << asked.text;
    }
    EXPECT_FALSE(LeaveOrEndQuestion::IsAsking(kQuestionSession));
}

const wchar_t* const kEndRC = L"IDS_COLLAB_DIALOG_END_REMOTECONTROL_FOR_EVERYONE";
const wchar_t* const kLeaveRC = L"IDS_COLLAB_DIALOG_LEAVE_REMOTECONTROL";
const wchar_t* const kEndRCButton = L"IDS_BUTTON_END_REMOTECONTROL";
const wchar_t* const kLeaveRCButton = L"IDS_BUTTON_LEAVE_REMOTECONTROL";
const wchar_t* const kEndMeeting = L"IDS_COLLAB_DIALOG_END_MEETING_FOR_EVERYONE";
const wchar_t* const kLeaveMeeting = L"IDS_COLLAB_DIALOG_LEAVE_MEETING";

// name, mode, participants, my roles, others' roles, ask, question, press,
// answer, force
INSTANTIATE_TEST_SUITE_P(
    Cases, ShouldCloseWindowTest,
    ::testing::Values(
        QuestionCase{"NoQuestionAllowed", 1, 3, 0, 0, false, nullptr, nullptr, true, false},
        QuestionCase{"FileTransfer", 5, 3, 0, 0, true, nullptr, nullptr, true, false},
        QuestionCase{"SessionPlayer", 7, 3, 0, 0, true, nullptr, nullptr, true, false},
        QuestionCase{"RemoteSupport", 10, 3, 0, 0, true, nullptr, nullptr, true, false},
        QuestionCase{"NotSynchronised", 9, 0, 0, 0, true, nullptr, nullptr, true, false},
        QuestionCase{"TwoPartiesRemoteControl", 1, 2, 0, 0, true, nullptr, nullptr, true, false},
        QuestionCase{"TwoPartiesPresenter", 1, 2, kPresenterRole, 0, true, nullptr, nullptr, true,
                     false},
        QuestionCase{"PresenterEndsForEverybody", 1, 3, kPresenterRole, 0, true, kEndRC,
                     kEndRCButton, true, true},
        QuestionCase{"OrganizerLeaves", 1, 3, kOrganizerRole, 0, true, kEndRC, kLeaveRCButton, true,
                     false},
        QuestionCase{"OrganizerEndsForEverybody", 1, 3, kOrganizerRole, 0, true, kEndRC,
                     kEndRCButton, true, true},
        QuestionCase{"OtherLeaves", 1, 3, 0, kPresenterRole, true, kLeaveRC, kLeaveRCButton, true,
                     false},
        QuestionCase{"OtherCancels", 1, 3, 0, kPresenterRole, true, kLeaveRC, L"IDS_CANCEL", false,
                     false},
        QuestionCase{"ClosedUnanswered", 1, 3, 0, 0, true, kLeaveRC, nullptr, false, false},
        QuestionCase{"MeetingOfTwoAsks", 9, 2, 0, kOrganizerRole, true, kLeaveMeeting,
                     L"IDS_BUTTON_LEAVE_MEETING", true, false},
        QuestionCase{"SoleOrganizerEndsMeeting", 9, 3, kOrganizerRole, 0, true, kEndMeeting,
                     L"IDS_BUTTON_END_MEETING", true, true},
        QuestionCase{"OneOfTwoOrganizersCancels", 9, 3, kOrganizerRole, kOrganizerRole, true,
                     kEndMeeting, L"IDS_CANCEL", false, false}),
    [](const ::testing::TestParamInfo<QuestionCase>& info) { return info.param.name; });

TEST_F(CloseQuestionFixture, TheQuestionShowsItsActionsAroundCancel)
{
    Participants(3, kOrganizerRole, 0);
    RunClose([&] { Mediator()->ShouldCloseWindow(true); }, L"IDS_CANCEL");
    std::vector<std::string> expected{Text(kLeaveRCButton), Text(L"IDS_CANCEL"),
                                      Text(kEndRCButton)};
    std::sort(expected.begin(), expected.end());
    std::sort(asked.buttons.begin(), asked.buttons.end());
    EXPECT_EQ(asked.buttons, expected);
}

TEST_F(CloseQuestionFixture, WithoutASessionTheWindowCloses)
{
    Participants(3, 0, 0);
    EXPECT_TRUE(ClientWindowMediator::Create({}, nullptr)->ShouldCloseWindow(true));
    EXPECT_FALSE(LeaveOrEndQuestion::IsAsking(kQuestionSession));
}

// A second close while the question is on screen is not asked again and
// does not close; once the close sequence started, every question answers
// at once.
TEST_F(CloseQuestionFixture, OnlyOneQuestionIsAskedAndNoneAfterTheSequenceStarted)
{
    Participants(3, 0, 0);
    const auto mediator = Mediator();
    bool second = true;
    bool first = false;
    RunClose([&] { first = mediator->ShouldCloseWindow(true); }, kLeaveRCButton,
             [&] { second = mediator->ShouldCloseWindow(true); });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);

    mediator->CloseWindows();
    ASSERT_TRUE(mediator->IsClosing());
    asked = Asked();
    bool after = false;
    RunClose([&] { after = mediator->ShouldCloseWindow(true); }, nullptr);
    EXPECT_TRUE(after);
    EXPECT_TRUE(asked.text.empty());
}

// Through the window's close button: Cancel keeps the window and the
// session; ending for everybody closes the window and the tab hears the
// choice.
TEST_F(CloseQuestionFixture, TheWindowsCloseButtonAsksAndCancelKeepsTheWindow)
{
    Participants(3, kPresenterRole, 0);
    const auto tab = Tab();
    const auto controller = Mediator()->GetClientWindowController();
    ASSERT_TRUE(controller);
    const auto window = controller->GetWindow();
    window->Show();
    const std::string close = "close " + std::to_string(window->GetNumber());

    RunClose([&] { klplatform::HandleWindowCommandLine(close); }, L"IDS_CANCEL");
    EXPECT_EQ(asked.text, Text(kEndRC));
    EXPECT_TRUE(window->IsVisible());
    EXPECT_FALSE(tab->IsClosed());

    asked = Asked();
    RunClose([&] { klplatform::HandleWindowCommandLine(close); }, kEndRCButton);
    EXPECT_EQ(asked.text, Text(kEndRC));
    EXPECT_TRUE(tab->IsClosed());
    EXPECT_TRUE(tab->GetMediator()->IsForceEndCollaboration());
}

// What the record tells beside the question: the kind, and the remote
// control of two that closes without a question unless this end presents.
TEST_F(CloseQuestionFixture, TheRecordTellsKindAndCloseWithoutQuestion)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        int participants;
        std::uint32_t myRoles;
        bool synchronised;
        int kind;
        bool ask;
        bool closeWithoutQuestion;
    };
    const std::vector<Case> cases = {
        {"RC of two", 1, 2, 0, true, CollaborationInfo::kRemoteControl, false, true},
        {"RC of two, presenter", 1, 2, kPresenterRole, true, CollaborationInfo::kRemoteControl,
         false, false},
        {"RC of three", 1, 3, 0, true, CollaborationInfo::kRemoteControl, true, false},
        {"meeting of two", 9, 2, 0, true, CollaborationInfo::kMeeting, true, false},
        {"meeting alone", 9, 1, kOrganizerRole, true, CollaborationInfo::kMeeting, false, false},
        {"remote support", 10, 3, 0, true, CollaborationInfo::kNoCollaboration, false, false},
        {"not synchronised", 1, 0, 0, false, CollaborationInfo::kNoCollaboration, false, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        const auto other = klshared::CreateConnectParam(nullptr, false);
        other->SetConnectionMode(each.mode);
        Participants(*other, each.participants, each.myRoles, 0);
        CollaborationInfo info;
        info.ask = true;
        EXPECT_EQ(GetCollaborationInfo(*other, info), each.synchronised);
        EXPECT_EQ(info.kind, each.kind);
        EXPECT_EQ(info.ask, each.ask);
        EXPECT_EQ(info.closeWithoutQuestion, each.closeWithoutQuestion);
    }
}

// Display mode 2: the tab's widget alone, in a titled window of the
// session that the mediator decides the close of.
TEST_F(CloseQuestionFixture, DisplayMode2ShowsTheTabsWidgetInATitledWindowOfTheSession)
{
    Participants(2, 0, 0);
    const auto tab = Tab();
    const auto mediator = Mediator();
    mediator->UpdateTitle();

    // Without a widget nothing is shown.
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayWidgetWindow);
    EXPECT_FALSE(mediator->GetWidgetStandaloneWindowController());

    const auto widget = kltest::BoxWidget::Make(kWidgetTypeChat);
    const auto box = widget->GetViewController();
    ASSERT_TRUE(box);
    box->SetExpanded(false);
    box->SetHidden(true);
    tab->SetWidget(widget);
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayWidgetWindow);
    const auto standalone = mediator->GetWidgetStandaloneWindowController();
    ASSERT_TRUE(standalone);
    const auto window = standalone->GetWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(standalone->IsTitled());
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetDockPanel(), 0);
    EXPECT_EQ(window->GetTitle(), mediator->GetTitle());
    EXPECT_FALSE(mediator->GetTitle().empty());
    EXPECT_TRUE(box->IsExpanded());
    EXPECT_FALSE(box->IsHidden());
    EXPECT_FALSE(box->IsDraggable());
    EXPECT_FALSE(box->IsDockable());
    EXPECT_TRUE(box->IsHeaderHidden());
    EXPECT_TRUE(mediator->IsWindowVisible());
    // Centred on the screen.
    const auto screen = klplatform::MainScreenFrame();
    const auto frame = window->GetFrame();
    EXPECT_NEAR(frame.x + frame.width / 2, screen.x + screen.width / 2, 1);

    // Again in mode 2, the same window shows; mode 3 orders it out.
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayWidgetWindow);
    EXPECT_EQ(mediator->GetWidgetStandaloneWindowController(), standalone);
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayNone);
    EXPECT_FALSE(window->IsVisible());
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayWidgetWindow);
    EXPECT_TRUE(window->IsVisible());

    // `close` on it: two parties are not asked, and the session's tab
    // closes with the window.
    ASSERT_TRUE(
        klplatform::HandleWindowCommandLine("close " + std::to_string(window->GetNumber())));
    EXPECT_TRUE(asked.text.empty());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(standalone->IsClosed());
    EXPECT_TRUE(mediator->IsClosing());
    EXPECT_TRUE(tab->IsClosed());
}

// Closing the session's windows closes the widget's window too, and the
// tab hears of it once.
TEST_F(CloseQuestionFixture, ClosingTheSessionsWindowsClosesTheWidgetWindow)
{
    const auto tab = Tab();
    const auto mediator = Mediator();
    const auto widget = kltest::BoxWidget::Make(kWidgetTypeVideo);
    tab->SetWidget(widget);
    mediator->SetDisplayMode(ClientWindowMediator::kDisplayWidgetWindow);
    const auto standalone = mediator->GetWidgetStandaloneWindowController();
    ASSERT_TRUE(standalone);
    mediator->CloseWindows();
    EXPECT_TRUE(standalone->IsClosed());
    EXPECT_FALSE(standalone->GetWindow()->IsVisible());
    EXPECT_TRUE(tab->IsClosed());
}

}  // namespace closequestiontest
}  // namespace klgui
