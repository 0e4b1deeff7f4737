// The video widget's tiles: the set it shows and what the mediator adds,
// removes and feeds to it.
#include "gui/widgets/video/KLWidgetVideoViewController.h"

#include <algorithm>
#include <utility>

#include "gui/widgets/video/KLWidgetVideoAudioAdapterOSX.h"
#include "gui/widgets/video/KLWidgetVideoMediator.h"
#include "gui/widgets/video/KLWidgetVideoRegistration.h"

#include "gui/widgets/video/tiles/KLWidgetVideoInvite.h"
#include "gui/widgets/video/tiles/KLWidgetVideoLocal.h"
#include "gui/widgets/video/tiles/KLWidgetVideoPending.h"
#include "gui/widgets/video/tiles/KLWidgetVideoRemote.h"
#include "gui/widgets/video/tiles/KLWidgetVideoViewControllerFactory.h"

#include "media/video/CameraFrameProcessor.h"

#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

namespace video_widget_box
{

// A missing settings object or a failed read counts as "no", so creating the local tile goes on
// without the setting.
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

}  // namespace video_widget_box

using namespace video_widget_box;

// ---- The set of tiles.

std::vector<std::shared_ptr<KLWidgetVideoBase>> KLWidgetVideoViewController::GetVideos() const
{
    // The copy is sorted and m_videos keeps the order of adding. The stable sort keeps that order
    // among tiles that compare equal. Callers may change m_videos while they walk through the
    // result.
    auto videos = m_videos;
    std::stable_sort(videos.begin(), videos.end(), KLWidgetVideoSortDescriptor());
    return videos;
}

std::vector<std::shared_ptr<KLWidgetVideoLocal>> KLWidgetVideoViewController::GetLocalVideos() const
{
    // The result follows the order of adding, not the sort order, and owns its tiles for as long
    // as the caller keeps it.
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
    // The sort order is kept here, and MaximizeLastMinimized depends on it: it searches from the
    // end.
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

// Despite the name this does not ask whether the widget is docked. The undocked grid uses it too
// while the invite tile is hidden, and so does the snapshot.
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
    // Null and a tile already in the set are ignored, so adding a tile twice does not give it a
    // second registration or second observers.
    if (!video || std::find(m_videos.begin(), m_videos.end(), video) != m_videos.end())
    {
        return;
    }
    m_videos.push_back(video);
    // Registration comes before the refresh, since it creates the controller without which
    // RefreshContent would skip the tile.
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
    // The parameter is a reference and may refer to the very element of m_videos that is erased
    // next. This copy keeps the tile alive and reachable for the steps after that.
    const auto keep = video;
    // The tile leaves the set before it is unregistered, because unregistering a large tile
    // refreshes the content, and the tile must no longer be listed then.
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
    // The callbacks hold weak pointers. Strong ones would form a cycle, as this controller owns
    // the registration and the tile, and the tile holds the callback. The controller must already
    // be owned by a shared_ptr here; otherwise this pointer is empty and the callbacks do nothing.
    const std::weak_ptr<WidgetBaseViewController> weakSelf = weak_from_this();
    const std::weak_ptr<KLWidgetVideoBase> weakVideo = video;
    if (const auto local = std::dynamic_pointer_cast<KLWidgetVideoLocal>(video))
    {
        registration->captureObserver = NotificationCenter::DefaultCenter().AddObserver(
            kCaptureChangedNotification,
            [weakSelf, weakVideo](const Notification& notification)
            {
                // The observer is registered by the notification's name alone, so with several
                // local tiles each one's observer has to check whether the notice is about its own
                // tile.
                const auto found = notification.userInfo.find(
                    KLWidgetVideoBaseViewController::kNotificationObjectKey);
                if (found == notification.userInfo.end())
                {
                    return;
                }
                // The cast succeeds only for exactly this type. A poster that stored a shared_ptr
                // to the derived local class would give null here, and the notice would be
                // dropped.
                const auto* posted =
                    std::any_cast<std::shared_ptr<KLWidgetVideoBase>>(&found->second);
                const auto tile = weakVideo.lock();
                if (!posted || !tile || *posted != tile)
                {
                    return;
                }
                // The change is handled on the main thread. The weak pointers are locked again
                // inside the task, as the controller or the tile may be gone by the time it runs.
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
                // MiniaturizedStateOfVideoChanged returns at once for a tile that became small, so
                // the refresh for that case has to happen here.
                self->RefreshContent();
            }
            else if (property == KLWidgetVideoProperty::AspectRatio)
            {
                // The docked layout uses a ratio derived from the tiles, so a change in one tile
                // can alter the size of them all.
                self->UpdateLayout();
            }
        });
    registration->viewController =
        KLWidgetVideoViewControllerFactory::NewVideoViewControllerForRepresentedObject(video);
    // The registration must be in the list before the call at the end of this method, which looks
    // up the tile's controller there. Otherwise a tile added large would find null and not be
    // shown large.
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
    // The observers are removed first, so that the remaining steps cannot call back for a tile
    // that is on its way out.
    video->StopObserving((*found)->observer);
    // Zero stands for no capture observer, as with tiles that are not local.
    if ((*found)->captureObserver != 0)
    {
        NotificationCenter::DefaultCenter().RemoveObserver((*found)->captureObserver);
    }
    if (m_maximizedViewController && m_maximizedViewController == (*found)->viewController)
    {
        // A removed tile is not shown large any more.
        SetMaximizedViewController(nullptr);
    }
    // The iterator was found at the top, so nothing called in between may add to or remove from
    // m_registrations.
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
    // Keeps the rule that one tile at most is large. If A is large and B is enlarged, the loop
    // makes A small and B's controller becomes the maximized one. A notice for A that arrives
    // during the loop ends at this test, so the two do not undo each other.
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
    // Setting the same controller again, null included, causes no refresh.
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
    // Searches backwards for a tile that can be large. With A, B and C in sort order and C unable
    // to, B is enlarged. Making it not miniaturized is enough, as its observer then sets the
    // maximized controller. If no tile qualifies, nothing changes.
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
    // This is asked before the tile is added, because a pending tile counts as a remote
    // participant and would count itself. The first participant's tile therefore starts large and
    // later ones start small. Registration reads this state, so it must be set before
    // AddVideosObject.
    pending->SetMiniaturized(HasRemoteParticipants());
    AddVideosObject(pending);
}

void KLWidgetVideoViewController::RemovePendingParticipant(std::uint32_t quorlixId)
{
    bool removedMaximized = false;
    for (const auto& pending : PendingVideosWithQuorlixId(quorlixId))
    {
        // The size is read before the removal. Several tiles can match the id, and a successor is
        // chosen after the loop so that it cannot be one still due to be removed.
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
    // The result is a separate list, so callers can remove its tiles from m_videos while going
    // through it.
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
    // These answers describe the set before the pending tiles go. Read after the removal, they
    // would miss a large pending tile or a participant known only by one.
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
    // The pending tiles are gone by now even if the participant already has a tile; a second tile
    // for the same participant is not made.
    if (RemoteVideoWithParticipantIdentifier(participant))
    {
        return;
    }
    auto remote = KLWidgetVideoRemote::Create(GetVideoWidgetMediator(), participant, nullptr);
    // The new tile starts small only if all three conditions hold. Replacing a large pending tile
    // makes it large, and so does being the first participant or finding no large tile. Joining
    // while another participant's tile is large, with no large pending tile of its own, makes it
    // small.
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
    // This is read before the removal, since a successor is wanted only if the large tile is the
    // one that left.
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
        // The tile stays in the set and is only marked as stopped; the next frame for this
        // participant clears the mark in NewFrame.
        remote->SetVideoStopped(true);
        RefreshContent();
    }
}

void KLWidgetVideoViewController::NewFrame(std::shared_ptr<KLVideoFrame> frame,
                                           klhelper::ParticipantIdentifier participant)
{
    // A frame for a participant without a remote tile is dropped; it does not create one.
    const auto remote = RemoteVideoWithParticipantIdentifier(participant);
    if (!remote)
    {
        return;
    }
    remote->SetCurrentFrame(std::move(frame));
    // The old state is read before it is cleared. The content is thus refreshed once, when a
    // stopped video resumes, and not for each frame.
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
    // Without a local tile just the layout is updated. If the set is empty and the widget
    // expanded, this selects the message about the camera.
    if (!local)
    {
        UpdateLayout();
        return;
    }
    // The tile's state is set before it is added, because registration reads it and may make the
    // tile the large one.
    local->SetMiniaturized(HasRemoteParticipants());
    local->SetCapturingAllowed(m_sendingAllowed);
    local->SetCameraActive(IsExpanded());
    if (mediator)
    {
        local->SetFrameProcessor(mediator->CameraFrameProcessor());
    }
    // Camera and microphone are started here only if capturing is allowed and the mediator reports
    // a video chat.
    if (local->IsCapturingAllowed() && mediator && mediator->IsVideoChat())
    {
        // With the setting off, the camera still starts sending if there is no remote tile yet.
        // Pending tiles do not count here, unlike in HasRemoteParticipants. With the setting off
        // and one remote tile present, the camera is not started here, but the microphone is still
        // switched on.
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
    // A pending participant counts as well, so someone who has been invited but has not joined
    // already affects which new tile starts large.
    return std::any_of(m_videos.begin(), m_videos.end(),
                       [](const std::shared_ptr<KLWidgetVideoBase>& video)
                       {
                           return video->GetKind() == KLWidgetVideoBase::Kind::Pending ||
                                  video->GetKind() == KLWidgetVideoBase::Kind::Remote;
                       });
}

void KLWidgetVideoViewController::Cleanup()
{
    // Captures are stopped while the local tiles are still in the set and can be found.
    for (const auto& local : GetLocalVideos())
    {
        local->StopCapture();
    }
    SetMaximizedViewController(nullptr);
    // GetVideos returns a copy, which the loop needs because each removal erases from m_videos.
    // The large tile was cleared above, so removing its tile does not have to.
    for (const auto& video : GetVideos())
    {
        RemoveVideosObject(video);
    }
}

void KLWidgetVideoViewController::OrderWindowFront()
{
    // Called from another thread, the method posts itself to the main thread and returns at once,
    // so the window may not be in front yet when the caller goes on. The weak pointer lets the
    // controller go away in the meantime.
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
    // A docked widget is not brought to the front.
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
    // Tiles receive the mediator when they are created, so resetting the widget's own is not
    // enough.
    for (const auto& video : m_videos)
    {
        video->ResetWidgetMediator();
    }
}

void KLWidgetVideoViewController::CaptureChanged(const std::shared_ptr<KLWidgetVideoLocal>& local)
{
    if (local)
    {
        // The tile's actual state is passed on, so the widget follows changes that did not start
        // from its own button or menu.
        SetSendingTriggered(local->IsCameraSending());
    }
}

void KLWidgetVideoViewController::VideoSourceChanged(const std::string& uniqueId)
{
    // The same device is set on each local tile, and the layout is updated once after the last of
    // them.
    for (const auto& local : GetLocalVideos())
    {
        local->SetActiveDeviceWithUniqueID(uniqueId);
    }
    UpdateLayout();
}

}  // namespace klgui
