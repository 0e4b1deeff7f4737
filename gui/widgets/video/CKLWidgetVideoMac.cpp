/*
 * Connects the video widget to its sessions, the camera and the view. Switching own video runs
 * from SetVideoSending through ApplyVideoSending to StartVideoForScb or StopVideoForScb for each
 * session concerned, and camera state callbacks can enter the same path. Received frames and
 * participant changes go the other way, to the mediator, in the caller's thread. Calls to the view
 * controller are mostly posted to the widget's main thread. Whether own video is on is kept in
 * each session's connect parameters and in its kOwnVideoChannel bit, not in a field of the widget.
 */
#include "gui/widgets/video/CKLWidgetVideoMac.h"

#include <utility>

#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/MediaSessionCommands.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "media/audio/CMediaCallbackHandle.h"
#include "media/audio/CMediaManager.h"
#include "media/audio/MediaEvents.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/CCamera.h"
#include "media/video/CVideoFrame.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

// A session without connect parameters counts as not sending.
bool SessionSendsVideo(const CServerClientBaseGUI& session)
{
    const auto param = session.GetConnectParam();
    return param && param->videoSending;
}

// Without connect parameters the request is dropped silently, and SessionSendsVideo goes on
// answering false.
void SetSessionSendsVideo(const CServerClientBaseGUI& session, bool on)
{
    if (const auto param = session.GetConnectParam())
    {
        param->videoSending = on;
    }
}

}  // namespace

// The media callback is not set here but in InitContent, because it needs the widget's self
// reference.
CKLWidgetVideoMac::CKLWidgetVideoMac(std::weak_ptr<IControl> control, bool collapsed)
    : MacWidget(kWidgetTypeVideo, std::move(control), kResizeMode, collapsed),
      m_mediaCallback(std::make_unique<klmultimedia::CMediaCallbackHandle>(GetMediaManager())),
      m_qualityTracker(std::make_unique<klmultimedia::CAudioVideoQoS>())
{
}

CKLWidgetVideoMac::~CKLWidgetVideoMac()
{
    m_mediaCallback->SetCallback(nullptr);
}

// Null when the self reference is not set or has expired; PostToViewController then drops its
// work.
std::shared_ptr<CKLWidgetVideoMac> CKLWidgetVideoMac::SharedSelf() const
{
    // The factory's self reference is this object.
    return std::static_pointer_cast<CKLWidgetVideoMac>(GetSelfWeak().lock());
}

// Null when there is no mediator or it is not a video mediator, which RunWithMediator treats as
// nothing to do.
std::shared_ptr<KLWidgetVideoMediator> CKLWidgetVideoMac::VideoMediator() const
{
    return std::dynamic_pointer_cast<KLWidgetVideoMediator>(GetMediator());
}

void CKLWidgetVideoMac::CreateMediator(bool resizable, bool collapsed)
{
    MacWidget::CreateMediator(resizable, collapsed);
    if (const auto manager = GetParticipantManager())
    {
        // Gives the view its starting permission from this participant's own right. Without a
        // participant manager the view keeps its own default.
        SetSendingAllowed(manager->HasRight4(manager->GetMyParticipantIdentifier()));
    }
    UpdatePresenterOrganizer();
}

void CKLWidgetVideoMac::InitContent()
{
    // OnSessionAdded may also ask for the content, so a repeated call has to be harmless.
    if (IsContentInitialised())
    {
        return;
    }
    // The widget owns the callback handle, so a strong capture here would be a cycle that keeps
    // the widget alive for good.
    const std::weak_ptr<IKLWidget> weakSelf = GetSelfWeak();
    m_mediaCallback->SetCallback(
        [weakSelf](const klmultimedia::CallbackDescriptor& descriptor)
        {
            if (const auto self = std::static_pointer_cast<CKLWidgetVideoMac>(weakSelf.lock()))
            {
                self->OnMediaCallback(descriptor);
            }
        });
    // A living camera announces its flags again. The widget makes no camera
    // here: one it held for its whole life would outlive the own video, and
    // the partners would never hear the video stop. It makes and holds one
    // while it sends own video (SetVideoSending).
    if (klmultimedia::CCamera::GetInstance())
    {
        // The result is dropped on purpose: the call is made for its announcement, and the widget
        // gains no hold on the camera.
        klmultimedia::CCamera::GetOrCreate(klmultimedia::CCamera::ConfiguredQualityMode());
    }
    MacWidget::InitContent();
}

void CKLWidgetVideoMac::Hide(bool remember)
{
    // Own video stays as it was: a hidden widget's camera is not switched
    // on, and hiding alone does not end a running video either.
    MacWidget::Hide(remember);
}

void CKLWidgetVideoMac::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    // Content is built late, with the first session that finds the widget expanded and its view
    // present. It comes before the base call so that the media callback is in place when the
    // session is handled.
    if (!IsContentInitialised() && !IsCollapsed() && HasViewController())
    {
        InitContent();
    }
    IKLWidgetVideo::OnSessionAdded(session);
}

void CKLWidgetVideoMac::OnConnectionClosing(bool closing)
{
    if (!closing)
    {
        return;
    }
    PostToViewController([](KLWidgetVideoViewController& controller) { controller.Cleanup(); });
}

void CKLWidgetVideoMac::OnSessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    if (!live)
    {
        klhelper::Log(L"SCB pointer not available. No notification sent to widget.",
                      klhelper::LogLevelInfo);
        return;
    }
    // Brings an incoming session into own video that is already running for the others. Repeated
    // changes do no harm, since StartVideoForScb returns early once the channel is active.
    if (IsVideoSending() && live->GetEndpointSide() == kSessionKindIncoming)
    {
        StartVideoForScb(live);
    }
}

void CKLWidgetVideoMac::AddParticipant(const klhelper::ParticipantIdentifier& participant)
{
    AddVideoOfParticipant(participant);
}

void CKLWidgetVideoMac::NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                                 const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                                 const std::weak_ptr<CServerClientBaseGUI>& /*session*/,
                                 klhelper::ParticipantIdentifier participant)
{
    // The null check must come first, as the gate's argument already reads the frame. Frames the
    // gate refuses are dropped, not queued.
    if (!frame || !PassKeyFrameGate(participant, frame->IsKeyFrame()))
    {
        return;
    }
    RunWithMediator([&](KLWidgetVideoMediator& mediator)
                    { mediator.NewFrame(frame, codec, participant); });
}

void CKLWidgetVideoMac::StopVideoOfParticipant(const klhelper::ParticipantIdentifier& participant)
{
    RunWithMediator([&](KLWidgetVideoMediator& mediator)
                    { mediator.StopVideoOfParticipant(participant); });
}

// Also false when there is no video mediator, because the query is then skipped.
bool CKLWidgetVideoMac::HasRemoteParticipants()
{
    bool has = false;
    RunWithMediator([&](KLWidgetVideoMediator& mediator)
                    { has = mediator.HasRemoteParticipants(); });
    return has;
}

void CKLWidgetVideoMac::RemovePendingParticipant(std::uint32_t partnerID)
{
    RunWithMediator([&](KLWidgetVideoMediator& mediator)
                    { mediator.RemoveVideoOfPendingParticipant(partnerID); });
}

void CKLWidgetVideoMac::BringToFront()
{
    PostToViewController([](KLWidgetVideoViewController& controller)
                         { controller.OrderWindowFront(); });
}

// Acts only on a withdrawn permission; granting it does not start video by itself.
void CKLWidgetVideoMac::EnforceSendingAllowed(bool allowed)
{
    if (!allowed && IsVideoSending())
    {
        SetVideoSending(false);
    }
}

void CKLWidgetVideoMac::AddVideoOfParticipant(klhelper::ParticipantIdentifier participant)
{
    RunWithMediator([&](KLWidgetVideoMediator& mediator)
                    { mediator.AddVideoOfParticipant(participant); });
}

void CKLWidgetVideoMac::RemoveVideoOfParticipant(klhelper::ParticipantIdentifier participant)
{
    RunWithMediator([&](KLWidgetVideoMediator& mediator)
                    { mediator.RemoveVideoOfParticipant(participant); });
}

void CKLWidgetVideoMac::AddVideoOfPendingParticipant(const std::vector<std::uint32_t>& partnerIDs,
                                                     const std::wstring& name,
                                                     std::int32_t requestID,
                                                     std::optional<std::uint32_t> accountID,
                                                     const std::string& pictureBaseURL)
{
    RunWithMediator(
        [&](KLWidgetVideoMediator& mediator) {
            // The mediator takes the name before the partner IDs, the other way round from this
            // method.
            mediator.AddVideoOfPendingParticipant(name, partnerIDs, requestID, accountID,
                                                  pictureBaseURL);
        });
}

void CKLWidgetVideoMac::UpdatePresenterOrganizer()
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    const klhelper::ParticipantIdentifier myself = GetMyParticipantIdentifier();
    // Both roles are read now and captured as plain values, since the posted work may run after
    // this method has returned.
    const bool presenter = manager->IsParticipantPresenter(myself);
    const bool organizer = manager->IsParticipantOrganizer(myself);
    PostToViewController(
        [presenter, organizer](KLWidgetVideoViewController& controller)
        {
            controller.SetPresenter(presenter);
            controller.SetOrganizer(organizer);
        });
}

bool CKLWidgetVideoMac::IsSending() const
{
    return ReadViewController(&KLWidgetVideoViewController::IsSending);
}

// The change is posted, so IsSending may still give the old value right after this call.
void CKLWidgetVideoMac::SetSending(bool sending)
{
    PostToViewController([sending](KLWidgetVideoViewController& controller)
                         { controller.SetSending(sending); });
}

bool CKLWidgetVideoMac::IsSendingAllowed() const
{
    return ReadViewController(&KLWidgetVideoViewController::IsSendingAllowed);
}

void CKLWidgetVideoMac::SetSendingAllowed(bool allowed)
{
    PostToViewController([allowed](KLWidgetVideoViewController& controller)
                         { controller.SetSendingAllowed(allowed); });
}

bool CKLWidgetVideoMac::IsSendingTriggered() const
{
    return ReadViewController(&KLWidgetVideoViewController::IsSendingTriggered);
}

void CKLWidgetVideoMac::SetSendingTriggered(bool triggered)
{
    const auto controller =
        std::dynamic_pointer_cast<KLWidgetVideoViewController>(GetViewController());
    if (controller)
    {
        // Captures the controller by reference, which relies on RunOnWidgetMainThread finishing
        // the work before it returns. SetSending and SetSendingAllowed post theirs instead.
        RunOnWidgetMainThread([&controller, triggered]
                              { controller->SetSendingTriggered(triggered); });
    }
}

std::vector<WidgetMenuEntry> CKLWidgetVideoMac::GetMenuItems() const
{
    std::vector<WidgetMenuEntry> entries = MacWidget::GetMenuItems();
    const auto controller =
        std::dynamic_pointer_cast<KLWidgetVideoViewController>(GetViewController());
    if (controller)
    {
        RunOnWidgetMainThread(
            [&controller, &entries]
            {
                const std::vector<WidgetMenuEntry> own = controller->WidgetMenuItems();
                // The view's own entries follow those of the base class. The list is filled
                // through a reference, so the call has to be complete before it is returned.
                entries.insert(entries.end(), own.begin(), own.end());
            });
    }
    return entries;
}

void CKLWidgetVideoMac::OnWidgetMenuItem(std::uint32_t identifier)
{
    const auto controller =
        std::dynamic_pointer_cast<KLWidgetVideoViewController>(GetViewController());
    if (controller)
    {
        RunOnWidgetMainThread([&controller, identifier]
                              { controller->MenuItemSelection(identifier); });
    }
}

void CKLWidgetVideoMac::OnMediaCallback(const klmultimedia::CallbackDescriptor& descriptor)
{
    // Other kinds of media events are ignored, and so are camera states that arrive while there is
    // no view to show them.
    if (descriptor.kind != klmultimedia::CallbackDescriptor::KindCameraState ||
        !HasViewController())
    {
        return;
    }
    OnCameraState(descriptor.intValue);
}

// Blocked together with no device ends own video and asks for a camera. Blocked alone only reports
// an error and leaves the sending state as it is. Without the blocked flag the camera counts as
// usable, even if the no-device flag is set.
void CKLWidgetVideoMac::OnCameraState(int flags)
{
    const bool failed = (flags & klmultimedia::CCamera::kFlagBlocked) != 0;
    const bool noDevice = (flags & klmultimedia::CCamera::kFlagNoDevice) != 0;
    if (failed && noDevice)
    {
        // Switches the sessions off and also lets go of the camera, before the user is told.
        SetVideoSending(false);
        klhelper::Log(L"Video Widget: no camera found.", klhelper::LogLevelInfo);
        ReportMessage(TranslateStringID(L"IDS_VIDEO_PLEASE_CONNECT_CAMERA"));
        return;
    }
    if (failed)
    {
        klhelper::Log(L"Video Widget: failed to init.", klhelper::LogLevelInfo);
        ReportMessage(TranslateStringID(L"IDS_VIDEO_INIT_ERROR"));
        return;
    }
    // Must come before the next check: ApplyVideoSending sets the session flags that
    // IsVideoSending reads, so a triggered start can show as sending in the same callback.
    if (IsSendingTriggered())
    {
        ApplyVideoSending(GetSession(), true);
    }
    if (IsVideoSending() && IsSendingAllowed())
    {
        SetSending(true);
    }
}

void CKLWidgetVideoMac::ReportMessage(const std::wstring& text)
{
    PostToViewController([text](KLWidgetVideoViewController& controller)
                         { controller.ReportMessage(text); });
}

// The service may not be set, which gives an empty list. Entries can be null, so the callers test
// each one.
std::vector<std::shared_ptr<CServerClientBaseGUI>> CKLWidgetVideoMac::IncomingSessions() const
{
    const VideoWidgetServices services = GetVideoWidgetServices();
    if (!services.incomingSessions)
    {
        return {};
    }
    return services.incomingSessions();
}

bool CKLWidgetVideoMac::IsVideoSending() const
{
    // On the incoming side the widget stands for all incoming sessions together, and one that
    // sends is enough. Otherwise only the widget's own session counts.
    if (GetSessionKind() == kSessionKindIncoming)
    {
        for (const auto& session : IncomingSessions())
        {
            if (session && SessionSendsVideo(*session))
            {
                return true;
            }
        }
        return false;
    }
    const auto session = GetSession();
    return session && SessionSendsVideo(*session);
}

void CKLWidgetVideoMac::SetVideoSending(bool on)
{
    // Only switching on needs the permission. Switching off has to work without it, because
    // EnforceSendingAllowed calls this just after the permission was withdrawn.
    if (on && !IsSendingAllowed())
    {
        return;
    }
    if (on)
    {
        // The camera is needed before the sessions start, as StartVideoForScb asks it for the
        // encoder parameters.
        SetCamera(
            klmultimedia::CCamera::GetOrCreate(klmultimedia::CCamera::ConfiguredQualityMode()));
    }
    for (const auto& session : GetLiveSessions())
    {
        SetSessionSendsVideo(*session, on);
        if (on)
        {
            // Adds the channel to those allowed and keeps the others. Switching off does not take
            // it out again; only the active channel is cleared, in StopVideoForScb.
            session->SetAllowedAVChannels(session->GetAllowedAVChannels() | kOwnVideoChannel);
        }
    }
    ApplyVideoSending(GetSession(), on);
    if (!on)
    {
        // Released last, after the sessions have been told to stop.
        SetCamera(nullptr);
    }
}

// One incoming session stands for all of them, so the change goes to every incoming session; for
// any other side it goes to the given session alone. A null session changes nothing.
void CKLWidgetVideoMac::ApplyVideoSending(const std::shared_ptr<CServerClientBaseGUI>& session,
                                          bool on)
{
    if (!session)
    {
        return;
    }
    std::vector<std::shared_ptr<CServerClientBaseGUI>> targets;
    if (session->GetEndpointSide() == kSessionKindIncoming)
    {
        targets = IncomingSessions();
    }
    else
    {
        targets.push_back(session);
    }
    for (const auto& target : targets)
    {
        if (!target)
        {
            continue;
        }
        target->SetLocalVideoSending(on);
        // Recorded even when the partner cannot take video. IsVideoSending may therefore be true
        // for a session whose video channel was not opened.
        SetSessionSendsVideo(*target, on);
        if (!on)
        {
            StopVideoForScb(target);
        }
        else if (target->PartnerSupportsVideo())
        {
            StartVideoForScb(target);
        }
    }
}

void CKLWidgetVideoMac::StartVideoForScb(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!session)
    {
        klhelper::Log(L"SCB Pointer null in StartVideoForScb()", klhelper::LogLevelError);
        return;
    }
    if (!session->PartnerSupportsVideo())
    {
        klhelper::Log(L"Video Widget: Partner doesn't support Video", klhelper::LogLevelInfo);
        return;
    }
    // Already started: the encoder parameters are not sent again. StopVideoForScb clears the bit,
    // so a later start passes this check.
    if ((session->GetRawActiveAVChannels() & kOwnVideoChannel) != 0)
    {
        return;
    }
    // Adds one bit and keeps the other channels. If the channel's bit were 2, active channels 5
    // would become 7, and stopping would bring them back to 5.
    session->SetActiveAVChannels(session->GetRawActiveAVChannels() | kOwnVideoChannel);
    session->SetLocalVideoSending(true);
    const auto socket = session->GetPseudoSocket();
    if (const auto camera = GetCamera())
    {
        // The session needs the encoder's parameters before the first frame
        // it can decode.
        camera->SendEncoderParameters(socket);
    }
    if (socket)
    {
        socket->SetSessionValue(kVideoSessionValue, 1);
    }
}

// Tells the partner to stop, then clears the local state. The active bit is not checked first, so
// the command also goes to a session whose video was not started.
void CKLWidgetVideoMac::StopVideoForScb(const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (!session)
    {
        return;
    }
    klhelper::BCommand command(kStopVideoCommandType, kStopVideoCommandClass, nullptr);
    command.AddParamUInt(klhelper::BCommand::kParamRouting, kStopVideoSubCommand);
    const std::uint8_t value = kStopVideoValue;
    command.AddParam(klshared::mediacommand::reset::kParamFlags, &value, 1);
    if (const auto socket = session->GetPseudoSocket())
    {
        // A failed send is only logged. The local state below is cleared anyway, as it is when the
        // session has no socket.
        if (!socket->Send(command, kStopVideoChannelFlags, 1, nullptr, 0))
        {
            klhelper::Log(L"Video Widget: the stop-video command did not leave",
                          klhelper::LogLevelWarning);
        }
    }
    session->SetActiveAVChannels(session->GetRawActiveAVChannels() & ~kOwnVideoChannel);
    session->SetLocalVideoSending(false);
    m_qualityTracker->SetVideoActive(session, false);
}

// Runs the work at once in the caller's thread, which is why callers may capture by reference and
// read results afterwards. Without a video mediator the work is skipped and such results keep
// their starting value.
void CKLWidgetVideoMac::RunWithMediator(
    const std::function<void(KLWidgetVideoMediator&)>& work) const
{
    if (const auto mediator = VideoMediator())
    {
        work(*mediator);
    }
}

void CKLWidgetVideoMac::PostToViewController(
    std::function<void(KLWidgetVideoViewController&)> work) const
{
    const std::shared_ptr<CKLWidgetVideoMac> self = SharedSelf();
    if (!self)
    {
        return;
    }
    // The strong self reference keeps the widget alive until the work has run. Work passed in must
    // capture by value, since the caller may have returned by then.
    PostToWidgetMainThread(
        [self, work = std::move(work)]
        {
            // Looked up when the work runs, not when it is posted, so work for a view that has
            // gone in the meantime is dropped.
            if (const auto controller = std::dynamic_pointer_cast<KLWidgetVideoViewController>(
                    self->GetViewController()))
            {
                work(*controller);
            }
        });
}

// Asks the view directly in the caller's thread, without a switch to the main thread. A missing
// view answers false, so SetVideoSending(true) is refused until there is one.
bool CKLWidgetVideoMac::ReadViewController(bool (KLWidgetVideoViewController::*query)() const) const
{
    const auto controller =
        std::dynamic_pointer_cast<KLWidgetVideoViewController>(GetViewController());
    return controller && ((*controller).*query)();
}

}  // namespace klgui
