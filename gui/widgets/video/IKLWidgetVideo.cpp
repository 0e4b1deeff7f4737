#include "gui/widgets/video/IKLWidgetVideo.h"

#include <utility>

#include "core/logging/Logging.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/entries/CSessionListMeetingParticipantEntry.h"
#include "gui/widgets/video/KLWidgetVideoAudioAdapter.h"
#include "gui/widgets/video/SessionVideoStreams.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "media/audio/CMediaManager.h"
#include "media/video/CCamera.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{
namespace
{

// The registration order of the hub events.
constexpr klshared::eEventType kVideoWidgetEvents[] = {
    klshared::EVENT_MEETING_PROPERTY_CHANGE, klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT,
    klshared::EVENT_MEETING_NEW_PARTICIPANT, klshared::EVENT_MEETING_REMOVED_PARTICIPANT,
    klshared::EVENT_ACCOUNT_PICTURE_CHANGED,
};

klhelper::ParticipantIdentifier EventParticipant(const klshared::CEventProperties& properties)
{
    return klhelper::ParticipantIdentifier(properties.GetInt64(klshared::PROPERTY_PARTICIPANT_ID));
}

// The participant sits on this computer: its partner ID is this client's.
bool IsOwnParticipant(const klhelper::ParticipantIdentifier& participant)
{
    const std::shared_ptr<klshared::UserSettings> settings = klshared::GetUserSettings();
    return settings && static_cast<std::uint32_t>(participant.GetHigh()) ==
                           static_cast<std::uint32_t>(settings->GetInt(L"ClientIdOfSession"));
}

std::vector<klhelper::ParticipantIdentifier> RemoteParticipants(
    const klshared::CParticipantManager& manager)
{
    std::vector<klhelper::ParticipantIdentifier> remote;
    const klhelper::ParticipantIdentifier myself = manager.GetMyParticipantIdentifier();
    for (const klhelper::ParticipantIdentifier& participant : manager.GetParticipantIdentifiers())
    {
        if (participant != myself)
        {
            remote.push_back(participant);
        }
    }
    return remote;
}

}  // namespace

IKLWidgetVideo::IKLWidgetVideo()
    : IKLWidget(kSessionKindUnset), m_mediaManager(klmultimedia::CMediaManager::GetInstance())
{
}

IKLWidgetVideo::~IKLWidgetVideo()
{
    UnregisterEventTypes();
}

std::shared_ptr<IKLWidgetVideo> IKLWidgetVideo::SharedVideoWidget() const
{
    return std::dynamic_pointer_cast<IKLWidgetVideo>(GetSelfWeak().lock());
}

void IKLWidgetVideo::Initialize()
{
    const std::weak_ptr<IKLWidget> weakSelf = GetSelfWeak();
    auto adapter = KLWidgetVideoAudioAdapter::Create(
        [weakSelf]() -> std::weak_ptr<KLWidgetAudioConferenceModel>
        {
            const auto self = weakSelf.lock();
            const auto session = self ? self->GetSession() : nullptr;
            if (!session)
            {
                return {};
            }
            const auto conference = std::dynamic_pointer_cast<KLWidgetAudioConference>(
                CWidgetManager::GetInstance()->GetWidget(kWidgetTypeAudioConference, session));
            if (!conference)
            {
                return {};
            }
            return conference->GetModel();
        });
    {
        std::lock_guard<std::mutex> lock(m_partsMutex);
        m_audioAdapter = std::move(adapter);
    }
    RegisterEvents();
    const std::shared_ptr<IKLWidgetVideo> self = SharedVideoWidget();
    if (!self)
    {
        return;
    }
    for (const auto& session : GetLiveSessions())
    {
        if (const auto manager = session->GetParticipantManager())
        {
            for (const klhelper::ParticipantIdentifier& participant : RemoteParticipants(*manager))
            {
                PostToWidgetMainThread([self, participant]
                                       { self->AddVideoOfParticipant(participant); });
            }
        }
    }
}

void IKLWidgetVideo::RegisterEvents()
{
    if (const std::shared_ptr<IKLWidgetVideo> self = SharedVideoWidget())
    {
        for (const klshared::eEventType type : kVideoWidgetEvents)
        {
            GetHub()->RegisterEvent(type, self);
        }
    }
}

void IKLWidgetVideo::UnregisterEventTypes()
{
    for (const klshared::eEventType type : kVideoWidgetEvents)
    {
        GetHub()->TryUnregisterEvent(type, this);
    }
}

void IKLWidgetVideo::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    const auto live = session.lock();
    const auto manager = live ? live->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    m_videoStreams[session] = std::make_unique<SessionVideoStreams>(live);
    for (const klhelper::ParticipantIdentifier& participant : RemoteParticipants(*manager))
    {
        AddVideoOfParticipant(participant);
    }
}

void IKLWidgetVideo::OnSessionRemoved(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    m_videoStreams.erase(session);
    const auto live = session.lock();
    const auto manager = live ? live->GetParticipantManager() : nullptr;
    if (!manager)
    {
        return;
    }
    // The local participant too: it has no tile, so that changes nothing.
    for (const klhelper::ParticipantIdentifier& participant : manager->GetParticipantIdentifiers())
    {
        RemoveVideoOfParticipant(participant);
    }
}

void IKLWidgetVideo::HandleEvent(klshared::eEventType type,
                                 std::shared_ptr<klshared::CEventProperties> properties)
{
    const std::shared_ptr<IKLWidgetVideo> self = SharedVideoWidget();
    if (!self)
    {
        return;
    }
    if (type == klshared::EVENT_ACCOUNT_PICTURE_CHANGED)
    {
        PostToWidgetMainThread([self] { self->OnParticipantDataChanged(); });
        return;
    }
    if (!properties || !HasKLSessionID(properties->GetInt(klshared::PROPERTY_SESSION_ID)))
    {
        return;
    }
    const klhelper::ParticipantIdentifier participant = EventParticipant(*properties);
    switch (type)
    {
        case klshared::EVENT_MEETING_NEW_PARTICIPANT:
            PostToWidgetMainThread([self, participant]
                                   { self->AddVideoOfParticipant(participant); });
            return;
        case klshared::EVENT_MEETING_REMOVED_PARTICIPANT:
            PostToWidgetMainThread([self, participant]
                                   { self->RemoveVideoOfParticipant(participant); });
            return;
        case klshared::EVENT_MEETING_MODIFY_STREAM_RIGHT:
        {
            const auto manager = GetParticipantManager();
            if (!manager || participant != manager->GetMyParticipantIdentifier() ||
                properties->GetInt(klshared::PROPERTY_STREAM_TYPE) != kVideoSendRight)
            {
                return;
            }
            // Both run on the main thread, where the view controller keeps
            // the flag: the enforcement takes the value this event carried
            // rather than reading a flag still queued.
            const bool allowed = manager->HasRight4(participant);
            PostToWidgetMainThread(
                [self, allowed]
                {
                    self->SetSendingAllowed(allowed);
                    self->EnforceSendingAllowed(allowed);
                });
            return;
        }
        case klshared::EVENT_MEETING_PROPERTY_CHANGE:
        {
            const bool own = IsOwnParticipant(participant);
            PostToWidgetMainThread(
                [self, own]
                {
                    self->OnParticipantPropertiesChanged();
                    self->OnParticipantDataChanged();
                    if (own)
                    {
                        self->UpdatePresenterOrganizer();
                    }
                });
            return;
        }
        default:
            return;
    }
}

bool IKLWidgetVideo::PassKeyFrameGate(const klhelper::ParticipantIdentifier& participant,
                                      bool keyFrame)
{
    std::lock_guard<std::mutex> lock(m_gateMutex);
    if (m_openGates.count(participant) != 0)
    {
        return true;
    }
    if (!keyFrame)
    {
        return false;
    }
    m_openGates.insert(participant);
    return true;
}

std::shared_ptr<KLWidgetVideoAudioAdapter> IKLWidgetVideo::GetAudioAdapter() const
{
    std::lock_guard<std::mutex> lock(m_partsMutex);
    return m_audioAdapter;
}

std::shared_ptr<klmultimedia::CCamera> IKLWidgetVideo::GetCamera() const
{
    {
        std::lock_guard<std::mutex> lock(m_partsMutex);
        if (m_camera)
        {
            return m_camera;
        }
    }
    return klmultimedia::CCamera::GetInstance();
}

void IKLWidgetVideo::SetCamera(std::shared_ptr<klmultimedia::CCamera> camera)
{
    std::lock_guard<std::mutex> lock(m_partsMutex);
    m_camera = std::move(camera);
}

void IKLWidgetVideo::OpenSessionWidget(WidgetType type)
{
    const auto session = GetSession();
    if (!session)
    {
        return;
    }
    CWidgetManager::GetInstance()->OpenWidget(session, type, true, false);
}

void IKLWidgetVideo::OpenFileBox()
{
    OpenSessionWidget(kWidgetTypeFileShare);
}

void IKLWidgetVideo::OpenChat()
{
    OpenSessionWidget(kWidgetTypeChat);
}

void IKLWidgetVideo::ShowConferenceInformation()
{
    OpenSessionWidget(kWidgetTypeAudioConference);
}

void IKLWidgetVideo::ShareScreen()
{
    const auto session = GetSession();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    if (!manager || !manager->AmIOrganizer() || manager->AmIPresenter())
    {
        return;
    }
    CSessionListMyselfParticipantEntry(session, manager->GetMyParticipantIdentifier())
        .ChangePresenter();
}

bool IKLWidgetVideo::IsVideoChatRunning() const
{
    const auto session = GetSession();
    const auto manager = session ? session->GetParticipantManager() : nullptr;
    return manager && manager->IsAllCapabilitiesMode();
}

void IKLWidgetVideo::InviteContact(const VideoInviteeContact& contact, std::int32_t requestID)
{
    std::vector<std::uint32_t> partnerIDs;
    std::optional<std::uint32_t> accountID;
    std::string pictureBaseURL;
    switch (contact.kind)
    {
        case VideoInviteeContact::kKindContact:
            for (const VideoInviteeContact::Computer& computer : contact.computers)
            {
                if (!computer.ownMachine)
                {
                    partnerIDs.push_back(computer.clientID);
                }
            }
            accountID = contact.accountID;
            pictureBaseURL = contact.pictureBaseURL;
            break;
        case VideoInviteeContact::kKindComputer:
            if (!contact.computers.empty())
            {
                partnerIDs.push_back(contact.computers.front().clientID);
            }
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"Video Widget: cannot invite an entry of kind %1%") %
                              contact.kind,
                          klhelper::LogLevelWarning);
            return;
    }
    AddVideoOfPendingParticipant(partnerIDs, contact.displayName, requestID, accountID,
                                 pictureBaseURL);
}

void IKLWidgetVideo::InviteByPartnerId(std::uint32_t partnerID, bool flag)
{
    const auto session = GetSession();
    const auto connectParam = session ? session->GetConnectParam() : nullptr;
    if (!connectParam)
    {
        return;
    }
    const VideoWidgetServices services = GetVideoWidgetServices();
    std::optional<VideoInviteeComputer> computer;
    if (services.findComputer)
    {
        computer = services.findComputer(partnerID);
    }
    VideoMeetingInvitation invitation;
    invitation.partnerID = partnerID;
    invitation.meetingNumber = connectParam->meetingIdentifier.GetNumber();
    invitation.meetingID = connectParam->meetingIdentifier.ToString();
    invitation.meetingPassword = connectParam->meetingPassword;
    invitation.flag = flag;
    invitation.videoChat = IsVideoChatRunning();
    std::wstring displayName;
    std::string pictureBaseURL;
    if (computer)
    {
        invitation.partnerName = computer->name;
        invitation.accountID = computer->accountID;
        displayName = computer->displayName;
        pictureBaseURL = computer->pictureBaseURL;
    }
    if (displayName.empty())
    {
        displayName = std::to_wstring(partnerID);
    }
    if (!services.invitePartner)
    {
        klhelper::Log(L"Video Widget: no invitation service, the partner is not invited",
                      klhelper::LogLevelWarning);
        return;
    }
    const std::optional<std::int32_t> requestID = services.invitePartner(invitation);
    if (!requestID)
    {
        return;
    }
    AddVideoOfPendingParticipant({partnerID}, displayName, *requestID, invitation.accountID,
                                 pictureBaseURL);
}

void IKLWidgetVideo::CancelInvitationRequests(const std::vector<std::uint32_t>& partnerIDs,
                                              std::int32_t requestID)
{
    if (!GetSession())
    {
        return;
    }
    const VideoWidgetServices services = GetVideoWidgetServices();
    if (!services.cancelInvitation)
    {
        klhelper::Log(L"Video Widget: no invitation service, the invitation is not withdrawn",
                      klhelper::LogLevelWarning);
        return;
    }
    for (const std::uint32_t partnerID : partnerIDs)
    {
        services.cancelInvitation(requestID, partnerID);
    }
}

}  // namespace klgui
