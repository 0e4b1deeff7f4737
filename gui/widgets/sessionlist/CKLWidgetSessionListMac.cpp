#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"

#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/bytes/PropertyValue.h"
#include "core/identity/SessionIdentifier.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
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
namespace session_list_mac
{

// The values of the audio conference that decide the invitation's
// conference-call text: the main mode that offers a conference call, and
// the selection of the user's own text.
constexpr int kConferenceMainModeOn = 1;
constexpr int kConferenceSelectionCustom = 2;

// Hears the meeting settings' changes for the widget while its mediator
// exists; holds the widget weakly.
class MeetingSettingReceiver : public klshared::IEventHandler
{
public:
    using Reaction = std::function<void(klshared::eEventType,
                                        const std::shared_ptr<klshared::CEventProperties>&)>;
    explicit MeetingSettingReceiver(Reaction reaction) : m_reaction(std::move(reaction)) {}
    ~MeetingSettingReceiver() override
    {
        GetHub()->TryUnregisterEvent(klshared::EVENT_MEETING_SETTINGS_CHANGE, this);
    }
    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override
    {
        m_reaction(type, properties);
    }

private:
    const Reaction m_reaction;
};

void ResetPendingParticipantSetting(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    try
    {
        settings->SetProperty(
            key, klhelper::PropertyValue(klhelper::InvalidParticipantIdentifier.ToInt64()), false,
            klhelper::ChangedByLogic);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"CKLWidgetSessionListMac: %1% not reset: %2%") % key %
                          error.what(),
                      klhelper::LogLevelWarning);
    }
}

int ReadSessionListIntSetting(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings ? settings->GetInt(key) : 0;
}

}  // namespace session_list_mac

using namespace session_list_mac;

CKLWidgetSessionListMac::CKLWidgetSessionListMac(
    std::weak_ptr<IControl> control, bool collapsed,
    const std::shared_ptr<CServerClientBaseGUI>& session)
    : MacWidget(kWidgetTypeSessionList, std::move(control), kResizeMode, collapsed),
      m_timerSource(GuiTimerSource::MainLoop())
{
    StoreSessionKind(session ? session->GetEndpointSide() : kSessionKindIncoming);
    RecordSession(session);
}

CKLWidgetSessionListMac::~CKLWidgetSessionListMac()
{
    m_settingReceiver.reset();
    const std::lock_guard<std::mutex> lock(m_timersMutex);
    m_nominationTimer.reset();
    m_directionChangeTimer.reset();
}

std::shared_ptr<CKLWidgetSessionListMac> CKLWidgetSessionListMac::SharedSelf() const
{
    // The factory's self reference is this object.
    return std::static_pointer_cast<CKLWidgetSessionListMac>(GetSelfWeak().lock());
}

std::shared_ptr<KLWidgetSessionListMediator> CKLWidgetSessionListMac::ListMediator() const
{
    return std::static_pointer_cast<KLWidgetSessionListMediator>(GetMediator());
}

void CKLWidgetSessionListMac::PostToMediator(
    std::function<void(KLWidgetSessionListMediator&)> work) const
{
    const auto self = SharedSelf();
    if (!self)
    {
        return;
    }
    auto run = [self, work = std::move(work)]
    {
        if (const auto mediator = self->ListMediator())
        {
            work(*mediator);
        }
    };
    if (const auto main = GetMainThreadCall())
    {
        main->Post(run);
    }
    else
    {
        run();
    }
}

void CKLWidgetSessionListMac::SetTimerSource(std::shared_ptr<GuiTimerSource> source)
{
    const std::lock_guard<std::mutex> lock(m_timersMutex);
    m_timerSource = std::move(source);
}

void CKLWidgetSessionListMac::CreateMediator(bool resizable, bool collapsed)
{
    MacWidget::CreateMediator(resizable, collapsed);
    const std::weak_ptr<IKLWidget> weakSelf = GetSelfWeak();
    auto receiver = std::make_shared<MeetingSettingReceiver>(
        [weakSelf](klshared::eEventType type,
                   const std::shared_ptr<klshared::CEventProperties>& properties)
        {
            if (const auto self =
                    std::static_pointer_cast<CKLWidgetSessionListMac>(weakSelf.lock()))
            {
                self->OnMeetingSettingChanged(type, properties);
            }
        });
    klshared::CEventHub::GetInstance()->RegisterEvent(klshared::EVENT_MEETING_SETTINGS_CHANGE,
                                                      receiver);
    m_settingReceiver = std::move(receiver);
    UpdateMeetingLocked();
}

void CKLWidgetSessionListMac::OnMeetingSettingChanged(
    klshared::eEventType type, const std::shared_ptr<klshared::CEventProperties>& properties)
{
    if (type != klshared::EVENT_MEETING_SETTINGS_CHANGE || !properties ||
        static_cast<std::uint32_t>(properties->GetInt(klshared::PROPERTY_SETTING_TYPE)) !=
            kSettingMeetingLocked)
    {
        return;
    }
    const auto self = SharedSelf();
    if (!self)
    {
        return;
    }
    // Always queued: the change arrives on the thread that applies it.
    if (const auto main = GetMainThreadCall())
    {
        main->PostAsync([self] { self->UpdateMeetingLocked(); });
    }
    else
    {
        self->UpdateMeetingLocked();
    }
}

void CKLWidgetSessionListMac::Refresh(int value)
{
    const auto self = SharedSelf();
    if (!self || (value != kRefreshAll && value % 2 == 0))
    {
        return;
    }
    PostToMediator(
        [self, value](KLWidgetSessionListMediator& mediator)
        {
            self->UpdateMeetingInfo();
            if (value == kRefreshAll)
            {
                mediator.ReloadEntries();
            }
        });
}

void CKLWidgetSessionListMac::UpdateMeetingInfo()
{
    const auto mediator = ListMediator();
    if (!mediator)
    {
        return;
    }
    if (const auto myself = GetMyselfEntry().lock())
    {
        mediator->SetMeetingIdShown(myself->CanSeeMeetingId());
        mediator->SetMeetingPasswordShown(!GetMeetingPassword().empty());
        mediator->SetInviteButtonShown(myself->CanInvite());
        mediator->SetMeetingLockButtonShown(myself->CanSeeMeetingId());
    }
    mediator->TitleDidChange();
    mediator->LoadProfileImages();
}

std::vector<WidgetMenuEntry> CKLWidgetSessionListMac::GetMenuItems() const
{
    return GetPopupMenuItems();
}

void CKLWidgetSessionListMac::OnWidgetMenuItem(std::uint32_t identifier)
{
    OnWidgetPopupCommand(identifier);
}

void CKLWidgetSessionListMac::StartResetTimer(std::unique_ptr<GuiTimer>& timer, const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    const auto timeout =
        std::chrono::seconds(settings ? settings->GetUInt(L"MsgBoxDefaultTimeout") : 0);
    const std::lock_guard<std::mutex> lock(m_timersMutex);
    if (!m_timerSource)
    {
        return;
    }
    // Re-arming moves the firing time: the earlier timer goes.
    timer = m_timerSource->Start(
        std::chrono::duration_cast<std::chrono::milliseconds>(timeout + kTimerGrace),
        [key] { ResetPendingParticipantSetting(key); });
}

void CKLWidgetSessionListMac::StartNominationTimer()
{
    StartResetTimer(m_nominationTimer, klshared::UserSettingsKeys::ParticipantNominatedAsPresenter);
}

void CKLWidgetSessionListMac::StartDirectionChangeTimer()
{
    StartResetTimer(m_directionChangeTimer,
                    klshared::UserSettingsKeys::ParticipantStartedDirectionChange);
}

void CKLWidgetSessionListMac::StopNominationTimer()
{
    std::unique_ptr<GuiTimer> stopped;
    {
        const std::lock_guard<std::mutex> lock(m_timersMutex);
        stopped = std::move(m_nominationTimer);
    }
}

void CKLWidgetSessionListMac::AddEntryView(
    const std::shared_ptr<ISessionListParticipantEntry>& entry)
{
    PostToMediator([entry](KLWidgetSessionListMediator& mediator) { mediator.AddEntryPtr(entry); });
}

void CKLWidgetSessionListMac::RemoveEntryView(const klhelper::ParticipantIdentifier& participant)
{
    PostToMediator([participant](KLWidgetSessionListMediator& mediator)
                   { mediator.RemoveEntryWithParticipantIdentifier(participant); });
}

std::wstring CKLWidgetSessionListMac::GetMeetingPassword() const
{
    const auto myself = GetMyselfEntry().lock();
    const auto session = GetSession();
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!myself || !myself->CanSeeMeetingPassword() || !param ||
        param->GetConnectionMode() != klshared::kMeetingConnection)
    {
        return {};
    }
    return param->meetingPassword;
}

void CKLWidgetSessionListMac::UpdateMeetingLocked()
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        return;
    }
    const bool locked = manager->GetMeetingSetting(kSettingMeetingLocked);
    {
        const std::lock_guard<std::mutex> lock(m_timersMutex);
        m_meetingLocked = locked;
    }
    PostToMediator([locked](KLWidgetSessionListMediator& mediator)
                   { mediator.SetMeetingIsLocked(locked); });
}

bool CKLWidgetSessionListMac::IsMeetingLocked() const
{
    const std::lock_guard<std::mutex> lock(m_timersMutex);
    return m_meetingLocked;
}

void CKLWidgetSessionListMac::SetMyselfEntry(
    const std::weak_ptr<ISessionListParticipantEntry>& entry)
{
    CKLWidgetSessionList::SetMyselfEntry(entry);
}

void CKLWidgetSessionListMac::OnPendingParticipantAdded(
    const klhelper::ParticipantIdentifier& participant, const PendingParticipant& record)
{
    CKLWidgetSessionList::OnPendingParticipantAdded(participant, record);
    PostToMediator([participant, record](KLWidgetSessionListMediator& mediator)
                   { mediator.AddPendingParticipant(record, participant); });
}

void CKLWidgetSessionListMac::OnPendingParticipantRemoved(
    const klhelper::ParticipantIdentifier& participant)
{
    CKLWidgetSessionList::OnPendingParticipantRemoved(participant);
    PostToMediator([participant](KLWidgetSessionListMediator& mediator)
                   { mediator.RemovePendingParticipantIdentifier(participant); });
}

void CKLWidgetSessionListMac::InviteParticipants()
{
    const auto session = GetSession();
    const auto param = session ? session->GetConnectParam() : nullptr;
    if (!param)
    {
        return;
    }
    klhelper::MeetingIdentifier meeting = param->meetingIdentifier;
    if (meeting.GetNumber() == 0)
    {
        meeting = klhelper::MeetingIdentifier(klhelper::MeetingIdentifier::kNewMeetingText);
    }
    const auto compose = GetSessionListServices().composeMeetingInvitation;
    if (!compose || !compose(meeting, GetMeetingPassword(), GetConferenceCallText()))
    {
        klhelper::Log(L"CKLWidgetSessionListMac::InviteParticipants: no invitation was opened",
                      klhelper::LogLevelWarning);
    }
}

std::wstring CKLWidgetSessionListMac::GetConferenceCallText() const
{
    if (ReadSessionListIntSetting(L"AudioConference_MainMode") != kConferenceMainModeOn)
    {
        return {};
    }
    if (ReadSessionListIntSetting(L"ConferenceSelection") == kConferenceSelectionCustom)
    {
        const auto settings = klshared::GetUserSettings();
        return settings ? settings->GetString(L"CustomConferenceText") : std::wstring();
    }
    // The audio conference shows the session's conference text.
    const auto session = GetSession();
    return session ? session->GetConferenceText() : std::wstring();
}

}  // namespace klgui
