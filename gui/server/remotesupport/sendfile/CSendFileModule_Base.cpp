/*
 * Runs the send-file part of a remote-support session: it binds a data transceiver instance to the
 * module, routes the peer's commands to it and brings the transfer to an end. Binding starts
 * locally or from the peer's init command, and both ways meet in DataTransceiverCreatedCallback,
 * which starts the timers and takes over the instance's file events. The module manager's stop,
 * the idle check and an abort all end in ShutdownSession, where m_operational decides whether the
 * call may proceed. A shutdown reason has to be set before that call, because it selects what is
 * sent at the end.
 */
#include "gui/server/remotesupport/sendfile/CSendFileModule_Base.h"

#include <utility>

#include "core/logging/Logging.h"

#include "datatransfer/features/DataTransceiverSendFile.h"
#include "datatransfer/transceiver/DataTransceiverCommands.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"

#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/server/remotesupport/CRemoteSupportSession.h"
#include "session/connect/CConnectParam.h"

namespace klremotesupport
{
namespace
{

constexpr std::uint8_t kInitType = 61;
constexpr std::uint8_t kInfosType = 62;
constexpr std::uint8_t kChunksType = 63;
constexpr std::uint8_t kSendFileKind = 2;
constexpr int kShutdownCheckSeconds = CSendFileModule_Base::kShutdownCheckIntervalMs / 1000;

void LogModule(const wchar_t* text, klhelper::LogLevel level)
{
    klhelper::Log(text, level);
}

}  // namespace

// --- Module.

CSendFileModule_Base::CSendFileModule_Base(std::uint32_t flagsLow, std::uint32_t flagsHigh,
                                           const std::weak_ptr<RSModuleManager_Base>& manager,
                                           RemoteSupportEnvironment environment)
    : RSModule(RSModuleType::SendFile, flagsLow, flagsHigh, manager),
      m_environment(WithProcessDefaults(std::move(environment)))
{
}

// Can be reached while timers still run, because their callbacks hold the module only weakly;
// timers left over are destroyed here.
CSendFileModule_Base::~CSendFileModule_Base()
{
    StopTimers();
}

std::shared_ptr<CSendFileModule_Base> CSendFileModule_Base::SharedSelf()
{
    return std::static_pointer_cast<CSendFileModule_Base>(shared_from_this());
}

void CSendFileModule_Base::SetReceiver(std::weak_ptr<ISendFileModuleUIReceiver> receiver)
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    m_receiver = std::move(receiver);
}

// Turns the weak receiver into a strong one for as long as the caller keeps it. Null means that no
// receiver was set or that it has been destroyed, so callers test the result.
std::shared_ptr<ISendFileModuleUIReceiver> CSendFileModule_Base::GetReceiver() const
{
    std::lock_guard<std::mutex> lock(m_receiverMutex);
    return m_receiver.lock();
}

std::wstring CSendFileModule_Base::GetPartnerName() const
{
    std::lock_guard<std::recursive_mutex> lock(m_nameMutex);
    return m_partnerName.empty() ? L"<UNKNOWN>" : m_partnerName;
}

void CSendFileModule_Base::SetPartnerName(const std::wstring& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_nameMutex);
    m_partnerName = name;
}

// Returns a copy taken under the lock, so the instance stays alive for the caller even if
// DataTransceiverCreatedCallback replaces the member meanwhile.
std::shared_ptr<kldatatransceiver::DataTransceiverInstanceSendFile>
CSendFileModule_Base::GetInstance() const
{
    std::lock_guard<std::mutex> lock(m_instanceMutex);
    return m_instance;
}

bool CSendFileModule_Base::init(const std::shared_ptr<CRemoteSupportSession>& session)
{
    if (!session)
    {
        LogModule(L"CSendFileModule_Base::init: session is null!", klhelper::LogLevelError);
        return false;
    }
    const auto param = session->GetConnectParam();
    // A mode change or items in the connect parameter mark the session as automated. This has two
    // effects: StartShutdownVerificationTimer runs the idle check only then, and the reason set
    // here makes ShutdownSession send the finished notification unless a later reason replaces it.
    if (param && param->HasModeChangeOrItems())
    {
        m_automated = true;
        SetShutdownReason(SendFileShutdownReason::AutomaticAfterTransfer);
    }
    session->CreateModuleStream(kMiscStream);
    return true;
}

bool CSendFileModule_Base::OnStarted(const std::shared_ptr<CRemoteSupportSession>& session)
{
    if (!session)
    {
        LogModule(L"CSendFileModule_Base::OnStarted: session is null!", klhelper::LogLevelError);
        return false;
    }
    return CreateDataTransceiver(session);
}

bool CSendFileModule_Base::stop(const std::shared_ptr<CRemoteSupportSession>& /*session*/)
{
    // The test keeps the reason of a shutdown that has already happened and avoids the warning
    // ShutdownSession logs when it is refused. Stopping reports success in both cases.
    if (!m_operational.IsShutDown())
    {
        SetShutdownReason(SendFileShutdownReason::StoppedByModuleManager);
        ShutdownSession();
    }
    return true;
}

// --- Binding the data transceiver.

bool CSendFileModule_Base::GetDataTransceiverAndSocket(
    const std::shared_ptr<CRemoteSupportSession>& session, Resources& resources)
{
    // Stops at the first missing piece, so resources may be half filled on failure and must be
    // used only when the result is true.
    if (!session)
    {
        LogModule(
            L"CSendFileModule_Base::GetDataTransceiverAndSocket: remote support session "
            L"invalid!",
            klhelper::LogLevelError);
        return false;
    }
    resources.socket = session->GetPseudoSocket();
    if (!resources.socket)
    {
        LogModule(L"CSendFileModule_Base::GetDataTransceiverAndSocket: socket invalid!",
                  klhelper::LogLevelError);
        return false;
    }
    const auto manager = session->GetDataTransceiverManager();
    if (!manager)
    {
        LogModule(
            L"CSendFileModule_Base::GetDataTransceiverAndSocket: data transceiver manager "
            L"invalid!",
            klhelper::LogLevelError);
        return false;
    }
    manager->CreateInstances(nullptr, kldatatransceiver::DataTransceiverManager::kFeatureSendFile);
    resources.feature = manager->GetSendFile();
    if (!resources.feature)
    {
        LogModule(
            L"CSendFileModule_Base::GetDataTransceiverAndSocket: data transceiver SendFile "
            L"invalid!",
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

// Serves both the local and the remote path; caller only names the path in the log. The conditions
// are evaluated left to right, so CreateInstance is reached only when the feature has no instance
// yet.
bool CSendFileModule_Base::CreateInstanceFor(const std::shared_ptr<CRemoteSupportSession>& session,
                                             const wchar_t* caller, Resources& resources)
{
    if (!GetDataTransceiverAndSocket(session, resources))
    {
        klhelper::Log(klhelper::LogFormat(L"CSendFileModule_Base::%1%: failure acquiring "
                                          L"resources!") %
                          caller,
                      klhelper::LogLevelError);
        return false;
    }
    // The instance reports its events back through the module, which the
    // callback keeps alive until it is replaced by an empty one.
    // An instance that exists already stays: a second init of the partner
    // restarts nothing.
    if (!resources.feature->GetInstance() &&
        !resources.feature->CreateInstance(
            kldatatransceiver::DataTransceiverSendFile::kSendFileKind, resources.socket,
            session->GetConnectParam(), kldatatransceiver::DataTransceiverSendFile::kMaxFileSize,
            nullptr))
    {
        klhelper::Log(klhelper::LogFormat(L"CSendFileModule_Base::%1%: failed creation of data "
                                          L"transceiver!") %
                          caller,
                      klhelper::LogLevelError);
        return false;
    }
    return true;
}

bool CSendFileModule_Base::CreateDataTransceiverLocal(
    const std::shared_ptr<CRemoteSupportSession>& session)
{
    Resources resources;
    if (!CreateInstanceFor(session, L"CreateDataTransceiverLocal", resources))
    {
        return false;
    }
    // The local side starts the instance with Init(false), while the remote path uses Activate and
    // then takes over the peer's ID. Both do so before DataTransceiverCreatedCallback, which
    // rejects an instance that is not initialised.
    if (const auto instance = resources.feature->GetInstance())
    {
        instance->Init(false);
    }
    if (!DataTransceiverCreatedCallback(session))
    {
        LogModule(
            L"CSendFileModule_Base::CreateDataTransceiverLocal: data transceiver created "
            L"callback failed!",
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

bool CSendFileModule_Base::CreateDataTransceiverRemote(
    const std::shared_ptr<CRemoteSupportSession>& session, std::uint32_t remoteID)
{
    Resources resources;
    if (!CreateInstanceFor(session, L"CreateDataTransceiverRemote", resources))
    {
        return false;
    }
    if (const auto instance = resources.feature->GetInstance())
    {
        instance->Activate();
        resources.feature->SetDataTransceiverId(remoteID);
    }
    if (!DataTransceiverCreatedCallback(session))
    {
        LogModule(
            L"CSendFileModule_Base::CreateDataTransceiverRemote: data transceiver created "
            L"callback failed!",
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

// Last step of both creation paths. It remembers the instance, checks that it is initialised,
// moves to the transfer state, and only then starts the timers and takes over the events, so a
// module that cannot enter the transfer state gets neither.
bool CSendFileModule_Base::DataTransceiverCreatedCallback(
    const std::shared_ptr<CRemoteSupportSession>& session)
{
    const auto manager = session ? session->GetDataTransceiverManager() : nullptr;
    const auto feature = manager ? manager->GetSendFile() : nullptr;
    if (!feature)
    {
        LogModule(
            L"CSendFileModule_Base::DataTransceiverCreatedCallback: no data transceiver "
            L"available for this protocol!",
            klhelper::LogLevelError);
        return false;
    }
    const auto fetched = feature->GetInstance();
    {
        std::lock_guard<std::mutex> lock(m_instanceMutex);
        // A repeated init finds the same instance and ends here with success, so the timers are
        // not restarted and TryStartTransfer is not asked for a second transition. A different
        // instance is stored and goes through the checks below.
        if (m_instance && fetched && m_instance == fetched)
        {
            return true;
        }
        m_instance = fetched;
    }
    if (!fetched)
    {
        LogModule(
            L"CSendFileModule_Base::DataTransceiverCreatedCallback: pointer to data "
            L"transceiver is NULL!",
            klhelper::LogLevelError);
        return false;
    }
    if (!fetched->IsInitialized())
    {
        LogModule(
            L"CSendFileModule_Base::DataTransceiverCreatedCallback: data transceiver is not "
            L"properly initiated!",
            klhelper::LogLevelError);
        return false;
    }
    if (!m_operational.TryStartTransfer())
    {
        LogModule(
            L"CSendFileModule_Base::DataTransceiverCreatedCallback: cannot transition to "
            L"transfer in progress!",
            klhelper::LogLevelError);
        return false;
    }
    StartShutdownVerificationTimer();
    StartStatusTimer();
    // Unlike the timer callbacks, this one captures a strong pointer. ShutdownSession and
    // AbortInternal therefore clear it explicitly; otherwise module and instance could keep each
    // other alive.
    const auto self = SharedSelf();
    fetched->SetGuiCallback([self](const kldatatransceiver::LegacyFileEventObject& event)
                            { return self->FileEventCallback(event); });
    if (!InitPartnerName(session))
    {
        LogModule(
            L"CSendFileModule_Base::DataTransceiverCreatedCallback: failed additional "
            L"initialization routine!",
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

// --- Session commands.

bool CSendFileModule_Base::ProcessSessionCommand(
    const std::shared_ptr<klhelper::BCommand>& command,
    const std::shared_ptr<CRemoteSupportSession>& session)
{
    // The command is read without a null test, so it must be set. False stands both for a type not
    // handled here and for a handled command that failed.
    switch (command->GetCommandType())
    {
        case kInitType:
            return Received_DataTransceiverInitFromRemote(*command, session);
        case kInfosType:
            return ProcessFileInfoCommand(command);
        case kChunksType:
            return Received_ProcessFileChunkCommand(command);
        default:
            return false;
    }
}

bool CSendFileModule_Base::Received_DataTransceiverInitFromRemote(
    const klhelper::BCommand& command, const std::shared_ptr<CRemoteSupportSession>& session)
{
    const auto [kindLength, kind] =
        command.GetParamUChar(kldatatransceiver::DataTransceiverInit::kParamInstanceClass);
    // A length of 0 is taken as a missing parameter and logged as malformed. A kind that is
    // present but is not 2 is refused without a log line.
    if (kindLength == 0)
    {
        klhelper::Log(
            klhelper::LogFormat(L"CSendFileModule_Base::Received_DataTransceiverInitFrom"
                                L"Remote: Malformed Transceiver Init %1%") %
                static_cast<int>(kldatatransceiver::DataTransceiverInit::kParamInstanceClass),
            klhelper::LogLevelError);
        return false;
    }
    if (kind != kSendFileKind)
    {
        return false;
    }
    LogModule(
        L"CSendFileModule_Base::Received_DataTransceiverInitFromRemote: received data "
        L"transceiver init from remote side!",
        klhelper::LogLevelInfo);
    const auto [idLength, remoteID] = command.GetParamUInt(kldatatransceiver::kParamTransceiverId);
    // The ID must fill four bytes and be non-zero. A length of 4 with ID 7 goes on to
    // CreateDataTransceiverRemote with 7, while a length of 2 or an ID of 0 ends here.
    if (idLength < 4 || remoteID == 0)
    {
        LogModule(
            L"CSendFileModule_Base::Received_DataTransceiverInitFromRemote: data transceiver "
            L"ID invalid!",
            klhelper::LogLevelError);
        return false;
    }
    return CreateDataTransceiverRemote(session, remoteID);
}

bool CSendFileModule_Base::ProcessFileInfoCommand(
    const std::shared_ptr<klhelper::BCommand>& command)
{
    // This command depends on an earlier binding: infos from the peer are refused until
    // DataTransceiverCreatedCallback has stored an instance and that instance is initialised.
    const auto instance = GetInstance();
    if (!instance || !instance->IsInitialized())
    {
        LogModule(
            L"CSendFileModule_Base::ProcessFileInfoCommand: data transceiver not properly "
            L"initialized!",
            klhelper::LogLevelError);
        return false;
    }
    LogModule(L"CSendFileModule_Base::ProcessKLCommand: received data transceiver infos from peer!",
              klhelper::LogLevelInfo);
    return instance->ProcessInfos(*command);
}

// --- Timers.

void CSendFileModule_Base::StartStatusTimer()
{
    const std::weak_ptr<CSendFileModule_Base> weak = SharedSelf();
    auto timer = m_environment.timers->Start(std::chrono::milliseconds(kStatusIntervalMs),
                                             [weak]
                                             {
                                                 if (const auto self = weak.lock())
                                                 {
                                                     // A tick only raises the flag and starts the next
                                                     // timer; the restart is what keeps the ticks coming,
                                                     // and no status is sent from here.
                                                     self->m_statusUpdateDue = true;
                                                     self->StartStatusTimer();
                                                 }
                                             });
    // Declared before the lock because locals are destroyed in reverse order: the mutex is
    // released first and the replaced timer destroyed after it. This matters since the timer
    // callbacks take m_timerMutex themselves when they restart.
    std::unique_ptr<klgui::GuiTimer> previous;
    std::lock_guard<std::mutex> lock(m_timerMutex);
    previous = std::exchange(m_statusTimer, std::move(timer));
}

void CSendFileModule_Base::StartShutdownVerificationTimer()
{
    // A session that is not automated gets no timer, so the idle check never ends it.
    if (!m_automated)
    {
        return;
    }
    const std::weak_ptr<CSendFileModule_Base> weak = SharedSelf();
    auto timer = m_environment.timers->Start(std::chrono::milliseconds(kShutdownCheckIntervalMs),
                                             [weak]
                                             {
                                                 if (const auto self = weak.lock())
                                                 {
                                                     self->ShutdownVerificationTimerCallback();
                                                 }
                                             });
    std::unique_ptr<klgui::GuiTimer> previous;
    std::lock_guard<std::mutex> lock(m_timerMutex);
    previous = std::exchange(m_shutdownTimer, std::move(timer));
}

void CSendFileModule_Base::StopShutdownVerificationTimer()
{
    // The inner block ends the lock before the timer goes out of scope. StopTimers gets the same
    // order by declaring its two pointers ahead of the lock.
    std::unique_ptr<klgui::GuiTimer> stopped;
    {
        std::lock_guard<std::mutex> lock(m_timerMutex);
        stopped = std::move(m_shutdownTimer);
    }
}

void CSendFileModule_Base::StopTimers()
{
    std::unique_ptr<klgui::GuiTimer> shutdown;
    std::unique_ptr<klgui::GuiTimer> status;
    std::lock_guard<std::mutex> lock(m_timerMutex);
    shutdown = std::move(m_shutdownTimer);
    status = std::move(m_statusTimer);
}

void CSendFileModule_Base::ShutdownVerificationTimerCallback()
{
    // The exchange reads and clears the flag in one step, so activity reported meanwhile counts
    // for the next interval instead of being lost. If the interval were 60 seconds, activity at
    // second 1 would be seen at 60 and the shutdown would come at 120, so the idle time before it
    // lies between one and two intervals.
    if (m_activity.exchange(false))
    {
        klhelper::Log(
            klhelper::LogFormat(L"CSendFileModule_Base::ShutdownVerificationTimerCallback: "
                                L"there have been valid data transmission events within "
                                L"the last %1% seconds.") %
                kShutdownCheckSeconds,
            klhelper::LogLevelVerbose);
        StartShutdownVerificationTimer();
        return;
    }
    // A transfer can be open without recent events, for example when it stalls. While the instance
    // still has transmissions, the check is repeated instead of ending the session.
    if (IsTransmitting())
    {
        klhelper::Log(
            klhelper::LogFormat(L"CSendFileModule_Base::ShutdownVerificationTimerCallback: "
                                L"shutdown flag was not reset in the last %1% seconds, "
                                L"but data transmission is still active!") %
                kShutdownCheckSeconds,
            klhelper::LogLevelWarning);
        StartShutdownVerificationTimer();
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CSendFileModule_Base::ShutdownVerificationTimerCallback: no "
                            L"activity for the last %1% seconds, shutting down!") %
            kShutdownCheckSeconds,
        klhelper::LogLevelError);
    // Must come before the call: it makes ShutdownSession send the session teardown, where the
    // reason set by init would send the finished notification.
    SetShutdownReason(SendFileShutdownReason::NoActivity);
    ShutdownSession();
}

// --- Ending.

bool CSendFileModule_Base::IsTransmitting() const
{
    const auto instance = GetInstance();
    return instance && instance->HasTransmissions();
}

bool CSendFileModule_Base::CanShutdown()
{
    // An aborted or already shut down module does not wait for its files; IsFinished decides only
    // for the remaining states.
    if (m_operational.IsAborted() || m_operational.IsShutDown())
    {
        return true;
    }
    return IsFinished();
}

void CSendFileModule_Base::ShutdownSession()
{
    // This transition is the gate for everything below. A call during a shutdown or an unfinished
    // abort is logged and turned away, so the clean-up and the final messages are not repeated.
    if (!m_operational.TryShutdown())
    {
        LogModule(
            L"CSendFileModule_Base::ShutdownSession: shutdown already in progress or blocked "
            L"by abort operation ...",
            klhelper::LogLevelWarning);
        return;
    }
    // The timers and the event callback go first, so that neither starts new work during the rest
    // of the shutdown. Clearing the callback also releases the module pointer it holds.
    StopTimers();
    if (const auto instance = GetInstance())
    {
        instance->SetGuiCallback(nullptr);
    }
    if (const auto receiver = GetReceiver())
    {
        // The receiver is notified before its boxes are closed. Closing them also ends a question
        // that still blocks the module's thread.
        NotifyReceiver(true);
        receiver->CloseAllDialogs();
    }
    // AbortInternal sets no reason of its own, so an aborted automated session still has the one
    // init chose unless another replaced it. A stop by the module manager sends nothing here.
    switch (GetShutdownReason())
    {
        case SendFileShutdownReason::AutomaticAfterTransfer:
            LogModule(
                L"CSendFileModule_Base::ShutdownSession: automatic shutdown after "
                L"transferring files, notifying others we are finished.",
                klhelper::LogLevelInfo);
            if (!SendFinishedNotification())
            {
                LogModule(
                    L"CSendFileModule_Base::ShutdownSession: could not send 'finished' "
                    L"notification!",
                    klhelper::LogLevelWarning);
            }
            break;
        case SendFileShutdownReason::NoActivity:
            LogModule(
                L"CSendFileModule_Base::ShutdownSession: unplanned shutdown after no "
                L"activity has been detected.",
                klhelper::LogLevelWarning);
            if (!SendSessionTeardown())
            {
                LogModule(
                    L"CSendFileModule_Base::ShutdownSession: could not send session teardown!",
                    klhelper::LogLevelWarning);
            }
            break;
        case SendFileShutdownReason::StoppedByModuleManager:
            LogModule(
                L"CSendFileModule_Base::ShutdownSession: module was stopped via module "
                L"manager.",
                klhelper::LogLevelInfo);
            break;
        default:
            LogModule(
                L"CSendFileModule_Base::ShutdownSession: shutdown was called without a "
                L"specific reason, the session might not be cleaned up properly!",
                klhelper::LogLevelError);
            break;
    }
}

bool CSendFileModule_Base::SendSessionTeardown()
{
    const auto session = GetSession();
    if (!session)
    {
        LogModule(L"CSendFileModule_Base::SendSessionTeardown: session is null!",
                  klhelper::LogLevelError);
        return false;
    }
    // The teardown is only queued, so true means it was handed over, not that it has been sent.
    m_environment.postToIO([session] { session->SendSessionTeardown(); });
    return true;
}

// Can be called from the main thread, as the connector does after its abort question, because the
// work is only queued. The strong pointer keeps the module alive until AbortInternal has run.
void CSendFileModule_Base::Abort()
{
    const auto self = SharedSelf();
    m_environment.postToIO([self] { self->AbortInternal(); });
}

void CSendFileModule_Base::AbortInternal()
{
    const auto instance = GetInstance();
    // Tested before TryAbort, so a module without an instance keeps its state and can still be
    // aborted or shut down later.
    if (!instance)
    {
        LogModule(
            L"CSendFileModule_Base::AbortInternal: no data transceiver available, cannot "
            L"abort file transfer.",
            klhelper::LogLevelError);
        return;
    }
    if (!m_operational.TryAbort())
    {
        LogModule(
            L"CSendFileModule_Base::AbortInternal: cannot initate abort file transfer - "
            L"illegal state transition!",
            klhelper::LogLevelError);
        return;
    }
    // Cleared before the files are removed and the receptions cancelled, so events caused by those
    // steps do not come back into the module.
    instance->SetGuiCallback(nullptr);
    m_downloads.AbortAll();
    LogModule(L"CSendFileModule_Base::AbortInternal: flushing local file map",
              klhelper::LogLevelVerbose);
    // A failure here is only logged, because the remote receptions still have to be cancelled and
    // the session shut down.
    if (!instance->RemoveAllFiles())
    {
        LogModule(
            L"CSendFileModule_Base::AbortInternal: failed to flush one or more entries from "
            L"local file map",
            klhelper::LogLevelWarning);
    }
    LogModule(L"CSendFileModule_Base::AbortInternal: stop receiving all remote files",
              klhelper::LogLevelVerbose);
    if (!instance->CancelAllReceptions())
    {
        LogModule(
            L"CSendFileModule_Base::AbortInternal: failed to stop receiving one or more "
            L"remote files",
            klhelper::LogLevelWarning);
    }
    // The abort has to be marked as complete before ShutdownSession, which is refused while an
    // abort is under way. In the other order the timers would keep running and the receiver would
    // not be told of the end.
    m_operational.SetAborted();
    ShutdownSession();
}

}  // namespace klremotesupport
