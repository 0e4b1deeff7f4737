#include "gui/widgets/video/KLWidgetVideoMediator.h"

#include <utility>

#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/video/CKLWidgetVideoMac.h"
#include "gui/widgets/video/KLWidgetVideoAudioAdapterOSX.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "gui/widgets/video/frame/KLVideoFrame.h"
#include "gui/widgets/video/tiles/KLWidgetVideoAccountPictureData.h"
#include "media/video/CVideoFrame.h"
#include "media/video/CameraFrameProcessor.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace
{

// The name options of a participant's display name in a tile.
constexpr std::uint32_t kTileNameOptions = 60;
// Decoded pictures are converted at full size, never halved (the second
// argument of a converted frame).
constexpr std::int32_t kUnhalved = 1;

}  // namespace

KLWidgetVideoMediator::KLWidgetVideoMediator(std::weak_ptr<IKLWidgetViewMac> widgetView)
    : MacWidgetMediator(std::move(widgetView), L"IDS_WIDGET_VIDEO_TITLE")
{
}

KLWidgetVideoMediator::~KLWidgetVideoMediator() = default;

std::shared_ptr<CKLWidgetVideoMac> KLWidgetVideoMediator::VideoWidgetPtr() const
{
    return std::dynamic_pointer_cast<CKLWidgetVideoMac>(GetWidgetView());
}

std::shared_ptr<KLWidgetVideoViewController> KLWidgetVideoMediator::VideoViewController() const
{
    return std::dynamic_pointer_cast<KLWidgetVideoViewController>(GetController());
}

std::optional<KLWidgetVideoAccountPictureData>
KLWidgetVideoMediator::AccountPictureDataForParticipantIdentifier(
    const klhelper::ParticipantIdentifier& participant) const
{
    const auto widget = VideoWidgetPtr();
    const auto manager = widget ? widget->GetParticipantManager() : nullptr;
    if (!manager || !manager->HasParticipant(participant))
    {
        return std::nullopt;
    }
    const klhelper::CParticipant record = manager->GetParticipant(participant);
    const std::optional<std::uint32_t> accountID = record.GetAccountID();
    if (!accountID)
    {
        return std::nullopt;
    }
    KLWidgetVideoAccountPictureData picture;
    picture.accountId = *accountID;
    picture.baseURL = record.GetPictureBaseURL();
    return picture;
}

void KLWidgetVideoMediator::NameForParticipantIdentifier(
    const klhelper::ParticipantIdentifier& participant, const NameCallback& callback) const
{
    std::wstring name;
    const auto widget = VideoWidgetPtr();
    const auto manager = widget ? widget->GetParticipantManager() : nullptr;
    if (manager && manager->HasParticipant(participant))
    {
        const klhelper::CParticipant record = manager->GetParticipant(participant);
        if (const std::optional<std::uint32_t> accountID = record.GetAccountID())
        {
            const VideoWidgetServices services = GetVideoWidgetServices();
            if (services.accountName)
            {
                name = services.accountName(*accountID);
            }
        }
        if (name.empty())
        {
            name = record.GetName();
        }
    }
    if (name.empty() && widget)
    {
        if (const auto session = widget->GetSession())
        {
            name = session->GetParticipantName(participant, kTileNameOptions);
        }
    }
    if (callback)
    {
        callback(name);
    }
}

klhelper::ParticipantIdentifier KLWidgetVideoMediator::LocalParticipantIdentifier() const
{
    const auto widget = VideoWidgetPtr();
    return widget ? widget->GetMyParticipantIdentifier() : klhelper::InvalidParticipantIdentifier;
}

std::shared_ptr<KLWidgetVideoAudioAdapterOSX> KLWidgetVideoMediator::NewVideoAudioAdapter() const
{
    const auto widget = VideoWidgetPtr();
    if (!widget)
    {
        return nullptr;
    }
    return KLWidgetVideoAudioAdapterOSX::InitWithAdapter(widget->GetAudioAdapter());
}

std::shared_ptr<klmultimedia::CameraFrameProcessor> KLWidgetVideoMediator::CameraFrameProcessor()
{
    std::lock_guard<std::mutex> lock(m_frameProcessorMutex);
    if (!m_internalCameraFrameProcessor)
    {
        m_internalCameraFrameProcessor = klmultimedia::CameraFrameProcessor::ForProcessCamera();
    }
    return m_internalCameraFrameProcessor;
}

bool KLWidgetVideoMediator::IsVideoChat() const
{
    const auto widget = VideoWidgetPtr();
    const auto manager = widget ? widget->GetParticipantManager() : nullptr;
    return manager && manager->IsAllCapabilitiesMode();
}

bool KLWidgetVideoMediator::HasRemoteParticipants() const
{
    bool has = false;
    RunOnWidgetMainThread(
        [this, &has]
        {
            if (const auto controller = VideoViewController())
            {
                has = controller->HasRemoteParticipants();
            }
        });
    return has;
}

void KLWidgetVideoMediator::NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                                     const std::shared_ptr<klmultimedia::IVideoCodec>& codec,
                                     const klhelper::ParticipantIdentifier& participant) const
{
    // The decoded picture lies over the decoder's planes, valid during this
    // call only: the tile keeps a converted copy of its own, in the 4:2:2
    // layout its video layer shows.
    std::shared_ptr<klmultimedia::CVideoFrame> owned;
    if (frame)
    {
        const auto pool = PicturePoolOf(participant);
        std::lock_guard<std::mutex> lock(pool->mutex);
        owned = pool->frames.Take();
        if (!owned->ConvertFrom(*frame))
        {
            owned.reset();
        }
    }
    if (!owned || owned->GetBuffer() == nullptr)
    {
        if (!m_unconvertibleLogged.exchange(true))
        {
            klhelper::Log(L"Video Widget: a picture of a format the tiles cannot show is dropped",
                          klhelper::LogLevelWarning);
        }
        return;
    }
    const auto picture = std::make_shared<KLVideoFrame>(std::move(owned), codec);
    RunOnWidgetMainThread(
        [this, &picture, &participant]
        {
            if (const auto controller = VideoViewController())
            {
                controller->NewFrame(picture, participant);
            }
        });
}

void KLWidgetVideoMediator::AddVideoOfPendingParticipant(
    const std::wstring& name, const std::vector<std::uint32_t>& partnerIDs, std::int32_t requestID,
    std::optional<std::uint32_t> accountID, const std::string& pictureBaseURL) const
{
    std::optional<KLWidgetVideoAccountPictureData> picture;
    if (accountID)
    {
        picture = KLWidgetVideoAccountPictureData{*accountID, pictureBaseURL};
    }
    RunOnWidgetMainThread(
        [&]
        {
            if (const auto controller = VideoViewController())
            {
                controller->AddPendingParticipant(name, partnerIDs, requestID, picture);
            }
        });
}

void KLWidgetVideoMediator::RemoveVideoOfPendingParticipant(std::uint32_t partnerID) const
{
    RunOnWidgetMainThread(
        [&]
        {
            if (const auto controller = VideoViewController())
            {
                controller->RemovePendingParticipant(partnerID);
            }
        });
}

void KLWidgetVideoMediator::AddVideoOfParticipant(
    const klhelper::ParticipantIdentifier& participant) const
{
    const auto partnerID = static_cast<std::uint32_t>(participant.GetHigh());
    RunOnWidgetMainThread(
        [&]
        {
            if (const auto controller = VideoViewController())
            {
                controller->AddVideoWithParticipantIdentifier(participant, partnerID);
            }
        });
}

KLWidgetVideoMediator::PicturePool::PicturePool() : frames(klmultimedia::KLC_YUY2, kUnhalved) {}

std::shared_ptr<KLWidgetVideoMediator::PicturePool> KLWidgetVideoMediator::PicturePoolOf(
    const klhelper::ParticipantIdentifier& participant) const
{
    std::lock_guard<std::mutex> lock(m_picturePoolsMutex);
    auto& pool = m_picturePools[participant];
    if (!pool)
    {
        pool = std::make_shared<PicturePool>();
    }
    return pool;
}

void KLWidgetVideoMediator::RemoveVideoOfParticipant(
    const klhelper::ParticipantIdentifier& participant) const
{
    {
        std::lock_guard<std::mutex> lock(m_picturePoolsMutex);
        m_picturePools.erase(participant);
    }
    RunOnWidgetMainThread(
        [&]
        {
            if (const auto controller = VideoViewController())
            {
                controller->RemoveVideoWithParticipantIdentifier(participant);
            }
        });
}

void KLWidgetVideoMediator::StopVideoOfParticipant(
    const klhelper::ParticipantIdentifier& participant) const
{
    RunOnWidgetMainThread(
        [&]
        {
            if (const auto controller = VideoViewController())
            {
                controller->StopVideoWithParticipantIdentifier(participant);
            }
        });
}

void KLWidgetVideoMediator::ShowControl() const
{
    if (const auto widget = VideoWidgetPtr())
    {
        widget->ShowControl();
    }
}

void KLWidgetVideoMediator::SendingStateChanged()
{
    const auto widget = VideoWidgetPtr();
    const auto controller = VideoViewController();
    if (!widget || !controller)
    {
        return;
    }
    // Own video follows the box's switch. Toggling instead would turn it
    // off whenever the box catches up with video already running (the
    // camera's state event sets the switch on after the sessions started).
    const bool wanted = controller->IsSending();
    if (wanted != widget->IsVideoSending())
    {
        widget->SetVideoSending(wanted);
    }
}

void KLWidgetVideoMediator::ShareScreen()
{
    if (const auto widget = VideoWidgetPtr())
    {
        widget->ShareScreen();
    }
}

void KLWidgetVideoMediator::OpenChat()
{
    if (const auto widget = VideoWidgetPtr())
    {
        widget->OpenChat();
    }
}

void KLWidgetVideoMediator::OpenFileBox()
{
    if (const auto widget = VideoWidgetPtr())
    {
        widget->OpenFileBox();
    }
}

void KLWidgetVideoMediator::ShowPhoneConferenceInformation()
{
    if (const auto widget = VideoWidgetPtr())
    {
        widget->ShowConferenceInformation();
    }
}

void KLWidgetVideoMediator::CancelInvitationRequest(std::int32_t requestID,
                                                    const std::vector<std::uint32_t>& partnerIDs)
{
    for (const std::uint32_t partnerID : partnerIDs)
    {
        RemoveVideoOfPendingParticipant(partnerID);
    }
    if (const auto widget = VideoWidgetPtr())
    {
        widget->CancelInvitationRequests(partnerIDs, requestID);
    }
}

void KLWidgetVideoMediator::ComposeInvitation(bool copyToClipboard)
{
    const auto widget = VideoWidgetPtr();
    const auto session = widget ? widget->GetSession() : nullptr;
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!param)
    {
        return;
    }
    const VideoWidgetServices services = GetVideoWidgetServices();
    if (!services.composeInvitation)
    {
        klhelper::Log(L"Video Widget: no mail of invitations here", klhelper::LogLevelWarning);
        return;
    }
    if (!services.composeInvitation(param->meetingIdentifier, param->meetingPassword,
                                    TranslateStringID(L"IDS_VIDEOCHAT_INVITE_DEFAULTSUBJECT"),
                                    copyToClipboard))
    {
        klhelper::Log(L"Video Widget: the invitation was not composed", klhelper::LogLevelWarning);
    }
}

void KLWidgetVideoMediator::InviteParticipant(
    const std::shared_ptr<klplatform::HeadlessView>& anchor)
{
    if (const auto controller = VideoViewController())
    {
        controller->InviteToVideoCall(anchor);
    }
}

bool KLWidgetVideoMediator::IsLoggedIn() const
{
    const VideoWidgetServices services = GetVideoWidgetServices();
    return services.isLoggedIn && services.isLoggedIn();
}

void KLWidgetVideoMediator::InviteContact()
{
    const auto widget = VideoWidgetPtr();
    const auto session = widget ? widget->GetSession() : nullptr;
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!param)
    {
        return;
    }
    const std::weak_ptr<IKLWidget> weakWidget = widget->GetSelfWeak();
    const InviteCallback callback =
        [weakWidget](bool accepted, std::int32_t requestID, const VideoInviteeContact& contact)
    {
        const auto living = std::dynamic_pointer_cast<IKLWidgetVideo>(weakWidget.lock());
        if (accepted && living)
        {
            living->InviteContact(contact, requestID);
        }
    };
    const std::wstring meetingID = param->meetingIdentifier.ToString();
    const std::wstring password = param->meetingPassword;
    if (IsVideoChat())
    {
        NotificationCenter::DefaultCenter().Post(kVideoChatInviteNotification,
                                                 {{kVideoChatInviteMeetingIdKey, meetingID},
                                                  {kVideoChatInviteMeetingPasswordKey, password},
                                                  {kVideoChatInviteCallbackKey, callback}});
        return;
    }
    NotificationCenter::DefaultCenter().Post(
        "KLWidgetSessionListInviteNotification",
        {{"KLWidgetSessionListInviteNotificationMeetingIdKey", meetingID},
         {"KLWidgetSessionListInviteNotificationMeetingPasswordKey", password}});
}

}  // namespace klgui
