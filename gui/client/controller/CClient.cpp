#include "gui/client/controller/CClient.h"
#include "gui/client/controller/ClientWindowValues.h"

#include "app/observers/CActivityObserver.h"

#include "core/logging/Logging.h"
#include "core/system/SystemInformation.h"

#include "gui/client/controller/ClientRemoteState.h"

#include "gui/client/panel/ClientControlOSX.h"
#include "gui/client/window/RcIdleTimeTracker.h"
#include "gui/client/window/tabs/ClientTabBase.h"

#include "gui/mainwindow/session/CFileTransferWindowClient.h"

#include "gui/widgets/manager/CWidgetManager.h"

#include "session/channel/CPseudoSocket.h"

#include "session/participants/CParticipantManager.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klgui
{

const wchar_t* const CClient::kActivityInitSession = L"Initializing Session";
const wchar_t* const CClient::kActivityDisplayParameters = L"Remote Display Parameters";
const wchar_t* const CClient::kActivityFirstScreenUpdate = L"First Screen Update";
const wchar_t* const CClient::kActivitySynchronizingParticipants = L"Synchronizing Participants";

namespace
{
using klhelper::BCommand;

// The mode whose sessions end after a time without local input.
constexpr std::uint32_t kIdleTrackedMode = 1;
constexpr std::uint32_t kMeetingMode = 9;
constexpr std::uint32_t kSessionChannelFlags = 136;
constexpr std::uint8_t kSessionClass = 4;
constexpr std::uint8_t kEndOfStreamType = 0;
constexpr std::uint8_t kClientStartedType = 65;
// Something for the client thread to look at: a queued command, a closed
// socket, a moved mouse or the flag to leave.
constexpr std::int32_t kWakeUp = 4;
constexpr std::uint32_t kThreadLeftOnDirectionChange = 49;
// The start command goes to the partner unaddressed.
constexpr std::uint32_t kUnaddressed = 2;
constexpr std::chrono::microseconds kSyncWait{100000};
constexpr std::uint32_t kPanelStatesRemoteControlMode = 1;
constexpr std::uint8_t kRefreshScreenType = 18;
constexpr std::uint32_t kVpnStreamType = 7;
constexpr int kWidgetPending = 2;
constexpr int kWidgetSupported = 1;

boost::posix_time::time_duration Microseconds(std::int64_t value)
{
    return boost::posix_time::microseconds(value);
}

bool SettingOn(const wchar_t* key)
{
    const auto settings = klshared::GetUserSettings();
    return settings && settings->GetBool(key);
}

// The commands that are the local user's input to the partner: mouse, key
// and a further input command.
bool IsUserInput(std::uint8_t type)
{
    return type == 4 || type == 8 || type == 71;
}

}  // namespace

std::shared_ptr<CClient> CClient::Create(std::shared_ptr<klshared::CConnectParam> connectParam)
{
    std::shared_ptr<CClient> client(new CClient(std::move(connectParam)));
    client->SetSelfReference(client);
    return client;
}

CClient::CClient(std::shared_ptr<klshared::CConnectParam> connectParam)
    : CServerClientBaseGUI(connectParam),
      m_windowValues(std::make_shared<ClientWindowValues>()),
      m_screens(MakeScreenRouting()),
      m_remoteState(std::make_shared<ClientRemoteState>())
{
    if (connectParam)
    {
        m_effectiveAccess = connectParam->accessControl;
        m_ownAccess = connectParam->accessControl;
    }
    const std::weak_ptr<klshared::CParticipantManager> manager = GetParticipantManager();
    SetPartnerInformation(std::make_shared<klshared::InfoCommandHandlerBase>(
        connectParam,
        [manager]
        {
            const auto alive = manager.lock();
            return alive && alive->IsAllCapabilitiesMode();
        }));
    m_windowValues->blackScreenOnDisableInput.Set(
        SettingOn(klshared::UserSettingsKeys::Remote_BlackScreen));
}

CClient::~CClient()
{
    ReportEnd();
    std::shared_ptr<klhelper::CThread> thread;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        thread = std::move(m_thread);
    }
    // A thread object still held here belongs to a thread that ended (the
    // client thread holds the controller while it runs); releasing it on the
    // client thread itself hands it to the process-wide joiner.
    thread.reset();
}

void CClient::RefreshSessionListWidget()
{
    CWidgetManager::GetInstance()->NotifyWidgetViewsOfType(kWidgetTypeSessionList, -1);
}

klclientbase::RCAccessControl CClient::GetAccessControl() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_effectiveAccess;
}

void CClient::SetActivityObserverFactory(ActivityObserverFactory factory)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_observerFactory = std::move(factory);
}

void CClient::SetRemovedCallback(RemovedCallback callback)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_removed = std::move(callback);
}

std::shared_ptr<CActivityObserver> CClient::GetActivityObserver() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_activityObserver;
}

void CClient::Init()
{
    const auto connectParam = GetConnectParam();
    const std::uint32_t mode = connectParam ? connectParam->GetConnectionMode() : 0;
    std::shared_ptr<CActivityObserver> observer;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        observer = m_observerFactory ? m_observerFactory()
                                     : std::make_shared<CActivityObserver>(nullptr, nullptr);
    }
    if (mode == kPlaybackMode)
    {
        observer->StartActivity(kActivityDisplayParameters, nullptr, Microseconds(4000000));
    }
    else
    {
        observer->StartActivity(kActivityInitSession, L"IDS_ACTIVITY_INITSESSION",
                                Microseconds(4000000));
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_activityObserver = observer;
    }

    if (mode == kPlaybackMode || mode == kMeetingMode)
    {
        // Nothing of this side may steer a recording or a presenter's screen.
        m_inputAllowed = false;
        m_windowValues->remoteCursorShown.Set(true);
    }
    else
    {
        m_windowValues->remoteCursorShown.Set(
            SettingOn(klshared::UserSettingsKeys::Remote_RemoteCursor));
    }

    WatchPartnerInformationForUpdate();

    if (const auto settings = klshared::GetUserSettings())
    {
        namespace keys = klshared::UserSettingsKeys;
        QualityRequest quality;
        quality.mode = connectParam ? connectParam->GetEffectiveQualityMode() : 0;
        quality.colors = settings->GetInt(keys::Remote_Colors);
        quality.compression = settings->GetInt(keys::Remote_Compression);
        quality.removeWallpaper = settings->GetBool(keys::Remote_RemoveWallpaper);
        quality.disableAnimations = settings->GetBool(keys::Remote_DisableGuiAnimations);
        quality.remoteCursor = IsRemoteCursorShown();
        quality.useHooks = settings->GetBool(keys::Remote_UseHooks);
        quality.useAeroGlass = settings->GetBool(keys::Remote_UseAeroGlass);
        quality.useVideoCodec = settings->GetBool(keys::Remote_UseVideoCodec);
        SetQualityMode(quality, false);
    }

    if (mode == kIdleTrackedMode)
    {
        std::shared_ptr<GuiTimerSource> timers;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            timers = m_idleTimers;
        }
        auto tracker = std::make_shared<RcIdleTimeTracker>(
            std::static_pointer_cast<CClient>(GetSelfReference().lock()), std::move(timers));
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_idleTracker = tracker;
        }
        tracker->Start();
    }
}

void CClient::SetIdleTimerSource(std::shared_ptr<GuiTimerSource> timers)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_idleTimers = std::move(timers);
}

std::shared_ptr<RcIdleTimeTracker> CClient::GetIdleTimeTracker() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_idleTracker;
}

void CClient::SetFileTransferWindow(std::shared_ptr<CFileTransferWindowClient> window)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_fileTransferWindow = std::move(window);
}

bool CClient::IsFileTransferRunning() const
{
    std::shared_ptr<CFileTransferWindowClient> window;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        window = m_fileTransferWindow;
    }
    return window && window->IsOpen() && window->IsTransferRunning();
}

bool CClient::CloseFileTransferWindow()
{
    std::shared_ptr<CFileTransferWindowClient> window;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        window = std::move(m_fileTransferWindow);
    }
    if (!window || !window->IsTransferRunning())
    {
        return false;
    }
    window->Close();
    return true;
}

void CClient::StartThread()
{
    std::lock_guard<std::mutex> start(m_startMutex);
    const std::weak_ptr<CServerClientBaseGUI> weak = GetSelfReference();
    auto thread = std::make_shared<klhelper::CThread>(
        [weak]
        {
            if (const auto self = std::static_pointer_cast<CClient>(weak.lock()))
            {
                self->ThreadMain();
            }
        });
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_thread = thread;
        m_threadStarted = true;
    }
    thread->Start();
}

void CClient::ThreadMain()
{
    {
        // The starter stores the thread object first.
        std::lock_guard<std::mutex> start(m_startMutex);
    }
    klhelper::Log(L"ClientThread started", klhelper::LogLevelInfo);
    klhelper::LogThreadName(L"Client");

    const auto connectParam = GetConnectParam();
    if (connectParam && connectParam->participantSynchronisation)
    {
        const auto observer = GetActivityObserver();
        if (observer)
        {
            observer->StartActivity(kActivitySynchronizingParticipants,
                                    L"IDS_ACTIVITY_PARTICIPANTMANAGER", Microseconds(2000000));
        }
        WaitForParticipantManagerSync();
        if (observer)
        {
            observer->FinishActivity(kActivitySynchronizingParticipants);
        }
    }

    const auto socket = GetPseudoSocket();
    if (socket)
    {
        if (!m_skipStartCommand)
        {
            BCommand started(kClientStartedType, kUnaddressed);
            socket->Send(started, kSessionChannelFlags, kServiceMask, nullptr, 0);
        }
        RunCommandLoop();
        if (m_leaveThread)
        {
            socket->SetSessionValue(kThreadLeftOnDirectionChange, 1);
        }
        // A stop in progress closes the session itself.
        if (m_clientEvent.IsSet() != kStopRequested)
        {
            Close();
        }
    }
    m_threadEndedEvent.Set(1, true);
}

void CClient::RunCommandLoop()
{
    const auto socket = GetPseudoSocket();
    const auto connectParam = GetConnectParam();
    const bool playback = connectParam && connectParam->GetConnectionMode() == kPlaybackMode;
    // The socket raises its notice after a command was queued or it closed;
    // the slot tracks the controller, so a notice under way keeps it alive.
    const boost::signals2::scoped_connection queued = socket->ConnectNotify(
        [this] { WakeClientThread(); }, std::weak_ptr<void>(GetSelfReference()));
    // The first turn looks at the tabs once.
    bool movePending = true;
    do
    {
        if (socket->IsClosed() || m_clientEvent.IsSet() == kStopRequested)
        {
            return;
        }
        std::shared_ptr<BCommand> command;
        if (!playback &&
            socket->Receive(command, false) == klshared::CGeneralSocket::ReceiveCommand && command)
        {
            if (command->GetParamUChar(BCommand::kParamCommandClass).second == kSessionClass)
            {
                if (command->GetCommandType() == kEndOfStreamType)
                {
                    return;
                }
                Received_KLCommand(command);
            }
        }
        else
        {
            const auto wait = movePending ? kIdleWait : klhelper::CEvent::NoTimeout;
            if (m_clientEvent.Wait(wait) == kStopRequested)
            {
                return;
            }
            m_clientEvent.ResetIf(klhelper::CEvent::TimedOut | kWakeUp);
        }
        movePending = FlushPendingMouseMoves(EffectiveFlushInterval(m_flushInterval));
    } while (!m_leaveThread);
}

int CClient::EffectiveFlushInterval(int configured)
{
    if (configured < 0)
    {
        return kDefaultFlushInterval;
    }
    return std::min(configured, kLargestFlushInterval);
}

void CClient::WaitForParticipantManagerSync()
{
    const auto manager = GetParticipantManager();
    if (!manager || manager->GetSynchronizationState() == 2)
    {
        return;
    }
    klhelper::Log(L"ClientThread: Waiting for ParticipantManager synchronization",
                  klhelper::LogLevelInfo);
    const auto socket = GetPseudoSocket();
    for (;;)
    {
        if (m_participantSyncEvent.Wait(kSyncWait) != klhelper::CEvent::TimedOut)
        {
            return;
        }
        m_participantSyncEvent.ResetIf(klhelper::CEvent::TimedOut);
        if ((socket && socket->IsClosed()) || m_clientEvent.IsSet() == kStopRequested)
        {
            return;
        }
    }
}

void CClient::NotifyParticipantManagerSynchronised()
{
    m_participantSyncEvent.Set(1, true);
}

std::shared_ptr<klhelper::CThread> CClient::GetThread() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_thread;
}

bool CClient::SendCommand(BCommand& command)
{
    if (IsUserInput(command.GetCommandType()))
    {
        if (const auto tracker = GetIdleTimeTracker())
        {
            tracker->OnUserActivity();
        }
    }
    const auto socket = GetPseudoSocket();
    return socket && socket->Send(command, kSessionChannelFlags, kServiceMask, nullptr, 0);
}

bool CClient::FlushPendingMouseMoves(int intervalMilliseconds)
{
    bool pending = false;
    for (const auto& weakTab : GetClientTabs())
    {
        const auto tab = weakTab.lock();
        if (tab && !tab->IsClosed())
        {
            pending = tab->FlushPendingMouseMove(intervalMilliseconds) || pending;
        }
    }
    return pending;
}

void CClient::WakeClientThread()
{
    m_clientEvent.SetIfClear(kWakeUp);
}

void CClient::AddClientTab(const std::weak_ptr<ClientTabBase>& tab)
{
    std::unique_lock<std::shared_mutex> lock(m_tabMutex);
    m_tabs.push_back(tab);
}

std::vector<std::weak_ptr<ClientTabBase>> CClient::GetClientTabs() const
{
    std::shared_lock<std::shared_mutex> lock(m_tabMutex);
    return m_tabs;
}

void CClient::RefreshViews()
{
    for (const auto& weakTab : GetClientTabs())
    {
        if (const auto tab = weakTab.lock())
        {
            tab->Refresh();
        }
    }
}

void CClient::AttachPseudoSocket(const std::shared_ptr<klshared::CPseudoSocket>& socket,
                                 bool restored)
{
    SetPseudoSocket(socket);
    if (const auto information = GetPartnerInformation())
    {
        information->SetPseudoSocket(socket);
    }
    if (!socket)
    {
        return;
    }
    AttachDataTransceiverManager();
    // Media commands are taken as they arrive, before they would be queued
    // for the client thread.
    const std::weak_ptr<CServerClientBaseGUI> weak = GetSelfReference();
    socket->ConnectCommandHandler(
        [weak](const std::shared_ptr<BCommand>& command)
        {
            const auto self = weak.lock();
            return self && self->HandleDirectCommand(command);
        },
        weak);
    socket->SetEnabled(true);
    if (!restored)
    {
        socket->SetStartTime(static_cast<std::uint32_t>(klhelper::GetTickCount()));
    }
}

bool CClient::RefreshRemoteScreen()
{
    BCommand refresh(kRefreshScreenType, GetParticipantIdentifier());
    return SendCommand(refresh);
}

int CClient::GetWidgetSupport(int widgetType) const
{
    if (!m_connectionInfoArrived)
    {
        return kWidgetPending;
    }
    if (widgetType == kWidgetTypeAudioConference)
    {
        return IsPartnerCapability29() || IsPartnerCapability30() ? 1 : 0;
    }
    return kWidgetSupported;
}

bool CClient::IsPointerInputAllowed() const
{
    const auto connectParam = GetConnectParam();
    if (connectParam && connectParam->GetConnectionMode() == kMeetingMode)
    {
        // The meeting's access record, as the participant manager keeps it
        // for this participant.
        const auto manager = GetParticipantManager();
        return manager && manager->GetAccessValue(klclientbase::RCAccessControl::RemoteControl) ==
                              static_cast<std::uint32_t>(klclientbase::AccessAllowed);
    }
    return GetInputOption(5);
}

klhelper::ParticipantIdentifier CClient::GetParticipantIdentifier() const
{
    return klhelper::ParticipantIdentifier(m_partnerParticipant.load());
}

void CClient::SetParticipantIdentifier(const klhelper::ParticipantIdentifier& partner)
{
    m_partnerParticipant = partner.ToInt64();
}

void CClient::UpdateControlPanelWidgets()
{
    const auto panel = GetControlPanel();
    const auto connectParam = GetConnectParam();
    if (!panel || !connectParam)
    {
        return;
    }
    const std::uint32_t mode = connectParam->GetConnectionMode();
    if (mode != kPanelStatesRemoteControlMode && mode != kMeetingMode && mode != kRemoteSupportMode)
    {
        return;
    }
    CClientControl::WidgetStates states;
    if (!CClientControl::BuildWidgetStates(*this, true, states))
    {
        return;
    }
    std::map<int, std::uint8_t> firstBytes;
    for (const auto& [type, bytes] : states)
    {
        firstBytes[type] = static_cast<std::uint8_t>(bytes & 0xFF);
    }
    panel->ApplyWidgetStates(firstBytes);
}

void CClient::SetParticipantManagerEvents()
{
    const auto manager = GetParticipantManager();
    if (!manager)
    {
        klhelper::Log(L"CClient::SetParticipantManagerEvents: ParticipantManager is null",
                      klhelper::LogLevelError);
        return;
    }
    const std::weak_ptr<CServerClientBaseGUI> weak = GetSelfReference();
    m_managerConnections.emplace_back(manager->ConnectSubscriberChanged(
        [weak](const klhelper::DataStream& stream, const klhelper::ParticipantIdentifier&,
               bool subscribed)
        {
            if (const auto self = std::static_pointer_cast<CClient>(weak.lock()))
            {
                self->OnStreamChanged(stream, subscribed);
            }
        }));
    m_managerConnections.emplace_back(manager->ConnectSubscriberChanged(
        [weak](const klhelper::DataStream& stream, const klhelper::ParticipantIdentifier&, bool)
        {
            const auto self = weak.lock();
            if (self && stream.streamType == kVpnStreamType)
            {
                self->SendStartVpnIfAvailable();
            }
        }));
}

}  // namespace klgui
