#include "gui/widgets/base/IKLWidgetView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "tests/gui/widgets/base/WidgetViewFixture.h"

namespace widget_view_test
{

using widget_view_fixture::NotedWidget;
using widget_view_fixture::WidgetViewFixture;

// Counts the size and expansion notifications of one box.
class ExpansionNotes
{
public:
    ExpansionNotes()
    {
        for (const char* name : {klgui::WidgetBaseViewController::kSizeChangedNotification,
                                 klgui::WidgetBaseViewController::kExpansionChangedNotification})
        {
            m_ids.push_back(klgui::NotificationCenter::DefaultCenter().AddObserver(
                name, [this](const klgui::Notification& note) { names.push_back(note.name); }));
        }
    }
    ~ExpansionNotes()
    {
        for (const auto id : m_ids)
        {
            klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
        }
    }

    std::vector<std::string> names;

private:
    std::vector<klgui::NotificationCenter::ObserverId> m_ids;
};

// Installs a blacklist for one test.
class KLWidgetMediatorBlacklist
{
public:
    explicit KLWidgetMediatorBlacklist(
        std::shared_ptr<const klgui::WidgetWindowBlacklist> blacklist)
    {
        klgui::KLWidgetMediator::SetWindowBlacklist(std::move(blacklist));
    }
    ~KLWidgetMediatorBlacklist() { klgui::KLWidgetMediator::SetWindowBlacklist(nullptr); }
};

using IKLWidgetViewTest = WidgetViewFixture;

TEST_F(IKLWidgetViewTest, SetCollapsedTogglesOnlyWhatDiffers)
{
    const auto widget = MakeWidget(false);
    const auto box = widget->GetViewController();
    ExpansionNotes notes;

    widget->SetCollapsed(false);
    EXPECT_EQ(widget->unchanged, std::vector<bool>{false});
    EXPECT_TRUE(notes.names.empty());
    EXPECT_TRUE(box->IsExpanded());

    widget->SetCollapsed(true);
    // The view's flag follows the box's report.
    EXPECT_TRUE(widget->IsCollapsed());
    EXPECT_FALSE(box->IsExpanded());
    EXPECT_EQ(notes.names, (std::vector<std::string>{
                               klgui::WidgetBaseViewController::kSizeChangedNotification,
                               klgui::WidgetBaseViewController::kExpansionChangedNotification}));
    EXPECT_EQ(box->GetLastExpansionDate(), std::chrono::system_clock::time_point::max());

    widget->SetCollapsed(true);
    EXPECT_EQ(widget->unchanged, (std::vector<bool>{false, true}));
    EXPECT_EQ(notes.names.size(), 2u);
}

TEST_F(IKLWidgetViewTest, AHideThatRemembersKeepsAHiddenViewHidden)
{
    const auto widget = MakeWidget(false);
    const auto box = widget->GetViewController();

    widget->Hide(false);
    EXPECT_TRUE(widget->IsHidden());
    // Hidden before the remembering hide: Unhide(true) leaves it so.
    widget->Hide(true);
    widget->Unhide(true);
    EXPECT_TRUE(widget->IsHidden());
    widget->Unhide(false);
    EXPECT_FALSE(widget->IsHidden());

    // Shown before: Unhide(true) shows it again.
    widget->Hide(true);
    EXPECT_TRUE(box->IsHidden());
    widget->Unhide(true);
    EXPECT_FALSE(box->IsHidden());
}

TEST_F(IKLWidgetViewTest, TheContentIsBuiltOnceOnFirstNeed)
{
    const auto widget = MakeWidget(true);
    EXPECT_EQ(widget->contentBuilds, 0);
    auto& header = widget->GetViewController()->GetCommonViewController();

    header.UpdateContextMenu();
    header.UpdateContextMenu();
    EXPECT_EQ(widget->contentBuilds, 1);
    widget->SetCollapsed(false);
    EXPECT_FALSE(widget->IsCollapsed());
    EXPECT_EQ(widget->contentBuilds, 1);

    // Expanding builds a content that is not there yet.
    const auto other = MakeWidget(true);
    other->SetCollapsed(false);
    EXPECT_EQ(other->contentBuilds, 1);
    other->SetCollapsed(true);
    other->SetCollapsed(false);
    EXPECT_EQ(other->contentBuilds, 1);
}

TEST_F(IKLWidgetViewTest, AWidgetDestroyedOffTheMainThreadReleasesItsMediatorThere)
{
    auto widget = MakeWidget(false);
    const std::weak_ptr<klgui::WidgetBaseViewController> box = widget->GetViewController();
    panel.reset();

    std::thread other([&widget] { widget.reset(); });
    other.join();
    EXPECT_FALSE(releases->mediatorGone);
    EXPECT_FALSE(box.expired());

    RunQueued();
    EXPECT_TRUE(releases->mediatorGone);
    EXPECT_EQ(releases->mediatorThread, std::this_thread::get_id());
    EXPECT_TRUE(box.expired());
}

TEST_F(IKLWidgetViewTest, AWidgetDestroyedOnTheMainThreadLeavesItsPanel)
{
    auto widget = MakeWidget(false);
    const auto window = widget->GetViewController()->GetWidgetWindow();
    widget->GetViewController()->DockInPanel(4242);
    window->Show();

    widget.reset();
    EXPECT_TRUE(releases->mediatorGone);
    EXPECT_EQ(window->GetDockPanel(), 0);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(panel->prunes, 1);
}

TEST_F(IKLWidgetViewTest, TheCloseItemFallsBackToTheCloseTextWhenItsFormatFails)
{
    const std::wstring close = TranslateStringID(L"IDS_CLOSE");
    struct Case
    {
        const wchar_t* format;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"Close %1%", L"Close Test widget"},
        {L"%1% schlie\u00dfen", L"Test widget schlie\u00dfen"},
        // No place for the title, a place too many, a malformed directive.
        {L"Close", close},
        {L"Close %1% %2%", close},
        {L"Close %1", close},
        {L"", close},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.format, c.format + wcslen(c.format)));
        EXPECT_EQ(klgui::IKLWidgetViewMac::FormatCloseItemTitle(c.format, L"Test widget"),
                  c.expected);
    }
    const auto widget = MakeWidget(false);
    EXPECT_EQ(widget->GetCloseItemTitle(),
              klgui::IKLWidgetViewMac::FormatCloseItemTitle(
                  TranslateStringID(L"IDS_WIDGET_MENU_CLOSE"), L"Test widget"));
}

TEST_F(IKLWidgetViewTest, AMediatorWhoseWidgetHasGoneAnswersEmpty)
{
    auto widget = MakeWidget(false);
    const auto mediator = widget->GetMediator();
    widget->menuItems = {{5, L"IDS_OK", true, false}};
    EXPECT_EQ(mediator->GetWidgetMenuItems().size(), 1u);
    EXPECT_FALSE(mediator->GetCloseItemTitle().empty());

    widget.reset();
    EXPECT_TRUE(mediator->GetWidgetMenuItems().empty());
    EXPECT_TRUE(mediator->GetCloseItemTitle().empty());
    mediator->WidgetExpansionStateChanged();
    mediator->WidgetMenuItemSelected(5);
    mediator->WidgetPopupMenuWillShow();
    mediator->ShowControl();
}

TEST_F(IKLWidgetViewTest, AMediatorReleasedOffTheMainThreadLeavesItsBoxToTheMainThread)
{
    auto widget = MakeWidget(false);
    auto mediator = widget->GetMediator();
    const std::weak_ptr<klgui::WidgetBaseViewController> box = mediator->GetController();
    widget.reset();
    ASSERT_FALSE(box.expired());

    std::thread other([&mediator] { mediator.reset(); });
    other.join();
    EXPECT_TRUE(releases->mediatorGone);
    EXPECT_FALSE(box.expired());
    RunQueued();
    EXPECT_TRUE(box.expired());
}

TEST_F(IKLWidgetViewTest, TheMeetingFormsOfTheBlacklistActOnlyForAMeetingPanel)
{
    const auto widget = MakeWidget(false);
    const auto mediator = widget->GetMediator();
    std::vector<std::string> calls;
    bool meeting = false;
    auto blacklist = std::make_shared<klgui::WidgetWindowBlacklist>();
    blacklist->add = [&calls](std::int64_t window)
    { calls.push_back("+" + std::to_string(window)); };
    blacklist->remove = [&calls](std::int64_t window)
    { calls.push_back("-" + std::to_string(window)); };
    blacklist->isMeetingPanel = [&meeting] { return meeting; };

    // Without an incoming side nothing happens.
    mediator->AddWindowNumberToBlackList(1);
    KLWidgetMediatorBlacklist installed(blacklist);
    mediator->AddWindowNumberToBlackList(2);
    mediator->AddWindowNumberToBlackListInMeeting(3);
    meeting = true;
    mediator->AddWindowNumberToBlackListInMeeting(4);
    mediator->RemoveWindowNumberFromBlackListInMeeting(4);
    mediator->RemoveWindowNumberFromBlackList(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"+2", "+4", "-4", "-2"}));
}

}  // namespace widget_view_test
