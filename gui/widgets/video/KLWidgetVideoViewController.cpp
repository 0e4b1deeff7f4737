#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <utility>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/PngFile.h"
#include "core/text/TextConversion.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/KLWidgetVideoAudioAdapterOSX.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/layout/KLVideoCollectionView.h"
#include "gui/widgets/video/layout/KLVideoDockedLayout.h"
#include "gui/widgets/video/layout/KLVideoGridView.h"
#include "gui/widgets/video/layout/KLVideoLayout.h"
#include "gui/widgets/video/layout/KLVideoLayoutView.h"
#include "gui/widgets/video/tiles/KLWidgetVideoBase.h"
#include "gui/widgets/video/tiles/KLWidgetVideoInvite.h"
#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "gui/widgets/video/tiles/KLWidgetVideoViewControllerFactory.h"
#include "gui/widgets/video/tiles/VideoTileServices.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoInvitePopoverViewController.h"
#include "gui/widgets/video/tiles/views/KLWidgetVideoLocalViewController.h"
#include "media/video/CameraFrameProcessor.h"
#include "platform/application/windows/WindowStack.h"
#include "platform/application/windows/views/ButtonView.h"
#include "platform/application/windows/views/ContainerViews.h"
#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"
#include "platform/application/windows/views/SectionHeaderView.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace video_widget_box
{

constexpr const char* kNoCameraReason = "no camera is connected to this computer";
constexpr const char* kNotAllowedReason = "sending video is not allowed in this session";
constexpr const char* kNoPreferencesReason = "this program shows no preferences window";
constexpr double kToolPictureSide = 24;

// A picture button of the bar's tools row, named by its tool tip.
std::shared_ptr<klplatform::ButtonView> MakeToolButton(const char* name, const char* picture)
{
    auto button = std::make_shared<klplatform::ButtonView>();
    button->SetImage({picture, kToolPictureSide, kToolPictureSide});
    button->SetBordered(false);
    button->SetToolTip(name);
    return button;
}

// The height of one line of the message in the box.
constexpr double kMessageLineHeight = 17;
// A tool of the bar's row is drawn as a button around its picture, with a
// frame of 3 and 4 points above and below it: the row is that tall.
constexpr double kToolButtonHeight = kToolPictureSide + 7;
// Below the docked tiles: the box's spacing, then the bar of a row of push
// buttons and a row of tools. Counted short, the tiles above would be given
// less height than their pictures and cut off at their top.
constexpr double kDockedBarHeight = 6 + 22 + 4 + kToolButtonHeight;

bool ShareVideoAtOnce()
{
    const auto settings = klshared::GetUserSettings();
    try
    {
        return settings && settings->GetBool(klshared::UserSettingsKeys::VC_ShareVideo);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

KLVideoRect ScreenVisibleFrame()
{
    const klplatform::WindowFrame frame = klplatform::MainScreenVisibleFrame();
    return {static_cast<float>(frame.x), static_cast<float>(frame.y),
            static_cast<float>(frame.width), static_cast<float>(frame.height)};
}

}  // namespace video_widget_box

using namespace video_widget_box;

int KLWidgetVideoSortDescriptor::CompareObject(const KLWidgetVideoBase& first,
                                               const KLWidgetVideoBase& second) const
{
    const bool firstInvite = first.GetKind() == KLWidgetVideoBase::Kind::Invite;
    const bool secondInvite = second.GetKind() == KLWidgetVideoBase::Kind::Invite;
    int result = 0;
    if (firstInvite != secondInvite)
    {
        result = firstInvite ? -1 : 1;
    }
    else if (first.GetDateAdded() != second.GetDateAdded())
    {
        result = first.GetDateAdded() < second.GetDateAdded() ? -1 : 1;
    }
    return m_ascending ? result : -result;
}

struct KLWidgetVideoViewController::Registration
{
    std::shared_ptr<KLWidgetVideoBase> video;
    KLWidgetVideoBase::ObserverId observer = 0;
    NotificationCenter::ObserverId captureObserver = 0;
    std::shared_ptr<KLWidgetVideoBaseViewController> viewController;
};

KLWidgetVideoViewController::KLWidgetVideoViewController(std::weak_ptr<KLWidgetMediator> mediator,
                                                         bool resizable, bool expanded)
    : WidgetBaseViewController(kViewName, std::move(mediator), resizable, expanded, kContentSize),
      m_messageField(std::make_shared<klplatform::TextView>(kMessageLabel)),
      m_videoLayoutView(std::make_shared<KLVideoLayoutView>()),
      m_videoGridView(std::make_shared<KLVideoGridView>()),
      m_maximizedContentView(
          std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 0)),
      m_dockedCollectionView(std::make_shared<KLVideoCollectionView>()),
      m_buttonBar(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4)),
      m_callButtons(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 30)),
      m_toolButtons(std::make_shared<klplatform::StackView>(klplatform::StackAxis::Horizontal, 16)),
      m_cameraButton(std::make_shared<klplatform::ButtonView>(kCameraButton)),
      m_inviteButton(std::make_shared<klplatform::ButtonView>(kInviteButton)),
      m_shareScreenButton(MakeToolButton(kShareScreenButton, "widget_video_bar_share_screen")),
      m_chatButton(MakeToolButton(kChatButton, "widget_video_bar_chat")),
      m_phoneConferenceButton(
          MakeToolButton(kPhoneConferenceButton, "widget_video_bar_phone_conference")),
      m_fileBoxButton(MakeToolButton(kFileBoxButton, "widget_video_bar_file_box")),
      m_preferencesMenu(std::make_shared<klplatform::PopUpView>(kPreferencesMenu)),
      m_endCallButton(std::make_shared<klplatform::ButtonView>(kEndCallButton))
{
    m_expanded = expanded;
    m_messageField->SetWraps(true);
    m_videoGridView->SetSingleVideoHeight(static_cast<float>(kGridTileHeight));
    m_videoGridView->SetMaximumNumberOfItems(kGridMaximumTiles);
    m_preferencesMenu->SetItems({kAudioPreferencesItem, kVideoPreferencesItem});
    m_preferencesMenu->SetSelected(-1);
    for (const std::shared_ptr<klplatform::HeadlessView>& control :
         std::initializer_list<std::shared_ptr<klplatform::HeadlessView>>{
             m_cameraButton, m_inviteButton, m_endCallButton})
    {
        m_callButtons->AddArranged(control);
    }
    for (const std::shared_ptr<klplatform::HeadlessView>& control :
         std::initializer_list<std::shared_ptr<klplatform::HeadlessView>>{
             m_shareScreenButton, m_chatButton, m_phoneConferenceButton, m_fileBoxButton,
             m_preferencesMenu})
    {
        m_toolButtons->AddArranged(control, klplatform::ViewAlignment::Centre);
    }
    m_buttonBar->AddArranged(m_callButtons, klplatform::ViewAlignment::Centre);
    m_buttonBar->AddArranged(m_toolButtons, klplatform::ViewAlignment::Centre);
    m_videoLayoutView->AddSubview(m_maximizedContentView);
    m_videoLayoutView->AddSubview(m_videoGridView);
    m_videoLayoutView->SetVideoViews(m_buttonBar, m_videoGridView, m_maximizedContentView);
    SetStandaloneWidgetWidth(kStandaloneSize.cx);
    SetStandaloneWidgetHeight(kStandaloneSize.cy);
    UpdateButtonBar();
    RefreshButtons();
}

KLWidgetVideoViewController::~KLWidgetVideoViewController()
{
    m_cameraButton->SetAction(nullptr);
    m_inviteButton->SetAction(nullptr);
    m_shareScreenButton->SetAction(nullptr);
    m_chatButton->SetAction(nullptr);
    m_phoneConferenceButton->SetAction(nullptr);
    m_fileBoxButton->SetAction(nullptr);
    m_preferencesMenu->SetChoiceHandler(nullptr);
    m_invitePopover.reset();
    m_endCallButton->SetAction(nullptr);
    m_maximizedViewController.reset();
    for (auto& registration : m_registrations)
    {
        registration->video->StopObserving(registration->observer);
        if (registration->captureObserver != 0)
        {
            NotificationCenter::DefaultCenter().RemoveObserver(registration->captureObserver);
        }
    }
}

std::shared_ptr<KLWidgetVideoMediator> KLWidgetVideoViewController::GetVideoWidgetMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetVideoMediator>(GetWidgetMediator());
}

void KLWidgetVideoViewController::BuildContent(klplatform::HeadlessWindow& window)
{
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    const auto act = [weakSelf](void (KLWidgetVideoViewController::*action)())
    {
        return [weakSelf, action]
        {
            if (const auto self =
                    std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock()))
            {
                ((*self).*action)();
            }
        };
    };
    m_cameraButton->SetAction(act(&KLWidgetVideoViewController::ToggleCamera));
    m_inviteButton->SetAction(act(&KLWidgetVideoViewController::InviteToVideoCall));
    m_shareScreenButton->SetAction(act(&KLWidgetVideoViewController::ShareScreen));
    m_chatButton->SetAction(act(&KLWidgetVideoViewController::OpenChat));
    m_phoneConferenceButton->SetAction(
        act(&KLWidgetVideoViewController::ShowPhoneConferenceInformation));
    m_fileBoxButton->SetAction(act(&KLWidgetVideoViewController::OpenFileBox));
    m_preferencesMenu->SetChoiceHandler(
        [weakSelf](int index)
        {
            if (const auto self =
                    std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock()))
            {
                self->PreferencesMenuChosen(index);
            }
        });
    m_endCallButton->SetAction(act(&KLWidgetVideoViewController::CloseVideoCall));
    auto content = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 6);
    content->AddArranged(m_messageField, klplatform::ViewAlignment::Fill);
    content->AddArranged(m_videoLayoutView, klplatform::ViewAlignment::Fill);
    content->AddArranged(m_dockedCollectionView, klplatform::ViewAlignment::Fill);
    content->AddArranged(m_buttonBar, klplatform::ViewAlignment::Centre);
    window.GetContentView()->AddSubview(content);
    m_window = window.shared_from_this();
    m_contentBuilt = true;
    InstallSnapshotHandler();
    if (m_videos.empty())
    {
        CreateInvite();
    }
    RefreshContent();
}

void KLWidgetVideoViewController::InstallSnapshotHandler()
{
    const auto window = m_window.lock();
    if (!window)
    {
        return;
    }
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    window->SetSnapshotHandler(klplatform::HeadlessWindow::ExplainingSnapshotHandler(
        [weakSelf](const std::string& path, std::string& why)
        {
            const auto self =
                std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock());
            return self && self->WriteTileSnapshot(path, why);
        }));
}

// ---- State.

void KLWidgetVideoViewController::SetPresenter(bool presenter)
{
    m_presenter = presenter;
    UpdateButtonBar();
}

void KLWidgetVideoViewController::SetOrganizer(bool organizer)
{
    m_organizer = organizer;
    UpdateButtonBar();
}

void KLWidgetVideoViewController::SetSending(bool sending)
{
    if (sending == m_sending)
    {
        return;
    }
    m_sending = sending;
    SetLocalVideosCapturingState(sending);
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->SendingStateChanged();
    }
    RefreshButtons();
}

void KLWidgetVideoViewController::SetSendingAllowed(bool allowed)
{
    if (allowed == m_sendingAllowed)
    {
        return;
    }
    m_sendingAllowed = allowed;
    if (allowed)
    {
        CreateLocalVideoView();
    }
    else
    {
        SetSending(false);
        for (const auto& local : GetLocalVideos())
        {
            RemoveVideosObject(local);
        }
    }
    RefreshButtons();
}

void KLWidgetVideoViewController::SetSendingTriggered(bool triggered)
{
    if (triggered == m_sendingTriggered)
    {
        return;
    }
    m_sendingTriggered = triggered;
    SetSending(triggered);
}

void KLWidgetVideoViewController::SetForcedNumberOfColumns(unsigned columns)
{
    m_forcedNumberOfColumns = columns;
    UpdateLayout();
}

void KLWidgetVideoViewController::ReportMessage(const std::wstring& message)
{
    m_videoMessage = message;
    SelectTab(kMessageTab);
    RefreshContent();
}

void KLWidgetVideoViewController::SetLocalVideosCapturingState(bool sending)
{
    for (const auto& local : GetLocalVideos())
    {
        local->SetCameraSending(sending);
    }
}

void KLWidgetVideoViewController::UpdateButtonBar()
{
    const bool mayInvite = m_organizer || m_presenter;
    const bool inviteWasHidden = m_inviteHidden;
    m_inviteHidden = !mayInvite;
    m_shareScreenHidden = !mayInvite;
    const auto mediator = GetVideoWidgetMediator();
    m_shareScreenEnabled = m_organizer && ((mediator && mediator->IsVideoChat()) || !m_presenter);
    if (inviteWasHidden != m_inviteHidden)
    {
        // The invite tile comes or goes with the bar's Invite.
        RefreshContent();
    }
    RefreshButtons();
}

void KLWidgetVideoViewController::RefreshButtons()
{
    bool hasCamera = false;
    for (const auto& local : GetLocalVideos())
    {
        hasCamera = hasCamera || local->GetCameraCapture() != nullptr;
    }
    m_cameraButton->SetUnavailable(!m_sendingAllowed ? kNotAllowedReason
                                   : hasCamera       ? ""
                                                     : kNoCameraReason);
    m_inviteButton->SetHidden(m_inviteHidden);
    m_shareScreenButton->SetHidden(m_shareScreenHidden);
    // Sharing nominates the own participant presenter: a presenter has
    // nothing to take over (also in a video chat, where the bar's state
    // would enable it).
    m_shareScreenButton->SetEnabled(m_shareScreenEnabled && !m_presenter);
    m_preferencesMenu->SetUnavailable(
        GetVideoTileServices().showPreferences ? "" : kNoPreferencesReason);
}

// ---- The set of tiles.

std::vector<std::shared_ptr<KLWidgetVideoBase>> KLWidgetVideoViewController::GetVideos() const
{
    auto videos = m_videos;
    std::stable_sort(videos.begin(), videos.end(), KLWidgetVideoSortDescriptor());
    return videos;
}

std::vector<std::shared_ptr<KLWidgetVideoLocal>> KLWidgetVideoViewController::GetLocalVideos() const
{
    std::vector<std::shared_ptr<KLWidgetVideoLocal>> locals;
    for (const auto& video : m_videos)
    {
        if (auto local = std::dynamic_pointer_cast<KLWidgetVideoLocal>(video))
        {
            locals.push_back(std::move(local));
        }
    }
    return locals;
}

std::vector<std::shared_ptr<KLWidgetVideoRemote>> KLWidgetVideoViewController::GetRemoteVideos()
    const
{
    std::vector<std::shared_ptr<KLWidgetVideoRemote>> remotes;
    for (const auto& video : m_videos)
    {
        if (auto remote = std::dynamic_pointer_cast<KLWidgetVideoRemote>(video))
        {
            remotes.push_back(std::move(remote));
        }
    }
    return remotes;
}

std::vector<std::shared_ptr<KLWidgetVideoBase>> KLWidgetVideoViewController::GetMinimizedVideos()
    const
{
    std::vector<std::shared_ptr<KLWidgetVideoBase>> minimized;
    for (const auto& video : GetVideos())
    {
        if (video->IsMiniaturized())
        {
            minimized.push_back(video);
        }
    }
    return minimized;
}

std::vector<std::shared_ptr<KLWidgetVideoBase>> KLWidgetVideoViewController::GetDockedVideos() const
{
    std::vector<std::shared_ptr<KLWidgetVideoBase>> docked;
    for (const auto& video : GetVideos())
    {
        if (video->GetKind() != KLWidgetVideoBase::Kind::Invite)
        {
            docked.push_back(video);
        }
    }
    return docked;
}

void KLWidgetVideoViewController::AddVideosObject(const std::shared_ptr<KLWidgetVideoBase>& video)
{
    if (!video || std::find(m_videos.begin(), m_videos.end(), video) != m_videos.end())
    {
        return;
    }
    m_videos.push_back(video);
    RegisterAddedVideo(video);
    UpdateLayout();
    RefreshContent();
}

void KLWidgetVideoViewController::RemoveVideosObject(
    const std::shared_ptr<KLWidgetVideoBase>& video)
{
    const auto found = std::find(m_videos.begin(), m_videos.end(), video);
    if (found == m_videos.end())
    {
        return;
    }
    const auto keep = video;
    m_videos.erase(found);
    UnregisterRemovedVideo(keep);
    UpdateLayout();
    RefreshContent();
}

void KLWidgetVideoViewController::RegisterAddedVideo(
    const std::shared_ptr<KLWidgetVideoBase>& video)
{
    auto registration = std::make_unique<Registration>();
    registration->video = video;
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    const std::weak_ptr<KLWidgetVideoBase> weakVideo = video;
    if (const auto local = std::dynamic_pointer_cast<KLWidgetVideoLocal>(video))
    {
        registration->captureObserver = NotificationCenter::DefaultCenter().AddObserver(
            kCaptureChangedNotification,
            [weakSelf, weakVideo](const Notification& notification)
            {
                const auto found = notification.userInfo.find(
                    KLWidgetVideoBaseViewController::kNotificationObjectKey);
                if (found == notification.userInfo.end())
                {
                    return;
                }
                const auto* posted =
                    std::any_cast<std::shared_ptr<KLWidgetVideoBase>>(&found->second);
                const auto tile = weakVideo.lock();
                if (!posted || !tile || *posted != tile)
                {
                    return;
                }
                PostToWidgetMainThread(
                    [weakSelf, weakVideo]
                    {
                        const auto self =
                            std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock());
                        const auto ownTile =
                            std::dynamic_pointer_cast<KLWidgetVideoLocal>(weakVideo.lock());
                        if (self && ownTile)
                        {
                            self->CaptureChanged(ownTile);
                        }
                    });
            });
    }
    registration->observer = video->Observe(
        [weakSelf, weakVideo](KLWidgetVideoProperty property)
        {
            const auto self =
                std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock());
            const auto tile = weakVideo.lock();
            if (!self || !tile)
            {
                return;
            }
            if (property == KLWidgetVideoProperty::Miniaturized)
            {
                self->MiniaturizedStateOfVideoChanged(tile);
                self->RefreshContent();
            }
            else if (property == KLWidgetVideoProperty::AspectRatio)
            {
                self->UpdateLayout();
            }
        });
    registration->viewController =
        KLWidgetVideoViewControllerFactory::NewVideoViewControllerForRepresentedObject(video);
    m_registrations.push_back(std::move(registration));
    // The bindings: details while not docked, the box's full screen.
    video->SetDetailsShown(!IsDocked());
    video->SetFullscreen(IsFullscreen());
    // As the initial notice of "miniaturized".
    MiniaturizedStateOfVideoChanged(video);
}

void KLWidgetVideoViewController::UnregisterRemovedVideo(
    const std::shared_ptr<KLWidgetVideoBase>& video)
{
    const auto found = std::find_if(m_registrations.begin(), m_registrations.end(),
                                    [&video](const std::unique_ptr<Registration>& registration)
                                    { return registration->video == video; });
    if (found == m_registrations.end())
    {
        return;
    }
    video->StopObserving((*found)->observer);
    if ((*found)->captureObserver != 0)
    {
        NotificationCenter::DefaultCenter().RemoveObserver((*found)->captureObserver);
    }
    if (m_maximizedViewController && m_maximizedViewController == (*found)->viewController)
    {
        // A removed tile is not shown large any more.
        SetMaximizedViewController(nullptr);
    }
    m_registrations.erase(found);
}

std::shared_ptr<KLWidgetVideoBaseViewController>
KLWidgetVideoViewController::FindTileViewController(
    const std::shared_ptr<KLWidgetVideoBase>& video) const
{
    for (const auto& registration : m_registrations)
    {
        if (registration->video == video)
        {
            return registration->viewController;
        }
    }
    return nullptr;
}

void KLWidgetVideoViewController::MiniaturizedStateOfVideoChanged(
    const std::shared_ptr<KLWidgetVideoBase>& video)
{
    if (video->IsMiniaturized())
    {
        return;
    }
    for (const auto& other : m_videos)
    {
        if (other != video)
        {
            other->SetMiniaturized(true);
        }
    }
    SetMaximizedViewController(FindTileViewController(video));
}

void KLWidgetVideoViewController::SetMaximizedViewController(
    std::shared_ptr<KLWidgetVideoBaseViewController> controller)
{
    if (controller == m_maximizedViewController)
    {
        return;
    }
    m_maximizedViewController = std::move(controller);
    RefreshContent();
}

void KLWidgetVideoViewController::MaximizeLastMinimized()
{
    const auto minimized = GetMinimizedVideos();
    for (auto video = minimized.rbegin(); video != minimized.rend(); ++video)
    {
        if ((*video)->CanBeMaximized())
        {
            (*video)->SetMiniaturized(false);
            return;
        }
    }
}

// ---- The mediator's tile operations.

void KLWidgetVideoViewController::AddPendingParticipant(
    const std::wstring& name, std::vector<std::uint32_t> quorlixIds, std::int32_t requestId,
    std::optional<KLWidgetVideoAccountPictureData> accountPictureData)
{
    auto pending =
        KLWidgetVideoPending::Create(GetVideoWidgetMediator(), name, std::move(quorlixIds),
                                     requestId, std::move(accountPictureData));
    pending->SetMiniaturized(HasRemoteParticipants());
    AddVideosObject(pending);
}

void KLWidgetVideoViewController::RemovePendingParticipant(std::uint32_t quorlixId)
{
    bool removedMaximized = false;
    for (const auto& pending : PendingVideosWithQuorlixId(quorlixId))
    {
        removedMaximized = removedMaximized || !pending->IsMiniaturized();
        RemoveVideosObject(pending);
    }
    if (removedMaximized)
    {
        MaximizeLastMinimized();
    }
}

std::vector<std::shared_ptr<KLWidgetVideoPending>>
KLWidgetVideoViewController::PendingVideosWithQuorlixId(std::uint32_t quorlixId) const
{
    std::vector<std::shared_ptr<KLWidgetVideoPending>> found;
    for (const auto& video : m_videos)
    {
        auto pending = std::dynamic_pointer_cast<KLWidgetVideoPending>(video);
        if (pending && pending->HasQuorlixId(quorlixId))
        {
            found.push_back(std::move(pending));
        }
    }
    return found;
}

void KLWidgetVideoViewController::AddVideoWithParticipantIdentifier(
    klhelper::ParticipantIdentifier participant, std::uint32_t pendingParticipantQuorlixId)
{
    const auto pendings = PendingVideosWithQuorlixId(pendingParticipantQuorlixId);
    const bool pendingWasMaximized =
        std::any_of(pendings.begin(), pendings.end(),
                    [](const std::shared_ptr<KLWidgetVideoPending>& pending)
                    { return !pending->IsMiniaturized(); });
    const bool hadRemoteParticipants = HasRemoteParticipants();
    const bool someMaximized = std::any_of(m_videos.begin(), m_videos.end(),
                                           [](const std::shared_ptr<KLWidgetVideoBase>& video)
                                           { return !video->IsMiniaturized(); });
    for (const auto& pending : pendings)
    {
        RemoveVideosObject(pending);
    }
    if (RemoteVideoWithParticipantIdentifier(participant))
    {
        return;
    }
    auto remote = KLWidgetVideoRemote::Create(GetVideoWidgetMediator(), participant, nullptr);
    remote->SetMiniaturized(!pendingWasMaximized && hadRemoteParticipants && someMaximized);
    AddVideosObject(remote);
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->ShowControl();
    }
}

void KLWidgetVideoViewController::RemoveVideoWithParticipantIdentifier(
    klhelper::ParticipantIdentifier participant)
{
    const auto remote = RemoteVideoWithParticipantIdentifier(participant);
    if (!remote)
    {
        return;
    }
    const bool wasMaximized = !remote->IsMiniaturized();
    RemoveVideosObject(remote);
    if (wasMaximized)
    {
        MaximizeLastMinimized();
    }
}

void KLWidgetVideoViewController::StopVideoWithParticipantIdentifier(
    klhelper::ParticipantIdentifier participant)
{
    if (const auto remote = RemoteVideoWithParticipantIdentifier(participant))
    {
        remote->SetVideoStopped(true);
        RefreshContent();
    }
}

void KLWidgetVideoViewController::NewFrame(std::shared_ptr<KLVideoFrame> frame,
                                           klhelper::ParticipantIdentifier participant)
{
    const auto remote = RemoteVideoWithParticipantIdentifier(participant);
    if (!remote)
    {
        return;
    }
    remote->SetCurrentFrame(std::move(frame));
    const bool wasStopped = remote->IsVideoStopped();
    remote->SetVideoStopped(false);
    remote->SetNewFrameAvailable(true);
    // A video layer takes the window's picture at its first drawing: the
    // box's own handler, which picks the tile, comes back.
    InstallSnapshotHandler();
    if (wasStopped)
    {
        RefreshContent();
    }
}

std::shared_ptr<KLWidgetVideoRemote>
KLWidgetVideoViewController::RemoteVideoWithParticipantIdentifier(
    klhelper::ParticipantIdentifier participant) const
{
    for (const auto& remote : GetRemoteVideos())
    {
        if (remote->GetIdentifier() == participant)
        {
            return remote;
        }
    }
    return nullptr;
}

void KLWidgetVideoViewController::CreateInvite()
{
    AddVideosObject(KLWidgetVideoInvite::Create(GetVideoWidgetMediator()));
}

void KLWidgetVideoViewController::CreateLocalVideoView()
{
    const auto mediator = GetVideoWidgetMediator();
    const auto local = KLWidgetVideoLocal::Create(mediator);
    if (!local)
    {
        UpdateLayout();
        return;
    }
    local->SetMiniaturized(HasRemoteParticipants());
    local->SetCapturingAllowed(m_sendingAllowed);
    local->SetCameraActive(IsExpanded());
    if (mediator)
    {
        local->SetFrameProcessor(mediator->CameraFrameProcessor());
    }
    if (local->IsCapturingAllowed() && mediator && mediator->IsVideoChat())
    {
        if (ShareVideoAtOnce() || GetRemoteVideos().empty())
        {
            local->SetCameraSending(true);
        }
        if (const auto& adapter = local->GetVideoAudioAdapter())
        {
            adapter->SetMicrophoneState(KLWidgetVideoAudioAdapterOSX::kOn);
        }
    }
    AddVideosObject(local);
    RefreshButtons();
}

bool KLWidgetVideoViewController::HasRemoteParticipants() const
{
    return std::any_of(m_videos.begin(), m_videos.end(),
                       [](const std::shared_ptr<KLWidgetVideoBase>& video)
                       {
                           return video->GetKind() == KLWidgetVideoBase::Kind::Pending ||
                                  video->GetKind() == KLWidgetVideoBase::Kind::Remote;
                       });
}

void KLWidgetVideoViewController::Cleanup()
{
    for (const auto& local : GetLocalVideos())
    {
        local->StopCapture();
    }
    SetMaximizedViewController(nullptr);
    for (const auto& video : GetVideos())
    {
        RemoveVideosObject(video);
    }
}

void KLWidgetVideoViewController::OrderWindowFront()
{
    if (!IsWidgetMainThread())
    {
        const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
        PostToWidgetMainThread(
            [weakSelf]
            {
                if (const auto self =
                        std::static_pointer_cast<KLWidgetVideoViewController>(weakSelf.lock()))
                {
                    self->OrderWindowFront();
                }
            });
        return;
    }
    if (IsDocked())
    {
        return;
    }
    if (const auto window = GetWidgetWindow())
    {
        window->Show();
    }
}

void KLWidgetVideoViewController::ResetVideoWidgetMediator()
{
    ResetWidgetMediator();
    for (const auto& video : m_videos)
    {
        video->ResetWidgetMediator();
    }
}

void KLWidgetVideoViewController::CaptureChanged(const std::shared_ptr<KLWidgetVideoLocal>& local)
{
    if (local)
    {
        SetSendingTriggered(local->IsCameraSending());
    }
}

void KLWidgetVideoViewController::VideoSourceChanged(const std::string& uniqueId)
{
    for (const auto& local : GetLocalVideos())
    {
        local->SetActiveDeviceWithUniqueID(uniqueId);
    }
    UpdateLayout();
}

// ---- Layout and size.

void KLWidgetVideoViewController::SelectTab(const char* identifier)
{
    m_selectedTabIdentifier = identifier;
}

void KLWidgetVideoViewController::UpdateWidgetSize()
{
    if (IsDocked() != m_docked)
    {
        DockedChanged(IsDocked());
    }
    if (IsExpanded() != m_expanded)
    {
        ExpandedChanged();
    }
    if (IsDocked())
    {
        UpdateLayout();
    }
}

void KLWidgetVideoViewController::DockedChanged(bool docked)
{
    m_docked = docked;
    UpdateLayout();
    for (const auto& video : m_videos)
    {
        video->SetDetailsShown(!docked);
    }
    RefreshContent();
}

void KLWidgetVideoViewController::ExpandedChanged()
{
    m_expanded = IsExpanded();
    for (const auto& local : GetLocalVideos())
    {
        local->SetCameraActive(m_expanded);
    }
    UpdateLayout();
}

void KLWidgetVideoViewController::UpdateLayout()
{
    if (!IsExpanded())
    {
        return;
    }
    if (m_videos.empty())
    {
        SelectTab(kMessageTab);
        LayoutMessageTab();
    }
    else if (IsDocked())
    {
        SelectTab(kDockedVideosTab);
        LayoutDockedVideos();
    }
    else
    {
        SelectTab(kVideosTab);
        LayoutVideoCall();
    }
}

void KLWidgetVideoViewController::LayoutMessageTab()
{
    m_videoMessage = TranslateStringID(m_sendingAllowed ? L"IDS_VIDEO_PLEASE_CONNECT_CAMERA"
                                                        : L"IDS_VIDEO_NOT_ALLOWED_TO_SEND");
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(m_videoMessage.begin(),
                                                                      m_videoMessage.end(), L'\n'));
    const double measured = kMessageLineHeight * static_cast<double>(lines);
    m_messageField->SetFrame({kMessageLabelX, m_messageField->GetFrame().y,
                              GetWidgetContentWidth() + kMessageLabelX, measured});
    ApplyContentHeight(measured + kMessageLabelMargin);
}

void KLWidgetVideoViewController::LayoutVideoCall()
{
    m_videoLayoutView->ResizeSubviews();
}

void KLWidgetVideoViewController::LayoutDockedVideos()
{
    // The tiles fill the section's width inside its margins.
    const double width =
        std::max(0.0, GetWidgetContentWidth() - 2 * klplatform::SectionHeaderView::kBodySideInset);
    const KLVideoSize available{static_cast<float>(width),
                                static_cast<float>(GetWidgetContentHeight())};
    const auto docked = GetDockedVideos();
    KLVideoLayout layout;
    layout.SetForcedNumberOfColumns(m_forcedNumberOfColumns);
    layout.SetAspectRatio(GetAspectRatio());
    layout.SetMinimumVideoWidth(available.width / 2);
    layout.SetAlgorithm(&KLVideoDockedLayout::Algorithm());
    const KLVideoRect screen = ScreenVisibleFrame();
    const KLVideoLayoutInfo info = layout.VideoLayoutInfoWithContainerSize(
        available, static_cast<std::uint32_t>(docked.size()), screen);
    m_dockedCollectionView->SetVideoLayoutInfo(info);
    const std::uint32_t rows =
        std::min(info.numberOfRows,
                 KLVideoDockedLayout::MaximumNumberOfRowsWithVideoSize(info.videoSize, screen));
    // The section holds the tiles' rows and the bar below them.
    ApplyContentHeight(klplatform::SectionHeaderView::kBodyTopInset +
                       static_cast<double>(info.videoSize.height) * rows + kDockedBarHeight +
                       klplatform::SectionHeaderView::kBodyBottomInset);
}

void KLWidgetVideoViewController::ApplyContentHeight(double height)
{
    if (std::fabs(height - GetWidgetContentHeight()) < FLT_EPSILON)
    {
        return;
    }
    SetWidgetContentHeight(height);
    PostWidgetNotification(kSizeChangedNotification);
}

float KLWidgetVideoViewController::GetAspectRatio() const
{
    float ratio = KLWidgetVideoBase::kDefaultAspectRatio;
    bool any = false;
    float smallest = 0;
    for (const auto& video : m_videos)
    {
        const float tileRatio = video->GetAspectRatio();
        smallest = any ? std::min(smallest, tileRatio) : tileRatio;
        any = true;
    }
    return any ? std::max(ratio, smallest) : ratio;
}

CSize KLWidgetVideoViewController::GetMinimumVideoWidgetSize() const
{
    if (IsDocked())
    {
        return GetMinimumWidgetSize();
    }
    const double side = kTilesPerMinimumSide * kGridTileHeight + kMinimumSideExtra;
    return {static_cast<std::int32_t>(side),
            static_cast<std::int32_t>(GetWidgetHeaderHeight() + (IsExpanded() ? side : 0))};
}

// ---- Menu and actions.

std::vector<WidgetMenuEntry> KLWidgetVideoViewController::WidgetMenuItems() const
{
    std::vector<WidgetMenuEntry> items = {
        {kMenuHalfVideo, L"IDS_HALF_VIDEO", true, m_forcedNumberOfColumns == 2},
        {kMenuFullVideo, L"IDS_FULL_VIDEO", true, m_forcedNumberOfColumns == 1},
        {kMenuAutoVideo, L"IDS_AUTO_VIDEO", true, m_forcedNumberOfColumns == 0},
        {kWidgetMenuSeparator, L"", true, false},
    };
    if (m_sending)
    {
        items.push_back({kMenuCameraStop, L"IDS_CAMERA_STOP", true, false});
    }
    items.push_back({kMenuCameraSettings, L"IDS_CAMERA_SETTINGS", true, false});
    return items;
}

void KLWidgetVideoViewController::MenuItemSelection(std::uint32_t identifier)
{
    switch (identifier)
    {
        case kMenuHalfVideo:
            SetForcedNumberOfColumns(2);
            break;
        case kMenuFullVideo:
            SetForcedNumberOfColumns(1);
            break;
        case kMenuAutoVideo:
            SetForcedNumberOfColumns(0);
            break;
        case kMenuCameraStop:
            SetSending(false);
            break;
        case kMenuCameraSettings:
            ShowVideoPreferences();
            break;
        default:
            break;
    }
}

void KLWidgetVideoViewController::CloseVideoWidget()
{
    SetSending(false);
    CloseWidget();
}

void KLWidgetVideoViewController::CloseVideoCall()
{
    CloseVideoWidget();
}

void KLWidgetVideoViewController::ToggleCamera()
{
    if (m_cameraButton->GetUnavailableReason().empty())
    {
        SetSending(!m_sending);
    }
}

void KLWidgetVideoViewController::InviteToVideoCall()
{
    InviteToVideoCall(m_inviteButton);
}

void KLWidgetVideoViewController::InviteToVideoCall(
    const std::shared_ptr<klplatform::HeadlessView>& anchor)
{
    const auto mediator = GetVideoWidgetMediator();
    if (m_invitePopover)
    {
        m_invitePopover->Close();
    }
    using InvitePopover = KLWidgetVideoInvitePopoverViewController;
    const VideoWidgetServices services = GetVideoWidgetServices();
    const char* noChooserReason = !(mediator && mediator->IsVideoChat())
                                      ? InvitePopover::kMeetingContactsReason
                                  : services.canChooseContacts && services.canChooseContacts()
                                      ? ""
                                      : InvitePopover::kNoContactChooserReason;
    m_invitePopover = InvitePopover::Create(mediator && mediator->IsLoggedIn(), noChooserReason);
    m_invitePopover->SetDelegate(mediator);
    m_invitePopover->ShowAsPopoverAtView(anchor ? anchor : m_inviteButton);
}

void KLWidgetVideoViewController::ShareScreen()
{
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->ShareScreen();
    }
}

void KLWidgetVideoViewController::OpenChat()
{
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->OpenChat();
    }
}

void KLWidgetVideoViewController::OpenFileBox()
{
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->OpenFileBox();
    }
}

void KLWidgetVideoViewController::ShowPhoneConferenceInformation()
{
    if (const auto mediator = GetVideoWidgetMediator())
    {
        mediator->ShowPhoneConferenceInformation();
    }
}

void KLWidgetVideoViewController::ShowAudioPreferences()
{
    if (const auto show = GetVideoTileServices().showPreferences)
    {
        show(KLWidgetVideoLocalViewController::kAudioPreferencesTab);
    }
}

void KLWidgetVideoViewController::ShowVideoPreferences()
{
    if (const auto show = GetVideoTileServices().showPreferences)
    {
        show(KLWidgetVideoLocalViewController::kVideoPreferencesTab);
    }
}

void KLWidgetVideoViewController::PreferencesMenuChosen(int index)
{
    // The pop-up is a menu of actions, not a choice that stays.
    m_preferencesMenu->SetSelected(-1);
    if (index == 0)
    {
        ShowAudioPreferences();
    }
    else if (index == 1)
    {
        ShowVideoPreferences();
    }
}

// ---- The printed and drawn content.

void KLWidgetVideoViewController::RefreshContent()
{
    if (!m_contentBuilt)
    {
        return;
    }
    const bool message = m_selectedTabIdentifier == kMessageTab || m_videos.empty();
    m_messageField->SetText(klhelper::WStringToUtf8(m_videoMessage));
    m_messageField->SetHidden(!message);
    const bool docked = !message && IsDocked();
    m_videoLayoutView->SetHidden(message || docked);
    m_dockedCollectionView->SetHidden(!docked);

    // The tiles shown: in a call the invite tile too, while inviting is
    // offered (the docked strip has the bar's Invite only).
    std::vector<std::shared_ptr<klplatform::HeadlessView>> dockedViews;
    std::vector<KLVideoGridTile> gridTiles;
    for (const auto& video : docked || m_inviteHidden ? GetDockedVideos() : GetVideos())
    {
        const auto controller = FindTileViewController(video);
        if (!controller)
        {
            continue;
        }
        const auto view = controller->GetView();
        if (docked)
        {
            dockedViews.push_back(view);
        }
        else if (controller != m_maximizedViewController)
        {
            const std::weak_ptr<KLWidgetVideoBaseViewController> weakController = controller;
            gridTiles.push_back({view, [weakController](KLVideoSize available)
                                 {
                                     const auto tile = weakController.lock();
                                     if (!tile)
                                     {
                                         return available;
                                     }
                                     return tile->ConstrainSizeToAspectRatio(available);
                                 }});
        }
    }
    for (const auto& view : m_maximizedContentView->GetSubviews())
    {
        view->RemoveFromSuperview();
    }
    if (docked)
    {
        m_videoGridView->SetSingleVideoTiles({});
        m_dockedCollectionView->SetItemViews(std::move(dockedViews));
    }
    else
    {
        m_dockedCollectionView->SetItemViews({});
        m_videoGridView->SetSingleVideoTiles(std::move(gridTiles));
        if (m_maximizedViewController &&
            m_maximizedViewController->GetVideoBase()->GetKind() != KLWidgetVideoBase::Kind::Invite)
        {
            m_maximizedContentView->AddArranged(m_maximizedViewController->GetView(),
                                                klplatform::ViewAlignment::Fill);
        }
        m_videoLayoutView->ResizeSubviews();
    }
    RefreshButtons();
}

std::shared_ptr<KLWidgetVideoBase> KLWidgetVideoViewController::TileForSnapshot(
    const std::string& stem) const
{
    const auto shown = GetDockedVideos();
    for (const auto& video : shown)
    {
        if (klhelper::WStringToUtf8(video->GetName()) == stem)
        {
            return video;
        }
    }
    return shown.empty() ? nullptr : shown.front();
}

bool KLWidgetVideoViewController::WriteTileSnapshot(const std::string& path, std::string& why) const
{
    const auto tile = TileForSnapshot(std::filesystem::path(path).stem().string());
    if (!tile)
    {
        why = "the video widget shows no tile";
        return false;
    }
    const auto controller = FindTileViewController(tile);
    const auto picture = controller ? controller->CurrentPicture() : nullptr;
    if (!picture)
    {
        why = "the tile " + klhelper::WStringToUtf8(tile->GetName()) + " shows no picture";
        return false;
    }
    return klshared::WriteBitmapAsPng(*picture, path, &why);
}

}  // namespace klgui
