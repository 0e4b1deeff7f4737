// Draws the participant list's box docked in a session's control panel
// through the desktop view, twice: a remote-control session's list (the
// partner's row with its remote-control and audio buttons and the actions
// button) and a meeting's list (the own row, another participant and one
// waiting for admission with Allow and Deny, the Invite and Lock buttons).
// The rows come from stand-in entries; the box, its rows and the mediator
// are the program's own. Each panel is grabbed as the desktop draws it (the
// "grab" line: the PNG and its report beside it). Runs where Qt finds a
// display, or offscreen (QT_QPA_PLATFORM=offscreen).
//
// Usage: kl_session_list_window REMOTE.png MEETING.png
// Prints the panels' lines; exits 0 when both pictures were written, 1 when
// a panel did not show in time, 2 on wrong arguments.

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListViewController.h"
#include "participants/PendingParticipantsList.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "tests/helpers/WindowShot.h"
#include "tests/support/gui/FakeSessionListParticipantEntry.h"

namespace
{

using Entry = klgui::ISessionListParticipantEntry;

// The list's mediator without a widget: it names the box as the widget
// would.
class TitledSessionListMediator : public klgui::KLWidgetSessionListMediator
{
public:
    explicit TitledSessionListMediator(std::wstring title)
        : KLWidgetSessionListMediator(std::weak_ptr<klgui::IKLWidgetViewMac>()),
          m_title(std::move(title))
    {
    }
    std::wstring GetTitle() const override { return m_title; }

private:
    const std::wstring m_title;
};

std::shared_ptr<kltest::FakeSessionListParticipantEntry> Participant(const wchar_t* name,
                                                                     std::uint32_t low, int kind)
{
    auto entry = std::make_shared<kltest::FakeSessionListParticipantEntry>();
    entry->name = name;
    entry->editName = name;
    entry->identifier = klhelper::ParticipantIdentifier(123, low);
    entry->entryKind = kind;
    return entry;
}

// One panel with its box.
struct ShownList
{
    std::shared_ptr<TitledSessionListMediator> mediator;
    std::shared_ptr<klgui::KLWidgetSessionListViewController> box;
    std::shared_ptr<klplatform::HeadlessWindow> panel;
    std::vector<std::shared_ptr<kltest::FakeSessionListParticipantEntry>> entries;

    void Show(const std::string& kind)
    {
        const auto window = box->GetWidgetWindow();
        box->SetWidgetContentWidth(kltest::kShotPanelWidth);
        box->UpdateWidgetSize();
        const CSize size = box->GetWidgetSize();
        panel = kltest::PanelAboveBox(kind, static_cast<double>(size.cy));
        box->DockInPanel(panel->GetNumber());
        box->SetWidgetFrame({0, 0, kltest::kShotPanelWidth, static_cast<double>(size.cy)});
        panel->SetDockedWindows({window->GetNumber()});
        window->Show();
        panel->Show();
    }
};

ShownList MakeList(const wchar_t* titleId)
{
    ShownList list;
    list.mediator = std::make_shared<TitledSessionListMediator>(TranslateStringID(titleId));
    list.mediator->CreateViewController(false, true);
    list.box = std::dynamic_pointer_cast<klgui::KLWidgetSessionListViewController>(
        list.mediator->GetController());
    list.box->GetWidgetWindow();
    return list;
}

ShownList RemoteControlList()
{
    ShownList list = MakeList(L"IDS_WIDGET_SESSIONLIST_TITLE_RC");
    auto partner = Participant(L"Ben Beispiel", 1, Entry::kKindPartner);
    partner->canChangeDirection = true;
    partner->authorities = {Entry::kAuthorityOrganizer};
    partner->rights = {{3, 2}};
    list.entries.push_back(partner);
    for (const auto& entry : list.entries)
    {
        list.mediator->AddEntryPtr(entry);
    }
    return list;
}

ShownList MeetingList()
{
    ShownList list = MakeList(L"IDS_WIDGET_SESSIONLIST_TITLE");
    auto self = Participant(L"Anna Organizer", 1, Entry::kKindMyself);
    self->remoteControlState = Entry::kStateNotApplicable;
    self->authorities = {Entry::kAuthorityPresenter, Entry::kAuthorityOrganizer};
    self->rights = {{3, 2}};
    auto other = Participant(L"Ben Beispiel", 2, Entry::kKindMeetingParticipant);
    other->remoteControlState = Entry::kStateNotAllowed;
    other->authorities = {Entry::kAuthorityPresenter, Entry::kAuthorityOrganizer};
    list.entries = {self, other};
    for (const auto& entry : list.entries)
    {
        list.mediator->AddEntryPtr(entry);
    }
    klclientbase::PendingParticipant waiting;
    waiting.name = L"Carla Gast";
    list.mediator->AddPendingParticipant(waiting, klhelper::ParticipantIdentifier(123, 3));
    list.mediator->SetInviteButtonShown(true);
    list.mediator->SetMeetingLockButtonShown(true);
    list.mediator->SetMeetingIsLocked(true);
    list.box->ButtonsShownChanged();
    list.box->RefreshEntries();
    return list;
}

}  // namespace

int main(int argc, char** argv)
{
    // The interface's texts come from the source tree's tables.
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    SetAppDelegateInitialized(true);
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s REMOTE.png MEETING.png\n", argv[0]);
        return 2;
    }
    const std::string paths[] = {argv[1], argv[2]};
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    std::vector<ShownList> lists;
    loop.Post(
        [&]
        {
            lists.push_back(RemoteControlList());
            lists.back().Show("Remote control");
            lists.push_back(MeetingList());
            lists.back().Show("Meeting");
        });
    const auto shown = [&lists]
    {
        if (lists.size() != 2)
        {
            return false;
        }
        for (const auto& list : lists)
        {
            if (!list.panel || !list.panel->IsVisible() ||
                list.panel->GetState().docked.size() != 1)
            {
                return false;
            }
        }
        return true;
    };
    const int status = kltest::GrabWhenReady(
        loop, shown,
        [&]
        {
            bool grabbed = true;
            for (std::size_t i = 0; i < lists.size(); ++i)
            {
                lists[i].panel->Print();
                grabbed =
                    kltest::RunWindowCommand("grab " + std::to_string(lists[i].panel->GetNumber()) +
                                             " " + paths[i]) &&
                    grabbed;
                lists[i].panel->Hide();
            }
            return grabbed;
        },
        [] { return std::string("the panels did not show the participant lists in time"); });
    lists.clear();
    klplatform::StopDesktopView();
    return status;
}
