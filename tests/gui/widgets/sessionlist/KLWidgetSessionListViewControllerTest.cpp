#include "gui/widgets/sessionlist/KLWidgetSessionListViewController.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/support/gui/FakeSessionListParticipantEntry.h"

namespace session_list_box_test
{
using klgui::KLWidgetSessionListViewController;
using klgui::WidgetBaseViewController;
using kltest::FakeSessionListParticipantEntry;

// How often a notification was posted.
class SessionListNotes
{
public:
    explicit SessionListNotes(const char* name)
        : m_id(klgui::NotificationCenter::DefaultCenter().AddObserver(
              name, [this](const klgui::Notification&) { ++count; }))
    {
    }
    ~SessionListNotes() { klgui::NotificationCenter::DefaultCenter().RemoveObserver(m_id); }

    int count = 0;

private:
    klgui::NotificationCenter::ObserverId m_id;
};

// The box over a mediator without widget, its content built.
class SessionListBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { m_box->GetWidgetWindow(); }

    std::shared_ptr<FakeSessionListParticipantEntry> Add(const std::wstring& name,
                                                         bool visible = true)
    {
        auto entry = std::make_shared<FakeSessionListParticipantEntry>();
        entry->identifier = klhelper::ParticipantIdentifier(100, ++m_next);
        entry->name = name;
        entry->visible = visible;
        m_mediator->AddEntryPtr(entry);
        m_entries.push_back(entry);
        return entry;
    }
    std::vector<std::string> RowLines() const
    {
        std::vector<std::pair<std::string, std::string>> lines;
        m_box->GetWidgetWindow()->GetContentView()->AppendPrintedLines(lines);
        std::vector<std::string> rows;
        for (const auto& line : lines)
        {
            if (line.first.rfind("Participant ", 0) == 0)
            {
                rows.push_back(line.first);
            }
        }
        return rows;
    }

    std::uint32_t m_next = 0;
    std::vector<std::shared_ptr<FakeSessionListParticipantEntry>> m_entries;
    std::shared_ptr<klgui::KLWidgetSessionListMediator> m_mediator =
        std::make_shared<klgui::KLWidgetSessionListMediator>(
            std::weak_ptr<klgui::IKLWidgetViewMac>());
    std::shared_ptr<KLWidgetSessionListViewController> m_box =
        std::make_shared<KLWidgetSessionListViewController>(m_mediator, false, true);
};

TEST_F(SessionListBoxTest, TheListGrows26PointsARowAndScrollsFromTwelveRows)
{
    const struct
    {
        std::size_t rows;
        double list;
    } cases[] = {{1, 26}, {11, 286}, {12, 312}, {20, 312}};
    std::size_t added = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rows);
        while (added < c.rows)
        {
            Add(L"P" + std::to_wstring(++added));
        }
        EXPECT_EQ(KLWidgetSessionListViewController::ListHeight(c.rows), c.list);
        // No meeting lines: the list starts 10 points below the top.
        EXPECT_EQ(m_box->GetWidgetContentHeight(), 10 + c.list + 10);
        EXPECT_EQ(m_box->GetListFrame().height, c.list);
        EXPECT_EQ(m_box->GetListFrame().y, 10);
    }
}

TEST_F(SessionListBoxTest, OnlyVisibleRowsAreListedSortedByNameButHiddenOnesCountForTheHeight)
{
    SessionListNotes sizes(WidgetBaseViewController::kSizeChangedNotification);
    Add(L"Zoe");
    Add(L"Anna");
    const int before = sizes.count;
    Add(L"Hidden", false);
    EXPECT_EQ(sizes.count, before) << "the shown rows stayed: no new layout at once";
    EXPECT_EQ(RowLines(), (std::vector<std::string>{"Participant Anna", "Participant Zoe"}));
    EXPECT_EQ(m_box->GetDisplayEntries().size(), 3u);
    m_entries[2]->visible = true;
    m_box->RefreshEntries();
    EXPECT_EQ(RowLines(), (std::vector<std::string>{"Participant Anna", "Participant Hidden",
                                                    "Participant Zoe"}));
    EXPECT_EQ(m_box->GetWidgetContentHeight(), 10 + 3 * 26 + 10);
    m_mediator->RemoveEntryWithParticipantIdentifier(m_entries[1]->identifier);
    EXPECT_EQ(RowLines(), (std::vector<std::string>{"Participant Hidden", "Participant Zoe"}));
}

TEST_F(SessionListBoxTest, ACollapsedBoxKeepsItsSizeAndTheLockShowsTheMeetingsState)
{
    Add(L"Anna");
    const double height = m_box->GetWidgetContentHeight();
    m_box->SetExpanded(false);
    Add(L"Bert");
    m_box->UpdateWidgetSize();
    EXPECT_EQ(m_box->GetWidgetContentHeight(), height);
    m_box->SetExpanded(true);
    m_box->UpdateWidgetSize();
    EXPECT_EQ(m_box->GetWidgetContentHeight(), 10 + 2 * 26 + 10);

    EXPECT_EQ(m_box->GetLockImage(), KLWidgetSessionListViewController::kLockOpenImage);
    m_mediator->SetMeetingIsLocked(true);
    m_box->MeetingLockedChanged();
    EXPECT_EQ(m_box->GetLockImage(), KLWidgetSessionListViewController::kLockClosedImage);
    EXPECT_EQ(m_box->GetLockImageAlternate(),
              KLWidgetSessionListViewController::kLockClosedClickImage);
    // The lock button comes with the mediator's flag and takes a line.
    m_mediator->SetMeetingLockButtonShown(true);
    m_box->ButtonsShownChanged();
    m_box->UpdateWidgetSize();
    EXPECT_EQ(m_box->GetWidgetContentHeight(), 10 + 30 + 2 * 26 + 10);
}

TEST_F(SessionListBoxTest, InvitingWithoutASignedInAccountPostsNothing)
{
    SessionListNotes invites(KLWidgetSessionListViewController::kInviteNotification);
    m_box->InviteParticipants();
    EXPECT_EQ(invites.count, 0);
}

}  // namespace session_list_box_test
