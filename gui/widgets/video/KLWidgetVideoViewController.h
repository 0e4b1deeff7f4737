#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/identity/ParticipantIdentifier.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/video/tiles/KLWidgetVideoAccountPictureData.h"

namespace klplatform
{
class ButtonView;
class PopUpView;
class StackView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class KLVideoCollectionView;
class KLVideoFrame;
class KLVideoGridView;
class KLVideoLayoutView;
class KLWidgetVideoBase;
class KLWidgetVideoBaseViewController;
class KLWidgetVideoInvitePopoverViewController;
class KLWidgetVideoLocal;
class KLWidgetVideoMediator;
class KLWidgetVideoPending;
class KLWidgetVideoRemote;

// The sort order of the tile lists: the invite tile first, then the tiles
// by the order they were made (descending reverses the whole order).
class KLWidgetVideoSortDescriptor
{
public:
    explicit KLWidgetVideoSortDescriptor(bool ascending = true) : m_ascending(ascending) {}
    // <0, 0 or >0 as `first` orders before, with or after `second`.
    int CompareObject(const KLWidgetVideoBase& first, const KLWidgetVideoBase& second) const;
    // For std::sort: `first` orders strictly before `second`.
    bool operator()(const std::shared_ptr<KLWidgetVideoBase>& first,
                    const std::shared_ptr<KLWidgetVideoBase>& second) const
    {
        return CompareObject(*first, *second) < 0;
    }

private:
    bool m_ascending;
};

// The video widget's box: the set of tiles of its session (the own camera
// while sending is allowed, one per remote participant, one per pending
// partner and the invite tile), which of them is shown large (at most one
// is not miniaturized; its tile view controller is the maximized one), the
// three presentations ("KLWidgetVideoMessage" with the widget's message,
// "KLWidgetVideoVideos" the call, "KLWidgetVideoDockedVideos" the docked
// strip), the height that follows them, the header menu (half, full and
// automatic columns, stopping the camera, the camera settings) and the
// button bar's actions.
//
// Printed form, below the box's header: "Message: <text>" in the message
// presentation; otherwise one line per tile but the invite tile (the large
// one first in a call, all in sort order while docked), "Tile <name>:
// camera on|off|unavailable[, microphone …, speaker …][, pending][,
// maximized]" (microphone and speaker on the own tile: on, off or
// unavailable), a remote tile's video line with it (and in a call, while
// Invite shows, the invite tile "Tile : invite" with its button "Invite
// participant", which opens the same popover); then the button
// bar: "Camera" (the own camera on and off), "Invite" (the invitation
// popover: its mail or its text on the clipboard) and "End call"; below
// them the picture buttons "Share screen" (the organizer presents), "Chat",
// "Phone conference" and "File box" (the session's widgets of those kinds)
// and the pop-up "Preferences" (no item chosen; "Audio preferences" and
// "Video preferences" open those tabs).
// The verbs: `press <video> <button>`, `choose <video> Preferences > <item>`
// and `snapshot <video> <file>`, which writes the picture of the tile named
// after the file's stem (or the first tile) as PNG.
//
// Threads: the main thread. The mediator calls the tile operations there
// and waits; OrderWindowFront and CaptureChanged move themselves there.
class KLWidgetVideoViewController : public WidgetBaseViewController
{
public:
    static constexpr const char* kViewName = "KLWidgetVideoView";
    static constexpr CSize kContentSize{240, 180};

    static constexpr const char* kMessageTab = "KLWidgetVideoMessage";
    static constexpr const char* kVideosTab = "KLWidgetVideoVideos";
    static constexpr const char* kDockedVideosTab = "KLWidgetVideoDockedVideos";
    static constexpr const char* kCaptureChangedNotification = "captureChanged";
    static constexpr const char* kShareVideoKey = "VC_ShareVideo";
    static constexpr const char* kBackgroundColour = "KLColorWidgetVideoBackgroundColor";

    static constexpr const char* kMessageLabel = "Message";
    static constexpr const char* kTileLabel = "Tile";
    static constexpr const char* kCameraButton = "Camera";
    static constexpr const char* kInviteButton = "Invite";
    static constexpr const char* kEndCallButton = "End call";
    static constexpr const char* kShareScreenButton = "Share screen";
    static constexpr const char* kChatButton = "Chat";
    static constexpr const char* kPhoneConferenceButton = "Phone conference";
    static constexpr const char* kFileBoxButton = "File box";
    static constexpr const char* kPreferencesMenu = "Preferences";
    static constexpr const char* kAudioPreferencesItem = "Audio preferences";
    static constexpr const char* kVideoPreferencesItem = "Video preferences";

    // The layout's constants.
    static constexpr double kGridTileHeight = 155;
    static constexpr int kGridMaximumTiles = 9;
    static constexpr CSize kStandaloneSize{800, 600};
    static constexpr double kMinimumSideExtra = 50;
    static constexpr int kTilesPerMinimumSide = 3;
    static constexpr double kVideoCallInset = 2;
    static constexpr double kMessageLabelX = 10;
    static constexpr double kMessageLabelMargin = 20;

    // The header menu's identifiers.
    enum MenuIdentifier : std::uint32_t
    {
        kMenuHalfVideo = 2,
        kMenuFullVideo = 3,
        kMenuAutoVideo = 4,
        kMenuCameraStop = 5,
        kMenuCameraSettings = 6,
    };

    KLWidgetVideoViewController(std::weak_ptr<KLWidgetMediator> mediator, bool resizable,
                                bool expanded);
    ~KLWidgetVideoViewController() override;

    std::shared_ptr<KLWidgetVideoMediator> GetVideoWidgetMediator() const;

    // The widget's state.
    bool IsPresenter() const { return m_presenter; }
    void SetPresenter(bool presenter);
    bool IsOrganizer() const { return m_organizer; }
    void SetOrganizer(bool organizer);
    bool IsSending() const { return m_sending; }
    // A change sets every own camera's sending, then tells the mediator.
    void SetSending(bool sending);
    bool IsSendingAllowed() const { return m_sendingAllowed; }
    // On: a fresh own tile; off: sending stops, the own tile goes.
    void SetSendingAllowed(bool allowed);
    bool IsSendingTriggered() const { return m_sendingTriggered; }
    // A change sets sending to the same value.
    void SetSendingTriggered(bool triggered);
    // 0 automatic, 1 one column, 2 two columns.
    unsigned GetForcedNumberOfColumns() const { return m_forcedNumberOfColumns; }
    void SetForcedNumberOfColumns(unsigned columns);

    const std::wstring& GetVideoMessage() const { return m_videoMessage; }
    const std::string& GetSelectedTabIdentifier() const { return m_selectedTabIdentifier; }
    // Shows `message` in the message presentation.
    void ReportMessage(const std::wstring& message);

    // The tiles: all, in sort order; the own and the remote ones; the
    // miniaturized ones and those of the docked strip (all but the invite
    // tile), in sort order.
    std::vector<std::shared_ptr<KLWidgetVideoBase>> GetVideos() const;
    std::vector<std::shared_ptr<KLWidgetVideoLocal>> GetLocalVideos() const;
    std::vector<std::shared_ptr<KLWidgetVideoRemote>> GetRemoteVideos() const;
    std::vector<std::shared_ptr<KLWidgetVideoBase>> GetMinimizedVideos() const;
    std::vector<std::shared_ptr<KLWidgetVideoBase>> GetDockedVideos() const;
    std::size_t CountOfVideos() const { return m_videos.size(); }
    // Every change of the set goes through these: each added tile is
    // observed and bound to the box's docked and full-screen state, each
    // removed one let go.
    void AddVideosObject(const std::shared_ptr<KLWidgetVideoBase>& video);
    void RemoveVideosObject(const std::shared_ptr<KLWidgetVideoBase>& video);

    // The maximized tile's view controller, or none.
    const std::shared_ptr<KLWidgetVideoBaseViewController>& GetMaximizedViewController() const
    {
        return m_maximizedViewController;
    }

    // The tile operations of the mediator.
    void AddPendingParticipant(const std::wstring& name, std::vector<std::uint32_t> quorlixIds,
                               std::int32_t requestId,
                               std::optional<KLWidgetVideoAccountPictureData> accountPictureData);
    void RemovePendingParticipant(std::uint32_t quorlixId);
    std::vector<std::shared_ptr<KLWidgetVideoPending>> PendingVideosWithQuorlixId(
        std::uint32_t quorlixId) const;
    void AddVideoWithParticipantIdentifier(klhelper::ParticipantIdentifier participant,
                                           std::uint32_t pendingParticipantQuorlixId);
    void RemoveVideoWithParticipantIdentifier(klhelper::ParticipantIdentifier participant);
    void StopVideoWithParticipantIdentifier(klhelper::ParticipantIdentifier participant);
    // A frame for a participant without a tile is dropped.
    void NewFrame(std::shared_ptr<KLVideoFrame> frame, klhelper::ParticipantIdentifier participant);
    std::shared_ptr<KLWidgetVideoRemote> RemoteVideoWithParticipantIdentifier(
        klhelper::ParticipantIdentifier participant) const;
    void CreateInvite();
    void CreateLocalVideoView();
    // Whether a pending or a remote tile exists.
    bool HasRemoteParticipants() const;

    // The widget closes: every own camera stops, the tiles are let go.
    void Cleanup();
    void OrderWindowFront();
    bool WantsBlackout() const { return true; }
    void ResetVideoWidgetMediator();
    // The own tile's "captureChanged": sendingTriggered follows its
    // camera's sending.
    void CaptureChanged(const std::shared_ptr<KLWidgetVideoLocal>& local);
    // "MultiMedia\VideoSrc\Mac" changed: every own camera takes the device.
    void VideoSourceChanged(const std::string& uniqueId);

    // Layout and size.
    void UpdateLayout();
    void UpdateWidgetSize() override;
    // The smallest ratio of the tiles, never below 4:3.
    float GetAspectRatio() const;
    CSize GetMinimumVideoWidgetSize() const;
    CSize GetDefaultStandaloneWidgetSize() const override { return kStandaloneSize; }
    std::string GetWidgetBackgroundColour() const override { return kBackgroundColour; }
    // Applies a content height that differs from the current one by at
    // least FLT_EPSILON, and then posts the size change.
    void ApplyContentHeight(double height);

    // The header menu and its choice.
    std::vector<WidgetMenuEntry> WidgetMenuItems() const;
    void MenuItemSelection(std::uint32_t identifier);
    // Closing the box stops sending first.
    void CloseVideoWidget();

    // The button bar's actions.
    void CloseVideoCall();
    // The bar's Camera: own video on or off.
    void ToggleCamera();
    // The invitation popover at the bar's Invite, or at `anchor` (the
    // invite tile's button).
    void InviteToVideoCall();
    void InviteToVideoCall(const std::shared_ptr<klplatform::HeadlessView>& anchor);
    void ShareScreen();
    void OpenChat();
    void OpenFileBox();
    void ShowPhoneConferenceInformation();
    void ShowAudioPreferences();
    void ShowVideoPreferences();
    // The bar's preferences pop-up chose item `index` (audio, then video);
    // the pop-up shows no item chosen again afterwards.
    void PreferencesMenuChosen(int index);
    // The button bar's states: invite and share screen hidden unless the
    // participant organizes or presents; share screen enabled only for an
    // organizer, then in a video chat or while not presenting.
    bool IsInviteHidden() const { return m_inviteHidden; }
    bool IsShareScreenHidden() const { return m_shareScreenHidden; }
    bool IsShareScreenEnabled() const { return m_shareScreenEnabled; }
    // The invitation popover while Invite shows it.
    const std::shared_ptr<KLWidgetVideoInvitePopoverViewController>& GetInvitePopover() const
    {
        return m_invitePopover;
    }

    // The printed tile whose picture a `snapshot` writes: the one named
    // `stem`, else the first; none without tiles.
    std::shared_ptr<KLWidgetVideoBase> TileForSnapshot(const std::string& stem) const;

protected:
    void BuildContent(klplatform::HeadlessWindow& window) override;

private:
    void RegisterAddedVideo(const std::shared_ptr<KLWidgetVideoBase>& video);
    void UnregisterRemovedVideo(const std::shared_ptr<KLWidgetVideoBase>& video);
    void MiniaturizedStateOfVideoChanged(const std::shared_ptr<KLWidgetVideoBase>& video);
    void SetMaximizedViewController(std::shared_ptr<KLWidgetVideoBaseViewController> controller);
    void MaximizeLastMinimized();
    void SetLocalVideosCapturingState(bool sending);
    void UpdateButtonBar();
    void DockedChanged(bool docked);
    void ExpandedChanged();
    void LayoutMessageTab();
    void LayoutVideoCall();
    void LayoutDockedVideos();
    void SelectTab(const char* identifier);
    void RefreshContent();

    struct Registration;
    std::vector<std::shared_ptr<KLWidgetVideoBase>> m_videos;
    std::vector<std::unique_ptr<Registration>> m_registrations;
    void InstallSnapshotHandler();
    void RefreshButtons();
    bool WriteTileSnapshot(const std::string& path, std::string& why) const;
    // The tile view controller of a tile; none for a tile not in the box.
    std::shared_ptr<KLWidgetVideoBaseViewController> FindTileViewController(
        const std::shared_ptr<KLWidgetVideoBase>& video) const;
    std::shared_ptr<KLWidgetVideoBaseViewController> m_maximizedViewController;

    bool m_presenter = false;
    bool m_organizer = false;
    bool m_sending = false;
    bool m_sendingAllowed = false;
    bool m_sendingTriggered = false;
    bool m_inviteHidden = true;
    bool m_shareScreenHidden = true;
    bool m_shareScreenEnabled = false;
    bool m_docked = false;
    bool m_expanded = false;
    unsigned m_forcedNumberOfColumns = 0;
    std::wstring m_videoMessage;
    std::string m_selectedTabIdentifier;

    const std::shared_ptr<klplatform::TextView> m_messageField;
    const std::shared_ptr<KLVideoLayoutView> m_videoLayoutView;
    const std::shared_ptr<KLVideoGridView> m_videoGridView;
    const std::shared_ptr<klplatform::StackView> m_maximizedContentView;
    const std::shared_ptr<KLVideoCollectionView> m_dockedCollectionView;
    // The bar: the call's buttons above, the session's tools (picture
    // buttons named by their tool tips) and the preferences below, so that
    // it fits the width of a docked box.
    const std::shared_ptr<klplatform::StackView> m_buttonBar;
    const std::shared_ptr<klplatform::StackView> m_callButtons;
    const std::shared_ptr<klplatform::StackView> m_toolButtons;
    const std::shared_ptr<klplatform::ButtonView> m_cameraButton;
    const std::shared_ptr<klplatform::ButtonView> m_inviteButton;
    const std::shared_ptr<klplatform::ButtonView> m_shareScreenButton;
    const std::shared_ptr<klplatform::ButtonView> m_chatButton;
    const std::shared_ptr<klplatform::ButtonView> m_phoneConferenceButton;
    const std::shared_ptr<klplatform::ButtonView> m_fileBoxButton;
    const std::shared_ptr<klplatform::PopUpView> m_preferencesMenu;
    const std::shared_ptr<klplatform::ButtonView> m_endCallButton;
    std::shared_ptr<KLWidgetVideoInvitePopoverViewController> m_invitePopover;
    std::weak_ptr<klplatform::HeadlessWindow> m_window;
    bool m_contentBuilt = false;
};

}  // namespace klgui
