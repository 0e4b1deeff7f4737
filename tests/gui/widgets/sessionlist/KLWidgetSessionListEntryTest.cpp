#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "app/text/TranslateStringID.h"
#include "tests/support/gui/FakeSessionListParticipantEntry.h"

namespace session_list_entry_test
{
using klgui::KLWidgetSessionListEntry;
using kltest::FakeSessionListParticipantEntry;
using Entry = klgui::ISessionListParticipantEntry;

constexpr int kAllTags[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The loads the rows ask for, with the delivery of each.
struct RecordedLoads
{
    struct Load
    {
        unsigned accountId;
        std::string baseURL;
        int size;
        bool bordered;
        std::function<void(const KLWidgetSessionListEntry::Picture&)> shown;
    };
    std::vector<Load> loads;
};

class SessionListEntryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KLWidgetSessionListEntry::SetPictureLoad(
            [loads = m_loads](unsigned accountId, const std::string& baseURL, int size,
                              bool bordered,
                              std::function<void(const KLWidgetSessionListEntry::Picture&)> shown)
                -> std::shared_ptr<void>
            {
                loads->loads.push_back({accountId, baseURL, size, bordered, std::move(shown)});
                return std::make_shared<int>(0);
            });
    }
    void TearDown() override { KLWidgetSessionListEntry::SetPictureLoad(nullptr); }

    std::shared_ptr<KLWidgetSessionListEntry> Row()
    {
        return std::make_shared<KLWidgetSessionListEntry>(m_entry);
    }
    std::shared_ptr<KLWidgetSessionListEntry> PendingRow(std::uint32_t account = 0,
                                                         std::string url = "")
    {
        return std::make_shared<KLWidgetSessionListEntry>(klhelper::ParticipantIdentifier(9, 3),
                                                          L"Carol", account, std::move(url));
    }

    std::shared_ptr<RecordedLoads> m_loads = std::make_shared<RecordedLoads>();
    std::shared_ptr<FakeSessionListParticipantEntry> m_entry =
        std::make_shared<FakeSessionListParticipantEntry>();
};

TEST_F(SessionListEntryTest, APendingRowIsShownAndWaitingButAnswersNothingAndIgnoresEveryCommand)
{
    const auto row = PendingRow();
    EXPECT_TRUE(row->IsPending());
    EXPECT_TRUE(row->IsVisible());
    EXPECT_EQ(row->GetParticipantIdentifier(), klhelper::ParticipantIdentifier(9, 3));
    EXPECT_EQ(row->GetParticipantName(), L"");
    EXPECT_EQ(row->GetPendingParticipantName(), L"Carol");
    EXPECT_EQ(row->GetProfileImage().placeholder, "buddy_info_contact_placeholder_16");
    EXPECT_FALSE(row->GetProfileImage().pixels);
    EXPECT_FALSE(row->IsRemoteControlVisible());
    EXPECT_FALSE(row->IsAudioVisible());
    EXPECT_EQ(row->GetRemoteControlState(), 0);
    row->MenuNeedsUpdate();
    EXPECT_FALSE(row->GetMenuState().closeConnectionHidden) << "no entry: the flags stay";
    for (const int tag : kAllTags)
    {
        row->HandleMenuSelection(tag, true);
    }
    row->SetRemoteControlState(1);
    row->SetAudioState(1);
    row->ChangeDirection();
    EXPECT_FALSE(row->IsEditing());
}

TEST_F(SessionListEntryTest, TheComputedStatesFollowTheEntry)
{
    const struct
    {
        int remoteControl;
        bool visible;
        int state;
    } cases[] = {{Entry::kStatePossible, true, 1},
                 {Entry::kStateNotAllowed, true, 0},
                 {Entry::kStateNotApplicable, false, 0}};
    const auto row = Row();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.remoteControl);
        m_entry->remoteControlState = c.remoteControl;
        EXPECT_EQ(row->IsRemoteControlVisible(), c.visible);
        EXPECT_EQ(row->GetRemoteControlState(), c.state);
    }
    EXPECT_FALSE(row->IsAudioVisible());
    EXPECT_EQ(row->GetAudioState(), 0);
    m_entry->authorities = {Entry::kAuthorityOrganizer};
    m_entry->rights = {{3, 2}};
    EXPECT_TRUE(row->IsAudioVisible());
    EXPECT_EQ(row->GetAudioState(), 1);
    m_entry->visible = false;
    EXPECT_FALSE(row->IsVisible());
    EXPECT_FALSE(row->IsPending());
    EXPECT_EQ(row->GetParticipantName(), L"Bob");
    EXPECT_EQ(row->GetParticipantToolTip(), L"Bob");
}

TEST_F(SessionListEntryTest, SettingTheStatesAsksTheEntryOnlyOneMeansOn)
{
    const auto row = Row();
    for (const int value : {1, 0, 2})
    {
        row->SetRemoteControlState(value);
        row->SetAudioState(value);
    }
    row->SetEditName(L"Robert");
    EXPECT_EQ(m_entry->calls,
              (std::vector<std::string>{"SetRemoteControl(1)", "SetRights(3,2,1)",
                                        "SetRemoteControl(0)", "SetRights(3,2,0)",
                                        "SetRemoteControl(0)", "SetRights(3,2,0)", "SetEditName"}));
    EXPECT_EQ(m_entry->editName, L"Robert");
}

TEST_F(SessionListEntryTest, TheMenuHidesWhatTheEntryDoesNotOfferAndMarksItsRights)
{
    const auto row = Row();
    m_entry->chatState = Entry::kStateNotAllowed;
    m_entry->remoteControlState = Entry::kStateNotApplicable;
    m_entry->canRemove = false;
    m_entry->connectionInfoVisible = false;
    row->MenuNeedsUpdate();
    const auto& hidden = row->GetMenuState();
    for (const int tag : kAllTags)
    {
        SCOPED_TRACE(tag);
        EXPECT_TRUE(hidden.IsHidden(tag));
    }
    EXPECT_TRUE(hidden.SeparatorPresentationHidden());
    EXPECT_TRUE(hidden.SeparatorInteractionAllowedHidden());
    EXPECT_TRUE(hidden.SeparatorWidgetsAllowedHidden());
    EXPECT_TRUE(hidden.SeparatorControlsHidden());

    *m_entry = FakeSessionListParticipantEntry();
    m_entry->canRename = true;
    m_entry->canAddToContacts = true;
    m_entry->canChangeDirection = true;
    m_entry->assignableRoles = {Entry::kRolePresenter, Entry::kRoleOrganizer};
    m_entry->authorities = {Entry::kAuthorityPresenter, Entry::kAuthorityOrganizer};
    m_entry->rights = {{3, 2}, {11, 2}, {8, 2}};
    row->MenuNeedsUpdate();
    const auto& shown = row->GetMenuState();
    for (const int tag : kAllTags)
    {
        SCOPED_TRACE(tag);
        EXPECT_FALSE(shown.IsHidden(tag));
    }
    EXPECT_EQ(shown.allowedDrawHidden, shown.allowedPointHidden);
    // Remote control possible (7), audio (10), files (13), pointing (8).
    for (const int tag : kAllTags)
    {
        SCOPED_TRACE(tag);
        EXPECT_EQ(shown.IsChecked(tag), tag == 7 || tag == 10 || tag == 13 || tag == 8);
    }
    // Without a session the close item closes.
    EXPECT_EQ(shown.closeConnectionTitle, TranslateStringID(L"IDS_CLOSE"));
}

TEST_F(SessionListEntryTest, AChosenItemCarriesOutItsActionByTag)
{
    const struct
    {
        int tag;
        bool itemOn;
        std::vector<std::string> calls;
    } cases[] = {
        {1, false, {"OpenChat"}},
        {3, false, {"AddToContacts"}},
        {4, false, {"NominateOrganizer"}},
        {5, false, {"ChangePresenter"}},
        {6, false, {"ChangePresenter"}},
        {7, false, {"SetRemoteControl(0)"}},
        {8, true, {"SetRights(8,2,0)"}},
        {9, false, {"SetRights(10,2,1)"}},
        {10, true, {"SetRights(3,2,1)"}},
        {11, true, {"SetRights(4,2,0)"}},
        {12, false, {"SetRights(5,2,1)"}},
        {13, true, {"SetRights(11,2,0)"}},
        {14, false, {"ShowConnectionInfo"}},
        {15, false, {"Remove"}},
        {16, false, {}},
        {0, false, {}},
    };
    const auto row = Row();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        m_entry->calls.clear();
        row->HandleMenuSelection(c.tag, c.itemOn);
        EXPECT_EQ(m_entry->calls, c.calls);
    }
    // Tag 7 follows the entry's state, not the mark; tag 2 starts a rename.
    m_entry->calls.clear();
    m_entry->remoteControlState = Entry::kStateNotAllowed;
    row->HandleMenuSelection(7, false);
    EXPECT_EQ(m_entry->calls, std::vector<std::string>{"SetRemoteControl(1)"});
    row->HandleMenuSelection(2, false);
    EXPECT_TRUE(row->IsEditing());
}

TEST_F(SessionListEntryTest, AnEntryGivenToAPendingRowEndsItsWaitingAndDropsTheOpenMenu)
{
    const auto row = PendingRow();
    row->MenuNeedsUpdate();
    EXPECT_TRUE(row->IsMenuOpen());
    int changes = 0;
    row->SetChangeHandler([&changes] { ++changes; });
    row->SetEntry(m_entry);
    EXPECT_FALSE(row->IsMenuOpen());
    EXPECT_FALSE(row->IsPending());
    EXPECT_EQ(row->GetParticipantIdentifier(), m_entry->identifier);
    EXPECT_EQ(changes, 1);
    // A waiting row ignores the refresh; an entry's row tells its view.
    row->UpdateEntry();
    EXPECT_EQ(changes, 2);
    PendingRow()->UpdateEntry();
}

TEST_F(SessionListEntryTest,
       TheProfileImageComesFromTheAccountsPictureAndOtherwiseStaysThePlaceholder)
{
    const auto row = Row();
    row->LoadProfileImage();
    EXPECT_TRUE(m_loads->loads.empty()) << "no account: no load";
    EXPECT_EQ(row->GetProfileImage().placeholder, "buddy_info_contact_placeholder_16");

    m_entry->accountID = 4711;
    row->LoadProfileImage();
    ASSERT_EQ(m_loads->loads.size(), 1u);
    EXPECT_EQ(m_loads->loads[0].accountId, 4711u);
    EXPECT_EQ(m_loads->loads[0].baseURL, "");
    EXPECT_EQ(m_loads->loads[0].size, 16);
    EXPECT_TRUE(m_loads->loads[0].bordered);
    KLWidgetSessionListEntry::Picture picture;
    picture.pixels = std::make_shared<klplatform::PicturePixels>();
    m_loads->loads[0].shown(picture);
    EXPECT_EQ(row->GetProfileImage().pixels, picture.pixels);

    // A waiting participant's own address and account; without either the
    // row asks by the (empty) account of its entry.
    PendingRow(12, "https://pictures.example/12")->LoadProfileImage();
    ASSERT_EQ(m_loads->loads.size(), 2u);
    EXPECT_EQ(m_loads->loads[1].accountId, 12u);
    EXPECT_EQ(m_loads->loads[1].baseURL, "https://pictures.example/12");
    PendingRow(12, "")->LoadProfileImage();
    PendingRow(0, "https://pictures.example/0")->LoadProfileImage();
    EXPECT_EQ(m_loads->loads.size(), 2u);

    // A delivery after the row went does nothing.
    m_entry->accountID = 5;
    auto gone = Row();
    gone->LoadProfileImage();
    const auto shown = m_loads->loads.back().shown;
    gone.reset();
    shown(picture);
}

}  // namespace session_list_entry_test
