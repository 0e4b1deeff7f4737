#include "program/KLAppDelegate.h"

#include <unistd.h>

#include <any>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/boxes/KLSingleton.h"
#include "app/display/KLMacWallpaper.h"
#include "app/environment/AppBundle.h"
#include "app/environment/CrashReporterInformation.h"
#include "app/environment/ProcessEnvironment.h"
#include "app/events/NotificationCenter.h"
#include "app/locks/KLProcessLock.h"
#include "app/mainwindow/IMainWindow.h"
#include "app/text/TranslateStringID.h"
#include "app/ui/Translation.h"
#include "app/url/ProtocolParser.h"
#include "app/url/ProtocolParserDummy.h"
#include "app/url/URLStarterBridge.h"
#include "core/bytes/ValueSerialization.h"
#include "core/identity/ProductEdition.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloadController.h"
#include "datatransfer/clipboard/downloads/PasteboardDownloads.h"
#include "datatransfer/clipboard/pasteboard/ClipboardCommandLine.h"
#include "gui/contacts/account/BuddyAccountProperties.h"
#include "gui/contacts/login/AccountWrapper.h"
#include "gui/contacts/send/CBuddyClientSend.h"
#include "gui/edition/BuddyClientReceiveListener.h"
#include "gui/edition/CustomConfigurationUpdaterGUI.h"
#include "gui/edition/CustomModuleProperties.h"
#include "gui/edition/ServerGUIInterface.h"
#include "gui/edition/customization/CustomConfigurationFolders.h"
#include "gui/edition/mainwindow/CMainWindow.h"
#include "gui/edition/mainwindow/DisclaimerController.h"
#include "gui/edition/mainwindow/MainWindowPHController.h"
#include "gui/mainwindow/controls/KLBackgroundView.h"
#include "gui/mainwindow/dialogs/KLWindowController.h"
#include "gui/preferences/KLUserDefaultsMachineSettingsResolver.h"
#include "gui/preferences/PreferenceController.h"
#include "gui/preferences/SRPPasswordWrapper.h"
#include "gui/widgets/DummyThread.h"
#include "ipc/InterProcessGUI.h"
#include "ipc/launch/LaunchAgents.h"
#include "network/ipc/terminal/HelperPrograms.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/notifications/DistributedNotificationCenter.h"
#include "platform/application/notifications/UserNotificationCenter.h"
#include "platform/application/notifications/UserNotificationLines.h"
#include "platform/application/pasteboard/Pasteboard.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/NamedColours.h"
#include "platform/application/windows/WindowPrinter.h"
#include "platform/application/windows/menus/StatusItem.h"
#include "platform/application/windows/views/SegmentedView.h"
#include "platform/machine/DesktopLog.h"
#include "platform/machine/SystemLog.h"
#include "platform/process/HeapTrim.h"
#include "program/CMain.h"
#include "program/PasswordPromptDialog.h"
#include "program/links/SessionCommentLink.h"
#include "program/services/KLNotificationCenter.h"
#include "program/services/SupportWindowHooks.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/storage/PreferenceDomain.h"
#include "settings/storage/StoragePlistImport.h"
#include "settings/storage/StoragePlistOSX.h"
#include "settings/userdefaults/UserDefaultsMigration.h"
#include "settings/userdefaults/UserDefaultsMirror.h"

namespace
{

using klhelper::Log;
using klhelper::LogFormat;
using klhelper::PreferenceHostScope;
using klhelper::PreferenceUserScope;

constexpr const char* kComeToForegroundNotification = "KLComeToForegroundDistributedNotification";
constexpr const char* kAlreadyRunning = "A Kolmarinth instance is already running.";
constexpr const char* kNoPrivateFolder =
    "Kolmarinth cannot start: no folder private to this account holds its single-instance "
    "lock (see the log for the folders tried).";
constexpr const char* kShowMainWindowKey = "ShowMainWindowDuringNextStartup";
// The start's own work (the settings' load, the windows' first layout, the
// first connection attempts) has ended by then, and with it the burst of
// allocations whose freed blocks the allocator would otherwise keep while
// the program waits for its user.
constexpr std::chrono::seconds kHeapTrimAfterLaunch{5};

KLAppDelegate* g_current = nullptr;

std::shared_ptr<klgui::InterProcessGUI> ServiceLink()
{
    return std::dynamic_pointer_cast<klgui::InterProcessGUI>(
        klinterprocessbase::InterProcessBase::GetEndpoint());
}

const char* SignalName(int signal)
{
    switch (signal)
    {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGTERM:
            return "SIGTERM";
        case SIGUSR1:
            return "SIGUSR1";
        default:
            return "an unexpected signal";
    }
}

// A customised module may ask the user to accept its disclaimer first; false
// when the user declined it.
bool DisclaimerAccepted()
{
    if (!CustomModuleProperties::HasCustomProperties())
    {
        return true;
    }
    const auto disclaimer = CustomModuleProperties::SharedProperties()->Disclaimer();
    return !disclaimer || DisclaimerController::ShowDisclaimerWithText(*disclaimer);
}
// The options pane's account model: the Contacts window is the contact
// list's window, and a new password goes through the contact-list client.
std::shared_ptr<BuddyAccountProperties> MakeAccountProperties()
{
    auto properties = std::make_shared<BuddyAccountProperties>();
    BuddyAccountProperties::Hooks hooks;
    hooks.hasContactListWindow = [] { return true; };
    hooks.changeAccountPassword =
        [](const std::wstring& newPassword, const std::wstring& oldPassword)
    { klgui::CBuddyClientSend::RequestChangeAccountPassword(newPassword, oldPassword); };
    properties->SetHooks(std::move(hooks));
    return properties;
}

}  // namespace

KLAppDelegate::KLAppDelegate()
{
    g_current = this;
    klui::InstallWindowMenuTexts();
    int error = 0;
    m_distributedCenter = klplatform::DistributedNotificationCenter::Create(
        klplatform::DistributedNotificationCenter::DefaultFolder(error),
        [](std::function<void()> work) { klplatform::MainLoop::Instance().Post(std::move(work)); },
        error);
    if (!m_distributedCenter)
    {
        Log(LogFormat(L"KLAppDelegate: no notifications from other processes (error %1%)") % error,
            klhelper::LogLevelWarning);
    }
    if (IsRunningAsAgent())
    {
        m_protocolParser = std::make_shared<ProtocolParser>();
        if (m_distributedCenter)
        {
            std::weak_ptr<ProtocolParser> parser = m_protocolParser;
            m_urlStarterBridge = std::make_shared<URLStarterBridge>(
                [parser](const Url& url)
                {
                    if (const auto target = parser.lock())
                    {
                        target->HandleUrl(url);
                    }
                },
                m_distributedCenter);
        }
    }
    else
    {
        klhelper::UserDefaultsMigration::ImportDefaultsWithDomain(
            klhelper::StoragePlistOSX::kMachineApplicationId, std::nullopt, false);
    }
    m_buddyAccountProperties = MakeAccountProperties();
    m_shouldAskUserForConfirmation = true;
    m_shouldShowNearbyDebugWindow = false;
    m_pasteboardDownloadController =
        std::make_shared<kldatatransceiver::PasteboardDownloadController>();
    StartObservingNotifications();
    m_inSetup = false;
    m_shouldRestart = false;
    SetAppDelegateInitialized(true);
}

KLAppDelegate::~KLAppDelegate()
{
    SetMainWindowDelegateHooks({});
    StopObservingNotifications();
    StopObservingMenuBarItemDefaults();
    StopObservingBuddyLoginState();
    m_urlStarterBridge.reset();
    m_distributedCenter.reset();
    if (g_current == this)
    {
        g_current = nullptr;
    }
}

KLAppDelegate* KLAppDelegate::Current()
{
    return g_current;
}

std::shared_ptr<const BuddyAccountReadOnlyProperties>
KLAppDelegate::GetBuddyAccountReadOnlyProperties() const
{
    return m_buddyAccountProperties;
}

void KLAppDelegate::PushBuddyAccountProperties(const BuddyAccountProperties& edited)
{
    m_buddyAccountProperties->ApplyValuesFromBuddyAccountProperties(edited);
    m_buddyAccountProperties->PushProperties();
}

void KLAppDelegate::StartObservingBuddyLoginState()
{
    m_buddyLoginStateDefaults = KLUserDefaults::GetKLUserDefaults();
    if (!m_buddyLoginStateDefaults)
    {
        return;
    }
    // The change may come from any thread; the model lives on the main one.
    const std::weak_ptr<BuddyAccountProperties> model = m_buddyAccountProperties;
    m_buddyLoginStateObservation = m_buddyLoginStateDefaults->AddObserver(
        L"BuddyLoginState",
        [model](const std::wstring& keyPath)
        {
            klplatform::MainLoop::Instance().Post(
                [model, keyPath]
                {
                    if (const auto properties = model.lock())
                    {
                        properties->ObserveValueForKeyPath(keyPath);
                    }
                });
        });
}

void KLAppDelegate::StopObservingBuddyLoginState()
{
    if (m_buddyLoginStateDefaults)
    {
        m_buddyLoginStateDefaults->RemoveObserver(m_buddyLoginStateObservation, L"BuddyLoginState");
    }
    m_buddyLoginStateDefaults.reset();
    m_buddyLoginStateObservation = 0;
}

void KLAppDelegate::StartObservingNotifications()
{
    auto& center = klgui::NotificationCenter::DefaultCenter();
    m_observations.push_back(center.AddObserver(
        "PasteboardFileProviderStartDownloadNotification",
        [this](const klgui::Notification& note)
        {
            const auto item =
                note.userInfo.find("PasteboardFileProviderStartDownloadNotificationItemKey");
            if (item != note.userInfo.end())
            {
                if (const auto* object =
                        std::any_cast<std::shared_ptr<kldatatransceiver::PasteboardDownloadItem>>(
                            &item->second))
                {
                    PasteboardFileProviderStartDownload(*object);
                }
            }
        }));
    m_observations.push_back(center.AddObserver("MainWindowShowLogFilesNotification",
                                                [this](const klgui::Notification&)
                                                { OpenLogFiles(); }));
}

void KLAppDelegate::StopObservingNotifications()
{
    for (const auto id : m_observations)
    {
        klgui::NotificationCenter::DefaultCenter().RemoveObserver(id);
    }
    m_observations.clear();
    if (m_distributedCenter)
    {
        for (const auto id : m_distributedObservations)
        {
            m_distributedCenter->RemoveObserver(id);
        }
    }
    m_distributedObservations.clear();
}

void KLAppDelegate::AwakeFromNib()
{
    // The application's main menu and help menu are not in the window model;
    // the menu-bar item's menu is.
    if (m_statusItemMenu)
    {
        klui::TranslateMenuStrings(*m_statusItemMenu);
    }
    if (WantsMenuBarItem())
    {
        auto item = klplatform::StatusItem::Create();
        item->SetMenu(m_statusItemMenu);
        item->SetEnabled(true);
        item->SetHighlightMode(true);
        SetStatusIcon(std::move(item));
    }
}

void KLAppDelegate::ApplicationWillFinishLaunching()
{
    CrashReporterInformation::SetDefaultCrashReporterInfo();
    const auto updater = klgui::CustomConfigurationUpdaterGUI::Instance();
    updater->SetProxyCandidates({}, true);
    // The outcome does not matter here: whatever is stored now is what the
    // module's properties read next.
    const auto configurationId = klcustomizable::CustomConfigurationId(AppBundle::AppBundlePath());
    updater->UpdateConfigurationIfRequired(klhelper::Utf8ToWString(configurationId.value_or("")));
    klhelper::SetEdition(CustomModuleProperties::HasCustomProperties() ? 3 : 2);
    RegisterSignalsHandler();
    klplatform::SetPrintFailureReporter(
        [](const std::string& line)
        { Log(L"KLAppDelegate: " + klhelper::Utf8ToWString(line), klhelper::LogLevelWarning); });
    // A picture or colour name the catalogue lacks is logged once.
    klplatform::SetCatalogueMissReporter(
        [](const std::string& message)
        { Log(L"KLAppDelegate: " + klhelper::Utf8ToWString(message), klhelper::LogLevelWarning); });
    // What the desktop view meets on the desktop (no tray, a paste that got
    // nothing).
    klplatform::SetDesktopLogSink(
        [](klplatform::DesktopLogLevel level, const std::string& message)
        {
            Log(klhelper::Utf8ToWString(message), level == klplatform::DesktopLogLevel::Info
                                                      ? klhelper::LogLevelInfo
                                                      : klhelper::LogLevelWarning);
        });
    // No window of a controller takes a partner's remote input.
    klgui::KLWindowController::SetRemoteInputBlocker(
        [](std::int64_t windowNumber)
        {
            ServerGUIInterface::SharedInstance()->BlockKolmarinthWindowForRemoteInput(
                static_cast<int>(windowNumber));
        });
    // A customised module's backgrounds take its colour.
    klgui::KLBackgroundView::SetCustomColorSource(
        []() -> std::optional<klgui::Color>
        {
            if (!CustomModuleProperties::HasCustomProperties())
            {
                return std::nullopt;
            }
            return CustomModuleProperties::SharedProperties()->BackgroundColor();
        });
    m_sessionLock = KLProcessLock::UserLock();
    ImportOldSettings();
    // Lines on standard input act as the user ("press <window> <button>"),
    // already during the launch: its disclaimer waits for the user's answer.
    // The user also copies and pastes through them.
    kldatatransceiver::RegisterClipboardCommandLine(klplatform::Pasteboard::General());
    klplatform::RegisterUserNotificationLine(klplatform::UserNotificationCenter::Default());
    m_standardInput.Start(
        [](const std::string& line)
        {
            const klplatform::WindowCommandAnswer answer =
                klplatform::HandleWindowCommandLine(line);
            if (!answer)
            {
                // The user learns why on the terminal; the log keeps neither
                // the line nor the answer: they may hold what a user typed.
                klplatform::PrintInputRefusal(answer.refusal);
                Log(L"KLAppDelegate: an input line did nothing", klhelper::LogLevelWarning);
            }
        });
    ContinueApplicationLaunch(std::nullopt);
}

void KLAppDelegate::ContinueApplicationLaunch(const std::optional<std::wstring>& permanentPassword)
{
    const bool withPassword = permanentPassword && !permanentPassword->empty();
    if (!IsRunningAsAgent() && !TakeInstanceLocks(withPassword))
    {
        return;
    }

    DummyThread dummy;
    std::thread([&dummy] { dummy.DoNothing(); }).join();

    // Before the main window: its first status already names a helper
    // program that cannot run.
    klnetwork::CheckHelperProgramsAtStart();
    m_main = std::make_shared<klgui::CMain>();
    if (!m_main->Startup())
    {
        klplatform::Application::Instance().Terminate();
        return;
    }

    ::KLUserDefaults::GetKLUserDefaults()->RegisterDeferredObservationKeyPaths();
    // After the mirror's own resolver of the user settings: a key both know
    // stays with the user settings.
    ::KLUserDefaults::GetKLUserDefaults()->AddSettingsResolver(
        std::make_shared<KLUserDefaultsMachineSettingsResolver>());
    RegisterPreferencePanes();
    m_buddyAccountProperties->RegisterObservers();
    // Once the user defaults answer from the settings.
    StartObservingBuddyLoginState();
    klgui::InstallSessionCommentLink();
    m_buddyClientReceiveListener = std::make_shared<BuddyClientReceiveListener>();

    if (!DisclaimerAccepted())
    {
        // Declined: the module does not run, so no main window.
        klplatform::Application::Instance().Terminate();
        return;
    }
    if (withPassword)
    {
        SRPPasswordWrapper::StoreSRPPassword(*permanentPassword, L"PermanentPassword");
    }
    const auto settings = klshared::GetUserSettings();
    if (IsRunningAsAgent() && settings && settings->GetInt(L"Security_PasswordStrength") == 0)
    {
        ServerGUIInterface::SharedInstance()->EnforcePasswordSecurity(1);
    }

    CreateMainWindowController();
    KLNotificationCenter::SharedInstance();

    if (const auto link = ServiceLink())
    {
        link->EnableCommandProcessing(true);
    }
    if (m_distributedCenter)
    {
        m_distributedObservations.push_back(m_distributedCenter->AddObserver(
            kComeToForegroundNotification,
            [this](const std::string&, const std::string&) { ComeToForeground(); }));
    }
    UpdateMenuBarItemImage();
    // Pictures replaced by a session that ended in a crash come back.
    klgui::KLMacWallpaper().ForceRestoreWallpaper();
    ShowMainWindowAtLaunch();
}

bool KLAppDelegate::TakeInstanceLocks(bool withPassword)
{
    auto globalLock = KLProcessLock::GlobalLock();
    if (globalLock->LockName().empty() || !m_sessionLock || m_sessionLock->LockName().empty())
    {
        // Without a private folder for its locks no instance could tell
        // that another runs on the same preference files.
        std::fputs(kNoPrivateFolder, stderr);
        std::fputs("\n", stderr);
        std::fflush(stderr);
        Log(klhelper::Utf8ToWString(kNoPrivateFolder), klhelper::LogLevelError);
        m_exitStatus = 1;
        klplatform::Application::Instance().Terminate();
        return false;
    }
    if (globalLock->IsLocked() && m_sessionLock && m_sessionLock->IsLocked())
    {
        m_protocolParser = std::make_shared<ProtocolParser>();
        globalLock.reset();
    }
    else
    {
        std::fputs(kAlreadyRunning, stdout);
        std::fputs("\n", stdout);
        std::fflush(stdout);
        klplatform::WriteSystemLog(kAlreadyRunning);
        Log(klhelper::Utf8ToWString(kAlreadyRunning), klhelper::LogLevelWarning);
        PostComeToForegroundNotification();
        m_protocolParserDummy = std::make_shared<ProtocolParserDummy>();
        m_shouldRestart = true;
        globalLock.reset();
        if (!withPassword)
        {
            return false;
        }
        klplatform::Application::Instance().Terminate();
    }
    return true;
}

void KLAppDelegate::CreateMainWindowController()
{
    SetMainWindowDelegateHooks({[this] { ShowMainWindow(); }, [this] { return IsTerminating(); },
                                [this](bool withoutConfirmation)
                                { SetShutdownWithoutConfirmation(withoutConfirmation); }});
    m_mainWindowController = std::make_shared<MainWindowPHController>(
        [this] { Shutdown(); },
        klgui::SupportWindowHooks([this] { StartCustomPockethelpBuddyLogin(); }));
    m_mainWindowController->AwakeFromNib();
    klgui::InstallPasswordPromptDialog(
        [controller = std::weak_ptr<MainWindowPHController>(m_mainWindowController)]
        {
            const auto alive = controller.lock();
            return alive ? alive->GetWindow()->GetNumber() : std::int64_t{0};
        });
    if (const auto mainWindow = klgui::CMainWindow::Get())
    {
        mainWindow->SetWindowController(m_mainWindowController);
    }
}

void KLAppDelegate::ShowMainWindowAtLaunch()
{
    const auto defaults = ::KLUserDefaults::GetKLUserDefaults();
    const std::wstring key = klhelper::Utf8ToWString(kShowMainWindowKey);
    if (IsRunningAsAgent() && !defaults->BoolForKey(key))
    {
        return;
    }
    if (m_mainWindowController)
    {
        m_mainWindowController->ShowWindow();
    }
    defaults->SetBool(false, key);
}

void KLAppDelegate::ApplicationDidFinishLaunching()
{
    if (!IsRunningAsAgent() && m_shouldRestart)
    {
        if (m_protocolParserDummy && m_protocolParserDummy->HasURL())
        {
            URLStarterBridge::SendURL(*m_protocolParserDummy->GetURL());
        }
        klplatform::Application::Instance().Terminate();
    }
    klplatform::Application::Instance().SetQuitEventHandler(
        [this](const std::string& reason) { ApplicationReceivedQuitAppleEvent(reason); });
    // One wake-up of its own in the program's run.
    klplatform::MainLoop::Instance().PostDelayed(kHeapTrimAfterLaunch,
                                                 [] { klplatform::ReturnFreedHeapToSystem(); });
}

void KLAppDelegate::RegisterSignalsHandler()
{
    klplatform::MainLoop::Instance().WatchSignals({SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGUSR1},
                                                  [this](int signal) { HandleSignal(signal); });
}

void KLAppDelegate::HandleSignal(int signal)
{
    klplatform::WriteSystemLogInfo(std::string("Kolmarinth received ") + SignalName(signal));
    if (signal == SIGUSR1)
    {
        std::abort();
    }
    klplatform::Application& application = klplatform::Application::Instance();
    if (!application.IsRunning())
    {
        return;
    }
    SetShutdownWithoutConfirmation(true);
    application.Terminate();
}

void KLAppDelegate::ApplicationReceivedQuitAppleEvent(const std::string& reason)
{
    Log(LogFormat(L"Received kAEQuitApplication, reason='%1%'") % klhelper::Utf8ToWString(reason),
        klhelper::LogLevelInfo);
    if (IsRunningAsAgent() && (reason == "quia" || reason == "rlgo"))
    {
        klplatform::Application::Instance().TerminateWithoutAsking();
        return;
    }
    Shutdown();
}

bool KLAppDelegate::ShouldTerminate()
{
    if (!m_shouldAskUserForConfirmation)
    {
        return true;
    }
    for (const auto& handler : m_shutdownConfirmationHandlers)
    {
        if (!handler->NeedsConfirmation())
        {
            continue;
        }
        const bool agreed = handler->AskForConfirmation();
        m_shouldAskUserForConfirmation = !agreed;
        if (!agreed)
        {
            return false;
        }
    }
    return true;
}

void KLAppDelegate::SetShutdownWithoutConfirmation(bool withoutConfirmation)
{
    if (withoutConfirmation)
    {
        m_shouldAskUserForConfirmation = false;
    }
}

void KLAppDelegate::RegisterShutdownConfirmationHandler(
    std::shared_ptr<IShutdownConfirmationHandler> handler)
{
    if (handler)
    {
        m_shutdownConfirmationHandlers.push_back(std::move(handler));
    }
}

void KLAppDelegate::Shutdown()
{
    if (m_terminating)
    {
        return;
    }
    m_terminating = true;
    Log(L"shutdown", klhelper::LogLevelInfo);
    if (!IsRunningAsAgent())
    {
        klplatform::Application::Instance().Terminate();
        return;
    }
    ServerGUIInterface::SharedInstance()->RemoveAllServerThreads();
    PreferenceController::ResetSharedInstance();
    if (const auto link = ServiceLink())
    {
        klhelper::BCommand command(klhelper::ipclink::Control_InterfaceNotice,
                                   klhelper::ipclink::ClassControl, nullptr);
        std::uint8_t user[4];
        klhelper::WriteLE32(user, ::getuid());
        command.AddParam(klhelper::ipccontrol::interfacenotice::kUserId, user, sizeof(user));
        link->SendCommand(command, klshared::ISettingsIpcEndpoint::kServiceProcessType);
    }
    klinterprocessbase::UnloadDesktopLaunchAgent(true);
    if (!klinterprocessbase::UnloadGuiLaunchAgent())
    {
        // The unload normally ends this process from outside; when it could
        // not be done, the agent ends itself rather than stay without a way out.
        Log(L"shutdown: the launch agent was not unloaded; terminating", klhelper::LogLevelWarning);
        klplatform::Application::Instance().TerminateWithoutAsking();
    }
}

KLAppDelegate::TerminateReply KLAppDelegate::ApplicationShouldTerminate()
{
    if (!ShouldTerminate())
    {
        return TerminateReply::Cancel;
    }
    klgui::KLMacWallpaper().ForceRestoreWallpaper();
    Log(L"applicationShouldTerminate", klhelper::LogLevelInfo);
    return TerminateReply::Now;
}

void KLAppDelegate::ApplicationWillTerminate()
{
    CrashReporterInformation::SetShutDownCrashReporterInfo();
    Log(L"applicationWillTerminate", klhelper::LogLevelInfo);
    klgui::RemovePasswordPromptDialog();
    m_terminating = true;
    m_standardInput.Stop();
    m_buddyAccountProperties->RemoveObservers();
    klgui::ReleaseSessionCommentLink();
    if (!IsRunningAsAgent())
    {
        ServerGUIInterface::SharedInstance()->RemoveAllServerThreads();
    }
    m_buddyClientReceiveListener.reset();
    PreferenceController::ResetSharedInstance();
    if (m_main)
    {
        m_main->ShutDownOnce();
        m_main->TerminateOnce();
        m_main.reset();
    }
    StopObservingNotifications();
    StopObservingMenuBarItemDefaults();
    StopObservingBuddyLoginState();
    klplatform::Application::Instance().SetQuitEventHandler(nullptr);
    m_mainWindowController.reset();
    m_statusIcon.reset();
    m_shutdownConfirmationHandlers.clear();
    m_urlStarterBridge.reset();
    m_protocolParser.reset();
    m_protocolParserDummy.reset();
    m_pasteboardDownloadController.reset();
    m_account.reset();
    m_buddyAccountProperties = MakeAccountProperties();
    KLSingletonTable::ResetSharedInstances();
    m_sessionLock.reset();
    ::KLUserDefaults::ResetKLUserDefaults();
}

void KLAppDelegate::SetMain(std::shared_ptr<klgui::CMain> main)
{
    m_main = std::move(main);
}

void KLAppDelegate::ImportOldSettings()
{
    using Storage = klhelper::StoragePlistOSX;
    klhelper::StoragePlistImport::Import(
        Storage::kMachineApplicationId, PreferenceUserScope::CurrentUser,
        PreferenceHostScope::AnyHost, Storage::kLegacyMachineApplicationId, false);
    klhelper::StoragePlistImport::Import(Storage::kApplicationId, PreferenceUserScope::CurrentUser,
                                         PreferenceHostScope::AnyHost,
                                         Storage::kLegacyApplicationId, false);
}

bool KLAppDelegate::ExistsSettings()
{
    using Storage = klhelper::StoragePlistOSX;
    const auto exists = [](const char* id, PreferenceUserScope user, PreferenceHostScope host)
    { return !klhelper::PreferenceDomain(id, user, host).CopyKeyList().empty(); };
    return exists(Storage::kApplicationId, PreferenceUserScope::AnyUser,
                  PreferenceHostScope::CurrentHost) ||
           exists(Storage::kMachineApplicationId, PreferenceUserScope::CurrentUser,
                  PreferenceHostScope::AnyHost) ||
           exists(Storage::kLegacyApplicationId, PreferenceUserScope::AnyUser,
                  PreferenceHostScope::CurrentHost) ||
           exists(Storage::kLegacyMachineApplicationId, PreferenceUserScope::CurrentUser,
                  PreferenceHostScope::AnyHost);
}

bool KLAppDelegate::IsPasswordDefined()
{
    const bool agent = IsRunningAsAgent();
    const auto user = agent ? PreferenceUserScope::AnyUser : PreferenceUserScope::CurrentUser;
    const auto host = agent ? PreferenceHostScope::CurrentHost : PreferenceHostScope::AnyHost;
    const char* const domain = klhelper::StoragePlistOSX::kApplicationId;
    return klhelper::StoragePlistImport::HasKey("PermanentPassword", domain, user, host) ||
           klhelper::StoragePlistImport::HasKey(klhelper::StoragePlistImport::kExportedPasswordKey,
                                                domain, user, host);
}

void KLAppDelegate::RegisterPreferencePanes()
{
    // Before the options window is made: its pages come from the classes.
    for (const char* pane :
         {"PreferencesGeneralPHPMViewController", "PreferencesAudioConferencingViewController",
          "PreferencesVideoViewController"})
    {
        PreferenceController::RegisterClass(pane);
    }
}
