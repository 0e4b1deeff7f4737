#include "program/CMain.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cwctype>

#include <boost/system/system_error.hpp>
#include <mutex>

#include "app/dispatch/CTimedCallback.h"
#include "app/dispatch/MainThreadCall.h"
#include "app/display/MonitorInfo.h"
#include "app/environment/KLLogging.h"
#include "app/environment/ProcessEnvironment.h"
#include "app/mainwindow/CMessageLayer.h"
#include "app/mainwindow/IMainWindow.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/MID.h"
#include "core/identity/ProductEdition.h"
#include "core/identity/ProductVersion.h"
#include "core/io/CIOService.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/system/AdminUser.h"
#include "core/system/CoreLibrary.h"
#include "core/system/SystemInformation.h"
#include "core/text/LocalisedText.h"
#include "core/text/TextConversion.h"
#include "core/threads/RecurringTimer.h"
#include "datatransfer/filesharing/IFileInfoUpdateObserver.h"
#include "datatransfer/gui/DataTransceiverManagerGUI.h"
#include "datatransfer/gui/FileTransferWindowClient.h"
#include "datatransfer/gui/transferlog/FiletransferLogController.h"
#include "gui/client/controller/ClientSessionHistory.h"
#include "gui/client/diagnostics/JitterRecorderFiles.h"
#include "gui/client/ipc/IpcCameraCommandHandler.h"
#include "gui/client/ipc/IpcClientServerBaseCommandHandlerImpl.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/client/manager/SessionManagerMeetingClient.h"
#include "gui/client/video/VideoFrameSinkFactory.h"
#include "gui/client/window/ClientWindowCompanions.h"
#include "gui/cloudstorage/CloudStorageAccessManagerImpl.h"
#include "gui/contacts/CNameCacheGUI.h"
#include "gui/contacts/MessageLayerNeighboursGUI.h"
#include "gui/contacts/SettingsObserver.h"
#include "gui/contacts/account/OwnAccountSync.h"
#include "gui/contacts/chat/CBuddyChatProcessor.h"
#include "gui/contacts/history/CConnectionHistoryManager.h"
#include "gui/contacts/login/AccountWrapper.h"
#include "gui/contacts/pictures/AccountPictureCacheOSX.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"
#include "gui/contacts/pictures/AccountPictureLoginState.h"
#include "gui/contacts/pictures/AccountPictureWindowLoads.h"
#include "gui/contacts/receive/CBuddyClientReceive.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/contacts/tree/ContactTreeRemovals.h"
#include "gui/edition/CProcessBuddyCPH.h"
#include "gui/edition/ipc/ProxyControlCommandHandler.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/mainwindow/CKLMessageBoxHandlerGUI.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"
#include "gui/mainwindow/ipc/IpcControlCommandDispatcher.h"
#include "gui/mainwindow/notifications/NotificationPool.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerGUI.h"
#include "gui/server/MultipleSessionManager.h"
#include "gui/server/SessionManagerServer.h"
#include "gui/server/panel/MeetingWindowBlacklist.h"
#include "gui/server/remotesupport/RemoteSupportSessionManager.h"
#include "gui/webview/WebViewNetworkLoader.h"
#include "gui/widgets/CMeetingScheduler.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/standalone/WidgetStandaloneWindowController.h"
#include "ipc/InterProcessGUI.h"
#include "ipc/launch/LaunchAgents.h"
#include "ipc/launch/PrivilegedHelper.h"
#include "media/pipeline/threads/ThreadPool.h"
#include "media/remoteaudio/CRemoteAudioReceiver.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/CCamera.h"
#include "media/voip/VoIPManager.h"
#include "media/voip/VoiceSessionDirectory.h"
#include "network/NetworkStartup.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "platform/audio/pulse/SoundServerChoice.h"
#include "platform/process/ProcessArguments.h"
#include "platform/video/CameraChoice.h"
#include "program/KLNetwork.h"
#include "program/ProcessObjects.h"
#include "program/links/FileShareAccountLink.h"
#include "program/links/InvitationLink.h"
#include "program/links/ScheduledMeetingLink.h"
#include "program/services/AccountFactory.h"
#include "program/services/AccountWindows.h"
#include "program/services/InAppMessages.h"
#include "program/services/OutgoingSessionHistoryServices.h"
#include "program/services/WidgetManagerServices.h"
#include "session/login/LoginManager.h"
#include "settings/classes/MachineSettings.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/logheader/LogStartHeader.h"
#include "settings/records/RCAccessControl.h"
#include "settings/store/ArgumentSettings.h"
#include "settings/store/SettingsIpcEndpoint.h"
#include "settings/store/SettingsKeys.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/ConnectionManager.h"

namespace klgui
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

constexpr int kAgentRetries = 10;
constexpr int kAgentRetriesAfterHelper = 20;

std::once_flag g_shutDownOnce;
std::once_flag g_terminateOnce;

std::shared_ptr<InterProcessGUI> ServiceLink()
{
    return std::dynamic_pointer_cast<InterProcessGUI>(
        klinterprocessbase::InterProcessBase::GetEndpoint());
}

bool IsStringListEmpty(klhelper::ISettings& settings, const wchar_t* key)
{
    const klhelper::PropertyValue value = settings.GetPropertyValue(key);
    const auto* texts = boost::get<std::vector<std::wstring>>(&value);
    return texts == nullptr || texts->empty();
}

bool ParseVersion(const wchar_t* text, std::int64_t& value)
{
    try
    {
        std::size_t used = 0;
        value = std::stoll(text, &used, 10);
        return used == std::wcslen(text);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::wstring LowerCase(std::wstring text)
{
    for (wchar_t& c : text)
    {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return text;
}

// The logging settings, applied as soon as the settings exist, so that the
// lines buffered since the process started reach the log file.
void ApplyLoggingSettings(klhelper::ISettings& settings)
{
    klhelper::CLogging& logger = klhelper::CLogging::Instance();
    logger.SetLogDirectory(logger.GetLogDirectory());
    logger.SetMaxFileSize(
        static_cast<std::uint32_t>(settings.GetInt(klhelper::BaseSettingsKeys::MaxLogFileSize))
        << 20);
    logger.SetLogLevel(settings.GetInt(klhelper::BaseSettingsKeys::Log_Level));
    logger.SetPaused(false);
}

// A session the network side ended for a reason the user must hear: a
// non-modal OK box, closed with the process's other boxes at shutdown.
void ShowSessionEndBox(const std::wstring& messageID, const std::wstring& titleID)
{
    const auto box = CMessageBoxImpl::FromIds(
        titleID, messageID, klshared::IMessageBox::MBBtnOK, klshared::IMessageBox::MBBtnNone,
        klshared::IMessageBox::MBBtnNone, klshared::IMessageBox::MBBtnNone, 0, 0);
    if (const auto handler = GetMessageBoxHandler())
    {
        handler->AddMessageBox(box);
    }
    box->Show();
}

void LogStep(const wchar_t* step)
{
    Log(LogFormat(L"CMain::Startup(): %1%") % step, klhelper::LogLevelInfo);
}

// What the command line set, in the log, and what it could not, in the log
// and on standard error, where the person who typed it sees it.
void ReportArgumentSettings(const klhelper::ArgumentSettings& arguments)
{
    for (const std::string& key : arguments.AppliedKeys())
    {
        Log(LogFormat(L"CMain::Startup(): the command line sets %1% for this run") %
                klhelper::Utf8ToWString(key),
            klhelper::LogLevelInfo);
    }
    for (const std::string& line : arguments.Refusals())
    {
        Log(klhelper::Utf8ToWString(line), klhelper::LogLevelWarning);
        std::fputs((line + "\n").c_str(), stderr);
    }
}

// What a person who started the program from a terminal must know at
// once: in the log and, as one line, on standard error.
void TellTheTerminal(const std::wstring& text)
{
    Log(text, klhelper::LogLevelWarning);
    std::fputs((klhelper::WStringToUtf8(text) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

CMain::CMain() = default;

CMain::~CMain()
{
    TerminateOnce();
    m_ownAccountPublishing.reset();
    m_settingsObserver.reset();
}

bool CMain::Startup()
{
    klhelper::ArgumentSettings arguments(klplatform::GetProcessArguments(),
                                         ProcessEnvironment::ShellArgumentKeys());
    const auto settings = CreateSettingsAndLogging(arguments);
    if (!CreateServiceLink())
    {
        return false;
    }
    CreateSessionObjects(settings);
    if (!LinkToNetworkSide(arguments))
    {
        return false;
    }
    ReportArgumentSettings(arguments);
    ServiceLink()->MarkStarted();
    LogStep(L"linked to the network side");
    CreateMainWindowObjects();
    Log(L"CMain::Startup(): done", klhelper::LogLevelInfo);
    return true;
}

std::shared_ptr<klhelper::ISettings> CMain::CreateSettingsAndLogging(
    klhelper::ArgumentSettings& arguments)
{
    klhelper::InitCoreLibrary();
    klhelper::CLogging::Instance().SetProcessMarker(L'G');

    auto [settings, loaded] = CreateUserSettingsGUI();
    if (!loaded)
    {
        Log(L"CMain::Startup(): the settings could not be loaded", klhelper::LogLevelWarning);
    }
    arguments.ApplyTo(*settings);
    klshared::SetUserSettings(settings);
    // The user defaults answer from the user settings from now on.
    ::KLUserDefaults::SetUserSettingsResolverFactory(
        [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
    ApplyLoggingSettings(*settings);
    // Before anything opens a device: the choice holds for the whole run.
    klplatform::ChooseAudioDevices(
        settings->GetBool(klshared::UserSettingsKeys::MultiMedia_StandInAudioDevices)
            ? klplatform::AudioDeviceChoice::StandIns
            : klplatform::AudioDeviceChoice::SoundServer);
    klplatform::ChooseCameras(
        settings->GetBool(klshared::UserSettingsKeys::MultiMedia_StandInCamera)
            ? klplatform::CameraChoice::StandIn
            : klplatform::CameraChoice::Machine);
    LogStep(L"settings");
    return settings;
}

bool CMain::CreateServiceLink()
{
    try
    {
        // The class-1 dispatcher answers the setting exchange, the desktop's
        // quick-access confirmation and the session and helper requests; it
        // must be in place before any handler registers for class 1.
        IpcControlCommandDispatcher::Actions actions;
        actions.ownAccountID = []
        {
            const auto root = GetContactListRoot();
            return root ? root->GetAccountID() : 0u;
        };
        const auto link = InterProcessGUI::Create(
            InterProcessGUI::kProcessType,
            std::make_shared<IpcControlCommandDispatcher>(std::move(actions)));
        klinterprocessbase::InterProcessBase::SetEndpoint(link);
        link->KeepHandler(ProxyControlCommandHandler::Create(link));
    }
    catch (const boost::system::system_error& error)
    {
        klhelper::LogException(LogFormat(L"Caught exception while creating InterProcessGUI."),
                               error);
        return false;
    }
    LogStep(L"service link");
    return true;
}

void CMain::CreateSessionObjects(const std::shared_ptr<klhelper::ISettings>& settings)
{
    const auto contactListRoot = CBListRoot::Create();
    CBuddyClientSend::ConnectTreeSenders(*contactListRoot);
    // The account's login answer fills the tree and the account properties.
    contactListRoot->SetLoginResponseHandler(
        [](const std::shared_ptr<klhelper::BCommand>& answer, const std::wstring& password)
        { CBuddyClientReceive::ReceivedLoginResponse(*answer, password); });
    SetContactListRoot(contactListRoot);
    m_contactTreeRemovals = ConnectContactTreeRemovals();
    ::SetMainThreadCall(std::make_shared<MainThreadCall>());
    SettingsObserver::Actions observed;
    observed.sendClientInfo = [](bool withHideOnlineState)
    { CBuddyClientSend::SendClientInfo(withHideOnlineState); };
    observed.enforcePasswordSecurity = [](int level)
    {
        // Without the incoming-session control there is nothing to apply.
        if (const auto server = GetServerGUI())
        {
            server->EnforcePasswordSecurity(level);
        }
    };
    m_settingsObserver = SettingsObserver::Create(settings, std::move(observed));

    if (IsRunningAsAgent())
    {
        klhelper::LogStartHeader::Instance()->WriteHeader(settings, klhelper::MID::GetInstance());
        KLLogging::SharedInstance()->LogWithFormat(" ");
        KLLogging::SharedInstance()->LogWithFormat("Kolmarinth started as agent");
    }
    klhelper::CLogging::Instance().SetLoggingEnabled(
        settings->GetBool(klhelper::BaseSettingsKeys::Logging));

    const std::shared_ptr<AccountWrapper> accountWrapper = CreateAccount();
    HandAccountWrapperToDelegate(accountWrapper);
    // Every session endpoint publishes the signed-in account on its own
    // participant record; "BuddyLoginState" follows the account's state.
    m_ownAccountPublishing = std::make_unique<OwnAccountPublishing>(GetProcessAccount());
    // The account pictures: the signed-in account's picture cache opens and
    // closes with its sign-in; notices and message boxes show the pictures.
    {
        if (const auto account = GetProcessAccount())
        {
            m_accountPicturesLogin = ConnectAccountPicturesToLoginState(*account);
        }
        const auto notices = NotificationPool::SharedInstance();
        NotificationWindowEnvironment environment = notices->GetEnvironment();
        environment.loadAccountPicture = MakeNotificationPictureLoader();
        notices->SetEnvironment(std::move(environment));
        MessageBoxContent::SetPictureLoad(MakeMessageBoxPictureLoad());
    }
    SignInAutomatically(*accountWrapper);

    auto messageBoxHandler = std::make_shared<CKLMessageBoxHandlerGUI>();
    SetMessageBoxHandler(messageBoxHandler);
    messageBoxHandler->CreateIpcMessageBoxHandler();

    // The layers below the application look their texts up through this.
    const auto translate = [](const std::wstring& id) { return TranslateStringID(id.c_str()); };
    klhelper::SetStringIdTranslator(translate);
    klclientbase::RCAccessControl::InitializeTexts(translate);

    CMeetingScheduler::GetInstance();
    // Every session endpoint makes its data transceiver through this.
    IDataTransceiverManagerGUI::SetFactory(&DataTransceiverManagerGUI::Create);
    // Every outgoing session makes its file-transfer window through this.
    CFileTransferWindowClient::SetFactory(&FileTransferWindowClient::Create);
    // A partner's camera video gets its decoder and its window through this.
    klmultimedia::InstallVideoFrameSinks(std::make_shared<klmultimedia::VideoFrameSinkFactory>());
    // Meeting audio's timing diagnostics are written by the jitter recorder.
    klmultimedia::InstallJitterRecorderFiles(std::make_shared<JitterRecorderFiles>());
    // The remote-control window's waiting room, connection information and
    // session comment.
    InstallClientWindowCompanions();
    // The widget manager reaches the session panels and the incoming side.
    InstallWidgetManagerServices();
    // A widget's box dragged out of every panel opens a window of its own.
    WidgetStandaloneWindowController::InstallAsStandaloneWindowOpener();
    // Each session's cloud-storage controller keeps the picker's sign-ins
    // in the account storage of the signed-in account.
    DataTransceiverManagerGUI::SetCloudStorageAccessManagerMaker(
        [] {
            return std::make_shared<CloudStorage::CloudStorageAccessManagerImpl>(
                GetProcessAccount());
        });
    // A session's shared files show in its file-share widget, once the
    // session has one (a widget made later joins the session's file sharing
    // itself).
    DataTransceiverManagerGUI::SetFileShareObserverProvider(
        [](const std::shared_ptr<CServerClientBaseGUI>& endpoint)
            -> std::shared_ptr<kldatatransceiver::FileSharing::IFileInfoUpdateObserver>
        {
            const auto manager = CWidgetManager::GetInstance();
            return std::dynamic_pointer_cast<
                kldatatransceiver::FileSharing::IFileInfoUpdateObserver>(
                manager ? manager->GetWidget(kWidgetTypeFileShare, endpoint) : nullptr);
        });
    // The embedded web pages load over the program's HTTP client.
    InstallWebViewNetworkLoader();
    // The transfer log window's button ends every incoming file transfer
    // while one runs.
    FiletransferLogController::SetServerFileTransfers(
        {[]
         {
             const auto incoming = SessionManagerServer::GetInstance();
             return incoming && incoming->IsFileTransferRunning();
         },
         []
         {
             if (const auto sessions = MultipleSessionManager::GetInstance())
             {
                 sessions->StopFileTransfers();
             }
         }});
    SessionManagerClient::GetInstance()->SetSettings(settings);
    ClientSessions::GetInstance()->InstallInto(*SessionManagerClient::GetInstance());
    SessionManagerClient::GetInstance()->CreateCommandHandlers(ServiceLink(), ShowSessionEndBox,
                                                               SessionHandlerEnvironment{});
    SessionManagerServer::GetInstance();
    MultipleSessionManager::GetInstance();
    SessionManagerMeetingClient::GetInstance();
    klremotesupport::RemoteSupportSessionManager::GetInstance();

    const auto serverGUI = CServerGUI::Create();
    serverGUI->InstallSendFileServer(*SessionManagerClient::GetInstance());
    SetServerGUI(serverGUI);
    // The widgets and the meeting panels keep their windows out of what a
    // meeting shows through the incoming side's blacklist.
    KLWidgetMediator::SetWindowBlacklist(CreateIncomingWindowBlacklist());
    // Meeting voice: the sessions hand their voice commands to the incoming
    // side's voice manager, whose sender and receiver find the sessions of
    // both directions through the session manager.
    klmultimedia::MediaServices media = klmultimedia::GetMediaServices();
    media.voip = serverGUI->GetMediaContext();
    // The camera video's quality of service: every session's media channels
    // reset it when their video opens.
    media.qualityTracker = std::make_shared<klmultimedia::CAudioVideoQoS>();
    // The partner's computer sound in outgoing sessions, played through the
    // process-wide audio driver.
    media.remoteAudioReceivers = [](const std::weak_ptr<CServerClientBaseGUI>& session)
    {
        return klmultimedia::RemoteAudioReceiver::Factory(
            session, klmultimedia::RemoteAudioReceiverOptions());
    };
    klmultimedia::SetMediaServices(media);
    klmultimedia::SetVoiceSessionDirectory(
        klmultimedia::MakeVoiceSessionDirectory(MultipleSessionManager::GetInstance()));
    // The camera, when the video widget makes it, hears reconnecting
    // participants over the service link.
    InstallCameraCommandHandlerFactory();
    LogStep(L"session managers and the incoming side");
}

void CMain::CreateMainWindowObjects()
{
    SetMainWindow(CMainWindow::Create());
    CNameCacheGUI::Create();
    if (const auto server = GetServerGUI())
    {
        server->RegisterCommandHandler();
        server->Initialize();
        server->GenerateNewSessionPassword(0);
    }
    CBuddyClientReceive::Create();
    // The contact list's response time-out runs on the main thread, where
    // its answers are handled.
    CBuddyClientReceive::Initialize(GuiTimerSource::MainLoop());
    SendStartupInformation();
    LogStep(L"start-up information sent");
    InstallMessageLayerNeighbours(GetMessageBoxHandler(), GetProcessAccount());
    CMessageLayer::Init();
    StartInAppMessages();
    CBuddyChatProcessor::Create();
    InstallAccountWindows();
    // The file-share widgets follow the account and ask it for sign-ins.
    InstallFileShareAccountLink();
    // Contacts' requests to join a session, and this side's invitations.
    InstallInvitations();
    // The scheduled meetings' passwords and conference-call data.
    InstallScheduledMeetingLink();
    // The machine-added question closes with the process's other boxes.
    CConnectionHistoryManager::GetInstance()->SetMessageBoxHandler(GetMessageBoxHandler());
    ClientSessionHistory::Install(OutgoingSessionHistoryServices());
}

bool CMain::LinkToNetworkSide(klhelper::ArgumentSettings& commandLine)
{
    const auto link = ServiceLink();
    if (IsRunningAsAgent())
    {
        link->SetMaxRetries(kAgentRetries);
        if (link->Connect(0, true))
        {
            return true;
        }
        Log(L"IPC connection failed. Starting Helper...", klhelper::LogLevelError);
        TellTheTerminal(
            L"-RunAsAgent: no service answers on the local link; starting the "
            L"helper and trying again");
        klplatform::HelperArgumentFlags arguments;
        arguments.updateLaunchPropertyLists = false;
        arguments.launchPropertyListValue = false;
        arguments.deleteOverrides = false;
        arguments.loadDaemon = true;
        arguments.host = klhelper::IsEditionUnattended();
        klinterprocessbase::LaunchPrivilegedHelper(
            klinterprocessbase::MakeHelperArguments(arguments), false);

        link->SetMaxRetries(kAgentRetriesAfterHelper);
        if (link->Connect(0, true))
        {
            return true;
        }
        Log(LogFormat(L"IPC connection failed. Unloading GUI in session %1%") % ::getuid(),
            klhelper::LogLevelError);
        // An agent is only the interface of a service that runs already.
        TellTheTerminal(
            L"-RunAsAgent: no service to link to, quitting. An agent shows the "
            L"interface of a running service: start the service first, or start "
            L"the application without -RunAsAgent");
        klinterprocessbase::UnloadGuiLaunchAgent();
        // Without a link the interface has nothing to show: quit rather than
        // run on, whether or not the unload ends the process.
        return false;
    }

    klnetwork::InitializeNetwork(std::make_shared<klconfig::KLNetwork>());
    // Before the start-up, which applies the LAN settings among others.
    if (const auto machine = klnetwork::GetNetworkMachineSettings())
    {
        commandLine.ApplyTo(
            *machine, [&machine](const std::wstring& key, const klhelper::PropertyValue& value)
            { machine->SetPropertyForThisRun(key, value); });
    }
    if (!klnetwork::StartupQuorlix(klshared::GetLanguageSetting(), 2, nullptr))
    {
        return false;
    }
    // The interface links to the network side's IPC server in this process.
    InterProcessGUI::SetIntraProcessServerSource(
        []() -> std::shared_ptr<klhelper::CIntraProcessConnectorServer>
        {
            const auto server = klnetwork::GetIpcServer();
            return server ? server->GetIntraProcessConnectorServer() : nullptr;
        });
    // The link's result is not the start-up's: without it the interface runs
    // on and its commands wait in the link's queue.
    link->ConnectIntraProcess();
    return true;
}

void CMain::SendStartupInformation()
{
    const auto link = ServiceLink();
    if (!link)
    {
        return;
    }
    klshared::ISettingsIpcEndpoint& endpoint = *link;

    const std::pair<int, const wchar_t*> versions[] = {{2, klhelper::kMajorVersionText},
                                                       {3, klhelper::kMinorVersionText},
                                                       {4, klhelper::kBuildNumberText}};
    for (const auto& [key, text] : versions)
    {
        std::int64_t value = 0;
        if (!ParseVersion(text, value))
        {
            Log(L"Invalid KL_MAJOR_VERSION/KL_MINOR_VERSION/KL_BUILDNUMBER",
                klhelper::LogLevelCritical);
            break;
        }
        klshared::SendInfoValue(endpoint, key, value);
    }

    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    const auto value = [&endpoint](int key, std::int64_t number)
    { klshared::SendInfoValue(endpoint, key, number); };
    const auto text = [&endpoint](int key, const std::wstring& words)
    { klshared::SendInfoText(endpoint, key, words); };

    value(5, klhelper::GetEdition());
    text(7, TranslateStringID(L"IDS_LNG"));
    text(8, klshared::GetLanguageSetting());
    text(9, LowerCase(klhelper::GetCountryCode().substr(0, 2)));
    value(10, klhelper::GetPlatformID());
    value(19, settings->GetBool(L"Always_Online"));
    value(22, settings->GetInt(L"Security_PasswordStrength"));
    value(25, !IsStringListEmpty(*settings, L"Blacklist"));
    value(26, !IsStringListEmpty(*settings, L"Whitelist"));
    value(85, !IsStringListEmpty(*settings, L"WhitelistBuddy") ||
                  !IsStringListEmpty(*settings, L"BlacklistBuddy"));
    value(23, settings->GetBool(L"Security_Adminrights"));
    value(11, klhelper::IsAdminUser());
    value(27, 1);
    value(29, settings->GetInt(L"AccessControl\\AC_Server_AccessControlType"));
    value(28, settings->GetInt(L"AccessControl\\AC_Client_AccessControlType"));
    value(30, !settings->GetString(L"Username").empty());
    value(12, klshared::GetMonitorCount());
    value(67, !settings->GetBool(L"AccessControl\\AC_Pres_Autostart"));
    value(87, !settings->GetString(L"OptionsPasswordAES").empty());
    value(96, settings->GetInt(L"PreferredMode"));
    value(89, !settings->GetBool(L"ChatToThisMachine"));
}

void CMain::ShutDownOnce()
{
    std::call_once(g_shutDownOnce,
                   []
                   {
                       Log(L"ShutDownOnce", klhelper::LogLevelInfo);
                       // The threads the shutdown joins may be waiting for
                       // the main thread, which serves no calls from here on.
                       if (const auto mainThread = GetMainThreadCall())
                       {
                           mainThread->Close();
                       }
                       ShutDownSessionsAndAccount();
                       ShutDownInterface();
                       ShutDownNetworkSideAndIo();
                   });
}

void CMain::ShutDownSessionsAndAccount()
{
    if (const auto server = GetServerGUI())
    {
        server->Shutdown();
    }
    if (const auto outgoing = ClientSessions::Peek())
    {
        outgoing->StopAll();
    }
    // A login that was ending when the quit came still runs on its thread:
    // the process must not exit under it.
    klshared::LoginManager::GetInstance()->Shutdown();
    klshared::LoginManager::GetInstance()->WaitForLoginThreads(std::chrono::seconds(5));
    if (::KLUserDefaults::GetKLUserDefaults()->IntegerForKey(L"CM_PartnerAccountID") != 0)
    {
        CProcessBuddyCPH::Stop();
    }
    ReleaseAccount();
    if (const auto root = GetContactListRoot())
    {
        root->Clear();
    }
    if (const auto link = ServiceLink())
    {
        link->EnableCommandProcessing(false);
    }
    CBuddyClientReceive::Shutdown();
    CBuddyClientReceive::Release();
    ReleaseInvitations();
    klclientbase::GetProcessTimedCallbacks().Stop();
    SetMessageBoxHandler(nullptr);
}

void CMain::ShutDownInterface()
{
    if (const auto mainWindow = GetMainWindow())
    {
        SetMainWindow(nullptr);
        mainWindow->Shutdown();
    }
    if (const auto chats = CBuddyChatProcessor::Peek())
    {
        chats->CloseAllChats(false);
    }
    ReleaseFileShareAccountLink();
    ReleaseAccountWindows();
    CBuddyChatProcessor::Release();
    // Its error boxes close while the window layer is still there.
    CMeetingScheduler::Release();
    StopInAppMessages();
    CMessageLayer::Shutdown();
    AccountPictureCacheOSX::DestroyInstance();
    // Its picture queue is a strand of the I/O service, which goes next.
    AccountPictureInterface::ResetSharedInstance();
    // Every widget still listed goes (their windows on this, the main thread).
    CWidgetManager::ReleaseInstance();
    ResetWidgetManagerServices();
    klhelper::LogStartHeader::Instance()->StopTimer();
    klhelper::RecurringTimer::StopAll();
}

void CMain::ShutDownNetworkSideAndIo()
{
    klinterprocessbase::InterProcessBase::ShutdownIPC(klinterprocessbase::ReasonUserEnd);
    ::SetMainThreadCall(nullptr);
    if (!IsRunningAsAgent())
    {
        // No later link to a network side that is going away.
        InterProcessGUI::SetIntraProcessServerSource(nullptr);
        klnetwork::ShutdownNetwork();
    }
    // A settings change late in the shutdown may have made a LAN accept
    // server after the network side stopped its own: none may outlive the
    // I/O service its timers use, and none is made from here on.
    klasiolib::CAcceptServer::EndAcceptingForGood();
    // The media pipelines' pools that a holder not yet gone still keeps
    // (the last holder may be a static, let go in the exit handlers): their
    // threads end here, while all that their handlers use is still there.
    // A pool let go after the I/O service has gone stops on the thread that
    // drops it.
    MultimediaPipeline::ThreadPool::StopAll();
    // Shutdown() and Destroy() are each called twice, as the shutdown order
    // asks; each runs at most once, so the second call finds nothing to do.
    klhelper::CIOService::Shutdown();
    klhelper::CIOService::Shutdown();
    // A session that ended during the shutdown may have made the in-app
    // message handler again after the interface let go of it; its timer must
    // not outlive the I/O service. No worker runs now that could make it
    // once more. The same holds for the control panel of an incoming
    // session that came up during the shutdown: left to the exit handlers,
    // its window would close after the window layer is gone.
    StopInAppMessages();
    CServerControl::SetInstance(nullptr);
    klasiolib::ConnectionManager::ReleaseAllConnections();
    klinterprocessbase::InterProcessBase::SetEndpoint(nullptr);
    klhelper::CIOService::Destroy();
    klhelper::CIOService::Destroy();
}

void CMain::TerminateOnce()
{
    std::call_once(g_terminateOnce,
                   []
                   {
                       Log(L"TerminateOnce", klhelper::LogLevelInfo);
                       klhelper::CIOService::Destroy();
                       SetServerGUI(nullptr);
                       SetContactListRoot(nullptr);
                       ClientSessionHistory::Install({});
                       ReleaseScheduledMeetingLink();
                       IDataTransceiverManagerGUI::SetFactory(nullptr);
                       CFileTransferWindowClient::SetFactory(nullptr);
                       klmultimedia::InstallVideoFrameSinks(nullptr);
                       klmultimedia::InstallJitterRecorderFiles(nullptr);
                       {
                           klmultimedia::MediaServices media = klmultimedia::GetMediaServices();
                           media.voip = nullptr;
                           media.qualityTracker = nullptr;
                           media.remoteAudioReceivers = nullptr;
                           klmultimedia::SetMediaServices(media);
                       }
                       klmultimedia::SetVoiceSessionDirectory(nullptr);
                       klmultimedia::CCamera::SetIpcHandlerFactory(nullptr);
                       RemoveClientWindowCompanions();
                       DataTransceiverManagerGUI::SetCloudStorageAccessManagerMaker(nullptr);
                       RemoveWebViewNetworkLoader();
                       DataTransceiverManagerGUI::SetFileShareObserverProvider(nullptr);
                       FiletransferLogController::SetServerFileTransfers({});
                       CConnectionHistoryManager::Release();
                       klshared::SetUserSettings(nullptr);
                   });
}

}  // namespace klgui
