/*
 * Runs the whole video box without a desktop, from the mediator that creates it down to the lines
 * its window prints. Participants, calling tiles and roles are fed in through the box's methods,
 * and the outcome is read from the tile models, from the large tile's controller or from the
 * printed text. Much of it guards one rule: at most one tile is large, and when that one goes,
 * another takes its place. Tile services and the notification center are shared beyond a single
 * box, so tests that touch them undo their changes before they end.
 */
#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include <algorithm>
#include <cfloat>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/events/NotificationCenter.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/tiles/KLWidgetVideoInvite.h"
#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "gui/widgets/video/tiles/VideoTileServices.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoInvitePopoverViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoPendingViewController.h"
#include "platform/application/windows/HeadlessView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/gui/support/ShownViews.h"

namespace video_box_test
{
using klgui::KLWidgetVideoBase;
using klgui::KLWidgetVideoViewController;
using klhelper::ParticipantIdentifier;

// The box of a mediator without widget, its content built.
class VideoBoxTest : public ::testing::Test
{
protected:
    // The mediator has to create the controller before it can hand out the box. A fatal failure
    // here keeps the test body from running with a null box.
    void SetUp() override
    {
        m_mediator->CreateViewController(false, true);
        m_box = m_mediator->VideoViewController();
        ASSERT_TRUE(m_box);
        // Called for its effect; the returned window is not needed here.
        m_box->GetWidgetWindow();
    }
    void TearDown() override { m_box->Cleanup(); }

    static ParticipantIdentifier Partner(std::int32_t partnerId)
    {
        // The second number is the same for everyone, so the partner ID alone tells participants
        // apart.
        return ParticipantIdentifier(partnerId, 1);
    }
    // A remote participant's video arrives (its pending tile is that partner
    // ID's).
    std::shared_ptr<klgui::KLWidgetVideoRemote> Arrive(std::int32_t partnerId)
    {
        // The partner ID doubles as the ID that calling tiles are found by. Arrive(12) therefore
        // replaces a calling tile that was added with ID 12.
        m_box->AddVideoWithParticipantIdentifier(Partner(partnerId),
                                                 static_cast<std::uint32_t>(partnerId));
        auto remote = m_box->RemoteVideoWithParticipantIdentifier(Partner(partnerId));
        // The box may have no such tile; the caller then gets null and checks it.
        if (remote)
        {
            // The name is how tests recognize a tile in printed lines and snapshots: partner 10
            // becomes "P10".
            remote->SetName(L"P" + std::to_wstring(partnerId));
        }
        return remote;
    }
    std::shared_ptr<KLWidgetVideoBase> Maximized() const
    {
        // Null when no tile is large, which tests compare against directly.
        const auto& controller = m_box->GetMaximizedViewController();
        return controller ? controller->GetVideoBase() : nullptr;
    }
    // Collects the printed lines of the tiles in the order the window prints them, as "Tile P10:
    // camera off, maximized". Lines of the bar and other controls are left out.
    std::vector<std::string> TileLines() const
    {
        std::vector<std::pair<std::string, std::string>> lines;
        m_box->GetWidgetWindow()->GetContentView()->AppendPrintedLines(lines);
        std::vector<std::string> tiles;
        for (const auto& line : lines)
        {
            // Searching backwards from position 0 can match at the very start only, which makes
            // this a prefix test.
            if (line.first.rfind("Tile ", 0) == 0)
            {
                tiles.push_back(line.first + ": " + line.second);
            }
        }
        return tiles;
    }

    // The empty weak pointer is the missing widget. Each test gets a new fixture and with it a new
    // mediator and box.
    std::shared_ptr<klgui::KLWidgetVideoMediator> m_mediator =
        std::make_shared<klgui::KLWidgetVideoMediator>(std::weak_ptr<klgui::IKLWidgetViewMac>());
    std::shared_ptr<KLWidgetVideoViewController> m_box;
};

TEST_F(VideoBoxTest, AnArrivingVideoIsShownLargeUnlessAnotherTileIsAlready)
{
    // Only the invite tile: the first video is large.
    const auto first = Arrive(10);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->IsMiniaturized());
    EXPECT_EQ(Maximized(), first);

    // A second one arrives small while the first is large.
    const auto second = Arrive(11);
    EXPECT_TRUE(second->IsMiniaturized());
    EXPECT_EQ(Maximized(), first);

    // The partner whose calling tile was large takes its place large.
    m_box->AddPendingParticipant(L"Anna", {12}, 5, std::nullopt);
    // Enlarging one tile shrinks the one that was large, as the next line checks.
    m_box->PendingVideosWithQuorlixId(12).front()->SetMiniaturized(false);
    EXPECT_TRUE(first->IsMiniaturized());
    const auto third = Arrive(12);
    EXPECT_TRUE(m_box->PendingVideosWithQuorlixId(12).empty());
    // Other tiles were present and small, so this size is taken over from the calling tile it
    // replaces.
    EXPECT_FALSE(third->IsMiniaturized());
    EXPECT_EQ(Maximized(), third);

    // The same participant again makes no second tile.
    Arrive(12);
    // Partners 10, 11 and 12; the second arrival of 12 found its tile already there.
    EXPECT_EQ(m_box->GetRemoteVideos().size(), 3u);
}

TEST_F(VideoBoxTest, AVideoArrivingWhileNoTileIsLargeIsShownLarge)
{
    const auto first = Arrive(10);
    // Shrinking the large tile does not promote another one, so for now no tile is large.
    first->SetMiniaturized(true);
    // Rules out the simpler explanation that the next video is large because it is the first.
    ASSERT_TRUE(m_box->HasRemoteParticipants());
    EXPECT_FALSE(Arrive(11)->IsMiniaturized());
}

TEST_F(VideoBoxTest, RemovingTheLargeTileMakesTheLastSmallOneLarge)
{
    const auto first = Arrive(10);
    const auto second = Arrive(11);
    const auto third = Arrive(12);
    // A small tile goes: the large one stays.
    m_box->RemoveVideoWithParticipantIdentifier(Partner(11));
    EXPECT_EQ(Maximized(), first);
    // The large one goes: the last added of the small ones takes over.
    m_box->RemoveVideoWithParticipantIdentifier(Partner(10));
    // Partner 11 is gone already, so 12 is the one small tile left to take over.
    EXPECT_EQ(Maximized(), third);
    // The last one goes: only the invite tile is left, nothing is large.
    m_box->RemoveVideoWithParticipantIdentifier(Partner(12));
    EXPECT_EQ(Maximized(), nullptr);
    // The invite tile still exists but prints no line, because inviting is not offered without a
    // role.
    EXPECT_TRUE(TileLines().empty());
    (void)second;
}

TEST_F(VideoBoxTest, RemovingTheLargeCallingTileMakesTheLastSmallOneLarge)
{
    const auto first = Arrive(10);
    // Two IDs share one calling tile. It is looked up by 21 and later removed by 20, so either ID
    // has to lead to the same tile.
    m_box->AddPendingParticipant(L"Anna", {20, 21}, 7, std::nullopt);
    const auto pending = m_box->PendingVideosWithQuorlixId(21);
    ASSERT_EQ(pending.size(), 1u);
    // A calling tile follows the same rule as a video: it stays small while another tile is large.
    EXPECT_TRUE(pending.front()->IsMiniaturized());
    pending.front()->SetMiniaturized(false);
    m_box->RemovePendingParticipant(20);
    EXPECT_TRUE(m_box->PendingVideosWithQuorlixId(21).empty());
    EXPECT_EQ(Maximized(), first);
}

TEST_F(VideoBoxTest, WhatConcernsAParticipantWithoutTileChangesNothing)
{
    const auto first = Arrive(10);
    const auto before = TileLines();
    // The frame is null as well; an unknown participant must be turned away without touching it.
    m_box->NewFrame(nullptr, Partner(99));
    m_box->StopVideoWithParticipantIdentifier(Partner(99));
    m_box->RemoveVideoWithParticipantIdentifier(Partner(99));
    m_box->RemovePendingParticipant(99);
    EXPECT_EQ(TileLines(), before);
    // The invite tile counts too: one invite tile and P10 make 2.
    EXPECT_EQ(m_box->CountOfVideos(), 2u);
}

TEST_F(VideoBoxTest, PrintsOneLinePerTileWithItsCameraAndCallingState)
{
    Arrive(10);
    m_box->AddPendingParticipant(L"Anna", {12}, 5, std::nullopt);
    // The states come in a fixed order: camera, then pending, then maximized.
    EXPECT_EQ(TileLines(), (std::vector<std::string>{"Tile P10: camera off, maximized",
                                                     "Tile Anna: camera off, pending"}));
    // The large tile prints first, above the small ones.
    m_box->PendingVideosWithQuorlixId(12).front()->SetMiniaturized(false);
    EXPECT_EQ(TileLines(), (std::vector<std::string>{"Tile Anna: camera off, pending, maximized",
                                                     "Tile P10: camera off"}));
}

// The desktop reads a tile's state from pictures, never from the printed
// words: its name, and a camera that is off as the camera's icon.
TEST_F(VideoBoxTest, TheDesktopShowsATilesStateAsPicturesNotWords)
{
    Arrive(10);
    const auto& tile = m_box->GetMaximizedViewController();
    ASSERT_TRUE(tile);
    // Must stay alive as long as the list below, which points into this tree.
    const klplatform::ViewDescription tree = tile->GetView()->DescribeTree();
    std::vector<const klplatform::ViewDescription*> shown;
    kltest::CollectShownViews(tree, shown);
    std::vector<std::string> texts;
    std::vector<std::string> pictures;
    for (const auto* view : shown)
    {
        if (!view->text.empty())
        {
            texts.push_back(view->text);
        }
        if (view->kind == klplatform::ViewKind::Image && !view->picture.normal.empty())
        {
            // Picture and tooltip are joined so that one search checks that both belong to the
            // same view.
            pictures.push_back(view->picture.normal + " (" + view->toolTip + ")");
        }
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "P10"), texts.end());
    for (const std::string& text : texts)
    {
        // The search is case sensitive and looks for the word as the printed state spells it,
        // "camera off". The tooltip "Camera off" is not part of a view's text.
        EXPECT_EQ(text.find("camera"), std::string::npos) << text;
    }
    EXPECT_NE(
        std::find(pictures.begin(), pictures.end(), "widget_video_controls_video_off (Camera off)"),
        pictures.end());
}

TEST_F(VideoBoxTest, EndingACallRemovesTheCallingTiles)
{
    m_box->AddPendingParticipant(L"Anna", {12, 13}, 5, std::nullopt);
    // Alone, the calling tile is the large one.
    const auto pending = std::dynamic_pointer_cast<klgui::KLWidgetVideoPendingViewController>(
        m_box->GetMaximizedViewController());
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->GetPendingVideo()->GetRequestId(), 5);
    EXPECT_EQ(pending->GetPendingVideo()->GetQuorlixIds(), (std::vector<std::uint32_t>{12, 13}));
    // The click is the whole trigger: the button itself has to get the tile removed from the box.
    ASSERT_TRUE(pending->GetEndCallButton()->PerformClick());
    EXPECT_TRUE(m_box->PendingVideosWithQuorlixId(12).empty());
}

TEST_F(VideoBoxTest, SortsTheInviteTileFirstThenByTimeAdded)
{
    const auto first = Arrive(10);
    const auto second = Arrive(11);
    const auto videos = m_box->GetVideos();
    ASSERT_EQ(videos.size(), 3u);
    EXPECT_EQ(videos[0]->GetKind(), KLWidgetVideoBase::Kind::Invite);
    EXPECT_EQ(videos[1], first);
    EXPECT_EQ(videos[2], second);
    // Descending order turns both signs around: the invite tile now compares as later than the
    // first video, and the second video as earlier than the first.
    const klgui::KLWidgetVideoSortDescriptor descending(false);
    EXPECT_GT(descending.CompareObject(*videos[0], *videos[1]), 0);
    EXPECT_LT(descending.CompareObject(*videos[2], *videos[1]), 0);
}

TEST_F(VideoBoxTest, TheHeaderMenuChoosesColumnsAndStopsTheCamera)
{
    // Asks for the menu anew at every call, so it shows the state at that moment. A selected item
    // gets a trailing asterisk.
    const auto titles = [this]
    {
        std::vector<std::wstring> ids;
        for (const auto& item : m_box->WidgetMenuItems())
        {
            ids.push_back(item.titleId + (item.selected ? L"*" : L""));
        }
        return ids;
    };
    // Automatic columns are selected at first. The empty title between the groups is an item
    // without text.
    EXPECT_EQ(titles(),
              (std::vector<std::wstring>{L"IDS_HALF_VIDEO", L"IDS_FULL_VIDEO", L"IDS_AUTO_VIDEO*",
                                         L"", L"IDS_CAMERA_SETTINGS"}));
    m_box->MenuItemSelection(KLWidgetVideoViewController::kMenuHalfVideo);
    // Half width puts two videos side by side, full width one per row.
    EXPECT_EQ(m_box->GetForcedNumberOfColumns(), 2u);
    m_box->MenuItemSelection(KLWidgetVideoViewController::kMenuFullVideo);
    EXPECT_EQ(m_box->GetForcedNumberOfColumns(), 1u);
    EXPECT_EQ(titles()[1], L"IDS_FULL_VIDEO*");
    m_box->SetSending(true);
    // The last entry changes with the sending state: camera settings while idle, stop while
    // sending.
    EXPECT_EQ(titles()[4], L"IDS_CAMERA_STOP");
    m_box->MenuItemSelection(KLWidgetVideoViewController::kMenuCameraStop);
    EXPECT_FALSE(m_box->IsSending());
}

// Applying a height that is practically the current one must not announce a new size, so that
// listeners do not lay themselves out again for nothing.
TEST_F(VideoBoxTest, AContentHeightWithinEpsilonIsNotApplied)
{
    int posted = 0;
    const auto id = klgui::NotificationCenter::DefaultCenter().AddObserver(
        klgui::WidgetBaseViewController::kSizeChangedNotification,
        [&posted](const klgui::Notification&) { ++posted; });
    m_box->ApplyContentHeight(200);
    // The first change may post more than once, so the count is remembered rather than expected to
    // be 1.
    const int afterChange = posted;
    m_box->ApplyContentHeight(200 + FLT_EPSILON / 2);
    EXPECT_EQ(posted, afterChange);
    EXPECT_EQ(m_box->GetWidgetContentHeight(), 200);
    // The center outlives this test and the observer refers to a local counter, so it has to be
    // removed before the function returns.
    klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
    EXPECT_GE(afterChange, 1);
}

TEST_F(VideoBoxTest, WithdrawingTheRightToSendRemovesTheOwnTile)
{
    // Permission alone creates the own tile; sending starts separately.
    m_box->SetSendingAllowed(true);
    const auto locals = m_box->GetLocalVideos();
    ASSERT_EQ(locals.size(), 1u);
    EXPECT_TRUE(locals.front()->IsCapturingAllowed());
    m_box->SetSending(true);
    m_box->SetSendingAllowed(false);
    // Withdrawing permission has to do both, remove the tile and end the sending that was under
    // way.
    EXPECT_TRUE(m_box->GetLocalVideos().empty());
    EXPECT_FALSE(m_box->IsSending());
    // The camera control gives a reason for being unavailable instead of silently doing nothing.
    EXPECT_FALSE(m_box->GetWidgetWindow()->GetContentView()->UnavailableReasonOf("Camera").empty());
    m_box->SetSendingAllowed(true);
    ASSERT_EQ(m_box->GetLocalVideos().size(), 1u);
    // Permission given again builds a new tile; the old one is not brought back.
    EXPECT_NE(m_box->GetLocalVideos().front(), locals.front());
}

// The box takes the smallest ratio of its tiles and raises it to at least 4:3. With a stopped
// video and the invite tile that is the smaller of 1 and 1, raised to 4/3.
TEST_F(VideoBoxTest, TheAspectRatioIsTheTilesSmallestButNeverBelowFourToThree)
{
    EXPECT_FLOAT_EQ(m_box->GetAspectRatio(), KLWidgetVideoBase::kDefaultAspectRatio);
    Arrive(10);
    // Stopped videos and the invite tile answer 1, which is raised to 4:3.
    EXPECT_FLOAT_EQ(m_box->GetAspectRatio(), KLWidgetVideoBase::kDefaultAspectRatio);
}

TEST_F(VideoBoxTest, AReportedMessageIsShownInsteadOfTheTiles)
{
    Arrive(10);
    m_box->ReportMessage(L"No camera");
    EXPECT_EQ(m_box->GetSelectedTabIdentifier(), KLWidgetVideoViewController::kMessageTab);
    std::vector<std::pair<std::string, std::string>> lines;
    m_box->GetWidgetWindow()->GetContentView()->AppendPrintedLines(lines);
    bool message = false;
    for (const auto& line : lines)
    {
        // Once found, the message stays found whatever lines follow.
        message = message || (line.first == "Message" && line.second == "No camera");
    }
    EXPECT_TRUE(message);
    // The tiles stop printing while the message tab is selected, although no participant was
    // removed.
    EXPECT_TRUE(TileLines().empty());
}

TEST_F(VideoBoxTest, ASnapshotTakesTheTileNamedAfterTheFileOrTheFirst)
{
    // The invite tile is no candidate for a snapshot, so a box without videos answers null.
    EXPECT_EQ(m_box->TileForSnapshot("P10"), nullptr);
    const auto first = Arrive(10);
    const auto second = Arrive(11);
    EXPECT_EQ(m_box->TileForSnapshot("P11"), second);
    EXPECT_EQ(m_box->TileForSnapshot("nobody"), first);
    // A stopped video has no picture to write: the verb says so.
    std::string why;
    // The file name without directory and extension picks the tile P11. The expected reason is
    // about the tile and not about the directory, which does not exist either.
    EXPECT_FALSE(m_box->GetWidgetWindow()->WriteSnapshot("/nonexistent/P11.png", why));
    EXPECT_EQ(why, "the tile P11 shows no picture");
}

TEST_F(VideoBoxTest, InviteOpensThePopoverWhoseButtonsCloseIt)
{
    // Inviting is offered to organizers and presenters, so a role comes first.
    m_box->SetOrganizer(true);
    m_box->InviteToVideoCall();
    const auto popover = m_box->GetInvitePopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->IsShown());
    const auto window = popover->GetWindow();
    // Not signed in: no contact to choose; the mail and the clipboard.
    using Popover = klgui::KLWidgetVideoInvitePopoverViewController;
    EXPECT_FALSE(window->IsButtonEnabled(Popover::kInviteContactButton));
    // The expected value is an optional holding true, so an empty answer fails just like false.
    EXPECT_EQ(window->IsButtonEnabled(Popover::kSendMailButton), std::optional<bool>(true));
    EXPECT_EQ(window->IsButtonEnabled(Popover::kCopyToClipboardButton), std::optional<bool>(true));
    ASSERT_TRUE(window->Press(Popover::kSendMailButton));
    EXPECT_FALSE(popover->IsShown());

    // Neither organizer nor presenter: no Invite.
    m_box->SetOrganizer(false);
    // Taking the role away hides Invite again; presenter was never set here.
    EXPECT_TRUE(m_box->IsInviteHidden());
}

// The printed line of the bar's control `name`; empty when it is not shown.
std::string BarLine(KLWidgetVideoViewController& box, const std::string& name)
{
    std::vector<std::pair<std::string, std::string>> lines;
    box.GetWidgetWindow()->GetContentView()->AppendPrintedLines(lines);
    for (const auto& line : lines)
    {
        // Buttons print with the word "Button" before their name, other controls with the name
        // alone. Both forms are accepted so that one helper serves the whole bar.
        if (line.first == "Button " + name || line.first == name)
        {
            return line.second;
        }
    }
    // A control that prints an empty value looks the same as one that is not shown.
    return "";
}

TEST_F(VideoBoxTest, TheBarShowsInviteAndShareScreenByTheParticipantsRole)
{
    using Box = KLWidgetVideoViewController;
    // Invite and Share Screen appear for an organizer or a presenter. Share Screen is enabled for
    // an organizer who is not presenting.
    struct Case
    {
        bool organizer;
        bool presenter;
        bool shown;
        bool shareEnabled;
    } const cases[] = {
        {false, false, false, false},
        {false, true, true, false},
        {true, false, true, true},
        // Outside a video chat an organizer who presents already shares.
        {true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "organizer " << c.organizer << " presenter " << c.presenter);
        m_box->SetOrganizer(c.organizer);
        m_box->SetPresenter(c.presenter);
        EXPECT_EQ(!BarLine(*m_box, Box::kInviteButton).empty(), c.shown);
        const std::string share = BarLine(*m_box, Box::kShareScreenButton);
        EXPECT_EQ(!share.empty(), c.shown);
        // A hidden button has no line, so its enabled state can be read only when it is shown.
        if (c.shown)
        {
            EXPECT_EQ(share.find("disabled") == std::string::npos, c.shareEnabled) << share;
        }
    }
    // The session's widgets are offered whatever the role.
    for (const char* button :
         {Box::kChatButton, Box::kPhoneConferenceButton, Box::kFileBoxButton, Box::kEndCallButton})
    {
        EXPECT_FALSE(BarLine(*m_box, button).empty()) << button;
    }
}

TEST_F(VideoBoxTest, ThePreferencesPopUpOpensATabAndChoosesNothing)
{
    using Box = KLWidgetVideoViewController;
    const auto menu =
        klplatform::FindPopUp(m_box->GetWidgetWindow()->GetContentView(), Box::kPreferencesMenu);
    ASSERT_TRUE(menu);
    // Without a preferences window the pop-up says why it cannot act.
    klgui::SetVideoTileServices({});
    // The services are replaced first, then the role changes, and the bar is read last; the second
    // half of the test keeps the same order.
    m_box->SetOrganizer(true);
    EXPECT_FALSE(menu->ChooseTitled(Box::kAudioPreferencesItem));
    EXPECT_NE(BarLine(*m_box, Box::kPreferencesMenu).find("unavailable"), std::string::npos);

    std::vector<std::string> opened;
    klgui::VideoTileServices services;
    // Refers to the local vector, so the services have to be cleared before this test returns.
    services.showPreferences = [&opened](const std::string& tab) { opened.push_back(tab); };
    klgui::SetVideoTileServices(services);
    m_box->SetOrganizer(false);
    ASSERT_TRUE(menu->ChooseTitled(Box::kAudioPreferencesItem));
    // The items are commands, not choices: after one has acted, nothing stays selected, and the
    // same item can be chosen again.
    EXPECT_EQ(menu->GetSelected(), -1);
    ASSERT_TRUE(menu->ChooseTitled(Box::kVideoPreferencesItem));
    EXPECT_EQ(opened,
              (std::vector<std::string>{"PreferenceTabAudioConferencing", "PreferenceTabVideo"}));
    EXPECT_EQ(BarLine(*m_box, Box::kPreferencesMenu).find("unavailable"), std::string::npos);
    klgui::SetVideoTileServices({});
}

// In a call the invite tile shows while inviting is offered; its button
// opens the same invitation popover as the bar's Invite.
TEST_F(VideoBoxTest, TheInviteTileOffersTheInvitationWhileInvitingIsOffered)
{
    const auto inviteTileShown = [this]
    {
        const auto lines = TileLines();
        // The suffix ": invite" has 8 characters. The length is checked first because for a
        // shorter line the subtraction would wrap around and substr would throw.
        return std::any_of(
            lines.begin(), lines.end(),
            [](const std::string& line)
            { return line.size() >= 8 && line.substr(line.size() - 8) == ": invite"; });
    };
    Arrive(10);
    // A call alone is not enough; the tile waits for a role that may invite.
    EXPECT_FALSE(inviteTileShown());
    m_box->SetOrganizer(true);
    ASSERT_TRUE(inviteTileShown());
    // Pressed through its visible text, as a user would find it, rather than by calling the box.
    ASSERT_TRUE(m_box->GetWidgetWindow()->GetContentView()->PressText("Invite participant"));
    ASSERT_TRUE(m_box->GetInvitePopover());
    EXPECT_TRUE(m_box->GetInvitePopover()->IsShown());
}

}  // namespace video_box_test
