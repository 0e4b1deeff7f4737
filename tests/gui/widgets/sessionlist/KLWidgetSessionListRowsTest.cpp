#include <any>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/views/KLWidgetSessionListCollectionView.h"
#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantController.h"
#include "gui/widgets/sessionlist/views/KLWidgetSessionListParticipantPendingController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/gui/FakeSessionListParticipantEntry.h"

namespace session_list_rows_test
{
using klgui::KLWidgetSessionListCollectionView;
using klgui::KLWidgetSessionListEntry;
using klgui::KLWidgetSessionListParticipantController;
using klgui::KLWidgetSessionListParticipantPendingController;
using kltest::FakeSessionListParticipantEntry;
using Line = std::pair<std::string, std::string>;
using Entry = klgui::ISessionListParticipantEntry;

// A row shown in a window of its own, as the box shows it.
class SessionListRowsTest : public ::testing::Test
{
protected:
    template <class Controller>
    std::shared_ptr<Controller> Show(const std::shared_ptr<KLWidgetSessionListEntry>& object)
    {
        auto item = KLWidgetSessionListCollectionView::NewItemForRepresentedObject(object);
        m_window->GetContentView()->AddSubview(item->GetView());
        m_items.push_back(item);
        return std::dynamic_pointer_cast<Controller>(item);
    }
    std::vector<Line> Lines() const
    {
        std::vector<Line> lines;
        for (const auto& item : m_items)
        {
            item->GetView()->AppendPrintedLines(lines);
        }
        return lines;
    }
    bool Press(const std::string& text) { return m_window->GetContentView()->PressText(text); }

    std::shared_ptr<FakeSessionListParticipantEntry> m_entry =
        std::make_shared<FakeSessionListParticipantEntry>();
    std::shared_ptr<klplatform::HeadlessWindow> m_window =
        klplatform::HeadlessWindow::Create("Session list rows");
    std::vector<std::shared_ptr<klgui::KLWidgetSessionListParticipantBaseController>> m_items;
};

TEST_F(SessionListRowsTest, EachRowObjectGetsTheControllerOfItsKind)
{
    const auto pending = std::make_shared<KLWidgetSessionListEntry>(
        klhelper::ParticipantIdentifier(1, 1), L"Carol", 0, "");
    EXPECT_TRUE(Show<KLWidgetSessionListParticipantPendingController>(pending));
    EXPECT_TRUE(Show<KLWidgetSessionListParticipantController>(
        std::make_shared<KLWidgetSessionListEntry>(m_entry)));
}

TEST_F(SessionListRowsTest, APartnersRowPrintsItsStateButtonsAndOnlyTheOfferedActions)
{
    m_entry->authorities = {Entry::kAuthorityOrganizer};
    m_entry->rights = {{3, 2}};
    m_entry->canChangeDirection = true;
    const auto row = Show<KLWidgetSessionListParticipantController>(
        std::make_shared<KLWidgetSessionListEntry>(m_entry));
    const std::string close = klhelper::ToUtf8(TranslateStringID(L"IDS_CLOSE"));
    EXPECT_EQ(Lines(), (std::vector<Line>{
                           {"Participant Bob", "partner, control on, audio on"},
                           {"Bob: Change direction", "widget_session_list_change_direction"},
                           {"Bob: Remote control", "widget_session_list_control_on_state"},
                           {"Bob: Audio", "widget_session_list_audio_on_state"},
                           {"Bob: Actions", "widget_session_list_actions"},
                           {"Menu item Bob: Chat", "Bob: Actions"},
                           {"Menu item Bob: Change direction", "Bob: Actions"},
                           {"Menu item Bob: Allow remote control", "Bob: Actions, checked"},
                           {"Menu item Bob: Allow audio", "Bob: Actions, checked"},
                           {"Menu item Bob: Allow video", "Bob: Actions"},
                           {"Menu item Bob: Allow chat", "Bob: Actions"},
                           {"Menu item Bob: Allow file sharing", "Bob: Actions"},
                           {"Menu item Bob: Connection info", "Bob: Actions"},
                           {"Menu item Bob: " + close, "Bob: Actions"},
                       }));
    EXPECT_TRUE(Press("Bob: Connection info"));
    EXPECT_TRUE(Press("Bob: " + close));
    EXPECT_EQ(m_entry->calls, (std::vector<std::string>{"ShowConnectionInfo", "Remove"}));

    // The buttons' pictures follow the states once the row re-reads them.
    m_entry->calls.clear();
    EXPECT_TRUE(Press("Bob: Remote control"));
    EXPECT_TRUE(Press("Bob: Audio"));
    EXPECT_TRUE(Press("Bob: Change direction"));
    EXPECT_EQ(m_entry->calls, (std::vector<std::string>{"SetRemoteControl(0)", "SetRights(3,2,0)",
                                                        "ChangePresenter"}));
    m_entry->remoteControlState = Entry::kStateNotAllowed;
    m_entry->rights.clear();
    row->GetRepresentedObject()->UpdateEntry();
    EXPECT_EQ(row->GetRemoteControlButtonImage(), "widget_session_list_control_off_state");
    EXPECT_EQ(row->GetAudioButtonImage(), "widget_session_list_audio_off_state");
    EXPECT_EQ(Lines().front(), (Line{"Participant Bob", "partner, control off, audio off"}));

    // Not applicable: the button goes, the item too.
    m_entry->remoteControlState = Entry::kStateNotApplicable;
    m_entry->authorities.clear();
    row->GetRepresentedObject()->UpdateEntry();
    EXPECT_EQ(Lines().front(), (Line{"Participant Bob", "partner"}));
    EXPECT_FALSE(Press("Bob: Remote control"));
    EXPECT_FALSE(Press("Bob: Allow remote control"));
}

TEST_F(SessionListRowsTest, OpeningTheMenuDuringARenameEndsItAndSendsTheNewName)
{
    m_entry->canRename = true;
    m_entry->entryKind = Entry::kKindMyself;
    m_entry->remoteControlState = Entry::kStateNotApplicable;
    const auto row = Show<KLWidgetSessionListParticipantController>(
        std::make_shared<KLWidgetSessionListEntry>(m_entry));
    EXPECT_TRUE(Press("Bob: Rename"));
    const auto lines = Lines();
    EXPECT_EQ(lines.front(), (Line{"Participant Bob", "you"}));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], (Line{"Bob: New name", "Bob"}));
    ASSERT_TRUE(m_window->EditTextField("Bob: New name", "Robert"));
    // The edit handler renames at once; the field goes.
    EXPECT_EQ(m_entry->editName, L"Robert");
    EXPECT_FALSE(row->GetRepresentedObject()->IsEditing());

    m_entry->calls.clear();
    EXPECT_TRUE(Press("Bob: Rename"));
    row->ShowMenu();
    EXPECT_FALSE(row->GetRepresentedObject()->IsEditing());
    EXPECT_EQ(m_entry->calls, std::vector<std::string>{"SetEditName"});
}

TEST_F(SessionListRowsTest, APendingRowsAnswersPostTheRowToTheMediatorsNotifications)
{
    const auto object = std::make_shared<KLWidgetSessionListEntry>(
        klhelper::ParticipantIdentifier(1, 1), L"Carol", 0, "");
    Show<KLWidgetSessionListParticipantPendingController>(object);
    EXPECT_EQ(Lines(), (std::vector<Line>{{"Participant Carol", "pending"},
                                          {"Button Carol: Allow", Lines()[1].second},
                                          {"Button Carol: Deny", Lines()[2].second}}));
    std::vector<std::string> heard;
    auto& centre = klgui::NotificationCenter::DefaultCenter();
    const auto observe = [&](const char* name, const char* tag)
    {
        return centre.AddObserver(
            name,
            [&heard, tag, object](const klgui::Notification& note)
            {
                const auto found = note.userInfo.find(
                    KLWidgetSessionListParticipantPendingController::kNotificationObject);
                const bool same = found != note.userInfo.end() &&
                                  std::any_cast<std::shared_ptr<KLWidgetSessionListEntry>>(
                                      found->second) == object;
                heard.push_back(std::string(tag) + (same ? "" : " (another row)"));
            });
    };
    const auto accept =
        observe(KLWidgetSessionListParticipantPendingController::kAcceptNotification, "accept");
    const auto deny =
        observe(KLWidgetSessionListParticipantPendingController::kDenyNotification, "deny");
    EXPECT_TRUE(Press("Carol: Allow"));
    EXPECT_TRUE(Press("Carol: Deny"));
    centre.RemoveObserver(accept);
    centre.RemoveObserver(deny);
    EXPECT_EQ(heard, (std::vector<std::string>{"accept", "deny"}));
}

// A click on a waiting participant's row asks about the admission, naming
// the participant; Allow and Deny post their notifications with the row,
// Cancel leaves the participant waiting.
TEST_F(SessionListRowsTest, AClickOnAPendingRowAsksAndOnlyAllowOrDenyPost)
{
    const auto object = std::make_shared<KLWidgetSessionListEntry>(
        klhelper::ParticipantIdentifier(1, 1), L"Carol", 0, "");
    const auto row = Show<KLWidgetSessionListParticipantPendingController>(object);
    std::vector<std::string> heard;
    auto& centre = klgui::NotificationCenter::DefaultCenter();
    const auto accept =
        centre.AddObserver(KLWidgetSessionListParticipantPendingController::kAcceptNotification,
                           [&heard](const klgui::Notification&) { heard.push_back("accept"); });
    const auto deny =
        centre.AddObserver(KLWidgetSessionListParticipantPendingController::kDenyNotification,
                           [&heard](const klgui::Notification&) { heard.push_back("deny"); });
    const std::string title =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_MEETING_UNLOCK_CAPTION"));
    const struct
    {
        const wchar_t* answer;
        std::vector<std::string> heard;
    } cases[] = {
        {L"IDS_FT_ALLOW", {"accept"}},
        {L"IDS_DENY", {"deny"}},
        {L"IDS_CANCEL", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.answer));
        heard.clear();
        kltest::MainThreadTestLoop main;
        klgui::MessageBoxEnvironment::Set(
            {main.loop.get(), std::make_shared<kltest::ManualTimerSource>()});
        std::string message;
        bool pressed = false;
        // The question may run its own loop inside the click: the answer is
        // given from a step posted before it, which waits for the box.
        int tries = 0;
        std::function<void()> answer = [&]
        {
            const auto box = klplatform::HeadlessWindow::Find(title);
            if (!box && ++tries < 100)
            {
                main.loop->Post(answer);
                return;
            }
            if (box)
            {
                for (const auto& line : box->GetContentView()->DescribeTree().children)
                {
                    message += line.text + "\n";
                }
                pressed = box->Press(klhelper::WStringToUtf8(TranslateStringID(c.answer)));
            }
            main.loop->Post([&] { main.loop->Stop(0); });
        };
        main.RunWith(
            [&]
            {
                main.loop->Post(answer);
                row->MouseDownFromView();
            });
        klgui::MessageBoxEnvironment::Set({});
        EXPECT_TRUE(pressed);
        EXPECT_NE(message.find("Carol asks to join the locked meeting."), std::string::npos)
            << message;
        EXPECT_EQ(heard, c.heard);
    }
    centre.RemoveObserver(accept);
    centre.RemoveObserver(deny);
}

}  // namespace session_list_rows_test
