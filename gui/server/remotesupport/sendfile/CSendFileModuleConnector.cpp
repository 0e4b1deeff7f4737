/*
 * Links a session's send-file module to the user through one tray notification and a few modal
 * boxes. Once the session reports the module as initialised, the connector fetches it and hands
 * itself over as receiver; from then on the module drives it through the receiver methods. Control
 * flows back on one path: closing an abortable notification queues a question on the main thread,
 * and only its Abort button reaches the module. One non-recursive mutex covers the module pointer,
 * the box list and the notification fields, so the module and the boxes are called with it
 * released.
 */
#include "gui/server/remotesupport/sendfile/CSendFileModuleConnector.h"

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/server/ServerMessageBoxes.h"
#include "platform/application/services/UrlOpener.h"

namespace klgui
{
namespace
{

using klremotesupport::ISendFileModuleUIReceiver;
using klshared::IMessageBox;

constexpr std::uint32_t kNotificationFlags = 1 | 2;
constexpr int kNotificationKind = 4;
constexpr int kRunningKind = 2;
constexpr int kEndedKind = 1;
constexpr int kStateInProgress = 1;
constexpr int kStateEnded = 2;
constexpr int kStateFailed = 3;
constexpr int kErrorIcon = 2;

// Only a forward slash separates. "/data/in/a.txt" gives "a.txt", "a.txt" comes back whole, and
// "/data/in/" gives an empty string, for which UpdateStatus opens the target folder itself.
std::wstring LastPathComponent(const std::wstring& path)
{
    const std::wstring::size_type slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The pressed button of a question as the module's choice: 0 cancels the
// transfer (3), 1 and 2 are themselves, anything else (a box closed without
// a button) is 0.
int ChoiceOfButton(int button)
{
    switch (button)
    {
        case 0:
            return 3;
        case 1:
            return 1;
        case 2:
            return 2;
        default:
            return 0;
    }
}

// Fills just the members the caller left empty. The constructor stores the result as const, which
// is why the other methods call the members without testing them first.
SendFileConnectorEnvironment WithDefaults(SendFileConnectorEnvironment environment)
{
    if (!environment.translate)
    {
        environment.translate = [](const wchar_t* id) { return TranslateStringID(id); };
    }
    if (!environment.createBox)
    {
        environment.createBox = [] { return CreateServerMessageBox(); };
    }
    if (!environment.postToMainThread)
    {
        environment.postToMainThread = [](std::function<void()> work)
        {
            if (const auto mainThread = GetMainThreadCall())
            {
                mainThread->Post(work);
                return;
            }
            klhelper::Log(L"CSendFileModuleConnector: no main thread to run on; dropped",
                          klhelper::LogLevelWarning);
        };
    }
    if (!environment.isMainThread)
    {
        environment.isMainThread = []
        {
            // Having no dispatcher counts as not being on the main thread. DisplayError then posts
            // its text, and the default post function drops it with a warning instead of showing a
            // box.
            const auto mainThread = GetMainThreadCall();
            return mainThread && mainThread->IsMainThread();
        };
    }
    if (!environment.showNotification)
    {
        environment.showNotification = [](const std::shared_ptr<TrayNotificationData>& data)
        { TrayNotification::Show(data); };
    }
    if (!environment.showInFileManager)
    {
        environment.showInFileManager = [](const std::wstring& path)
        { klplatform::OpenWithDefaultApplication("file://" + klhelper::WStringToUtf8(path)); };
    }
    return environment;
}

}  // namespace

CSendFileModuleConnector::CSendFileModuleConnector(int sessionID,
                                                   SendFileConnectorEnvironment environment)
    : CRSModuleConnectorBase(sessionID, true),
      m_environment(WithDefaults(std::move(environment))),
      m_notification(std::make_shared<TrayNotificationData>())
{
}

CSendFileModuleConnector::~CSendFileModuleConnector()
{
    CloseAllDialogs();
}

std::wstring CSendFileModuleConnector::Translate(const wchar_t* stringId) const
{
    return m_environment.translate(stringId);
}

// Hands out a copy of the pointer, so callers use the module after the lock is released and the
// module is free to call back into methods that take the same mutex.
std::shared_ptr<klremotesupport::CSendFileModule_Base> CSendFileModuleConnector::GetModule() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_module;
}

void CSendFileModuleConnector::SetModule(
    std::shared_ptr<klremotesupport::CSendFileModule_Base> module)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_module = std::move(module);
}

void CSendFileModuleConnector::OnConnectedModuleStateChanged(int state)
{
    if (state != static_cast<int>(klremotesupport::RunStateInitialized))
    {
        return;
    }
    // SetReceiverInModule reads the pointer that FetchModule stores, so the fetch comes first. If
    // it finds no module, the second call logs that and returns.
    FetchModule();
    SetReceiverInModule();
}

void CSendFileModuleConnector::SetReceiverInModule()
{
    const auto module = GetModule();
    if (!module)
    {
        klhelper::Log(L"CSendFileModuleConnector::SetReceiverInModule: Module not available",
                      klhelper::LogLevelInfo);
        return;
    }
    module->SetReceiver(std::weak_ptr<ISendFileModuleUIReceiver>(shared_from_this()));
}

void CSendFileModuleConnector::UpdateStatus(const klremotesupport::SendFileStatus& status)
{
    // Weak because the connector owns the notification record and the record stores the handler
    // made from this pointer; a strong one would form a cycle that keeps the connector alive.
    const std::weak_ptr<CSendFileModuleConnector> weak = weak_from_this();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        TrayNotificationData& notice = *m_notification;
        notice.infoTitle = Translate(L"IDS_BUDDY_SEND_FILE");
        notice.text = status.text;
        notice.progress = status.percent;
        // The record is reused, so without this reset the timeout of an earlier ended transfer
        // would carry over to the next running one.
        notice.timeoutMilliseconds = 0;
        notice.flags |= kNotificationFlags;
        notice.kind = kNotificationKind;
        const std::wstring displayName = LastPathComponent(status.filePath);
        // Example: an ended, successful status for "/src/a.txt" with target "/home/in" sets state
        // 2 and a timeout of 60000, and a click opens "/home/in/a.txt". Without success it gets
        // 20000 and no click action. A kind that is neither running nor ended is shown as failed
        // and keeps the timeout of 0.
        if (status.kind == kRunningKind)
        {
            notice.state = kStateInProgress;
            notice.detailText = displayName;
        }
        else if (status.kind == kEndedKind)
        {
            notice.state = kStateEnded;
            notice.timeoutMilliseconds =
                status.successful ? kSucceededTimeoutMilliseconds : kFailedTimeoutMilliseconds;
        }
        else
        {
            notice.state = kStateFailed;
        }
        notice.closeHandler = nullptr;
        if (status.abortable)
        {
            notice.closeHandler = [weak] { AbortSendFileCallback(weak); };
        }
        // Only a successful transfer into a known folder has a click action.
        notice.clickHandler = nullptr;
        if (status.successful && !status.targetDirectory.empty())
        {
            const std::wstring shown = displayName.empty()
                                           ? status.targetDirectory
                                           : status.targetDirectory + L"/" + displayName;
            // The handler takes copies of the function and the path, so a click does not depend on
            // the connector still existing.
            const auto showInFileManager = m_environment.showInFileManager;
            notice.clickHandler = [showInFileManager, shown] { showInFileManager(shown); };
        }
        notice.extraFlag = status.extraFlag;
    }
    m_environment.showNotification(m_notification);
}

void CSendFileModuleConnector::AbortSendFileCallback(
    const std::weak_ptr<CSendFileModuleConnector>& weak)
{
    const auto self = weak.lock();
    if (!self)
    {
        klhelper::Log(L"CSendFileModuleConnector::AbortSendFileCallback: weak pointer has expired!",
                      klhelper::LogLevelError);
        return;
    }
    self->m_environment.postToMainThread(
        [self]
        {
            // Buttons count from 0, so Continue answers 0 and Abort answers 1. A result other than
            // 1, including the timer's 0, leaves the transfer running.
            if (self->AskAbortQuestion() != 1)
            {
                return;
            }
            if (const auto module = self->GetModule())
            {
                module->Abort();
            }
        });
}

std::shared_ptr<IMessageBox> CSendFileModuleConnector::NewBox()
{
    std::shared_ptr<IMessageBox> box = m_environment.createBox();
    if (!box)
    {
        klhelper::Log(
            L"CSendFileModuleConnector: no message box can be shown; the question "
            L"answers as a closed box",
            klhelper::LogLevelWarning);
        return nullptr;
    }
    box->SetTitle(Translate(L"IDS_SEND_FILE_CAPTION"));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Listed before the caller shows it, so CloseAllDialogs can reach a box while a thread is
    // blocked in its ShowModal.
    m_openBoxes.push_back(box);
    return box;
}

int CSendFileModuleConnector::AskAbortQuestion()
{
    const auto box = NewBox();
    if (!box)
    {
        return IMessageBox::kNoAnswer;
    }
    box->SetMessage(Translate(L"IDS_SENDFILE_ABORT_TRANSFER_QUESTION"));
    box->SetButton1ID(L"IDS_CONTINUE", nullptr);
    box->SetButton2ID(L"IDS_ABORT", nullptr);
    box->SetFocusButton(0);
    box->SetTimer(kAbortQuestionSeconds, 0);
    return box->ShowModal();
}

void CSendFileModuleConnector::DisplayError(const std::wstring& text)
{
    if (!m_environment.isMainThread())
    {
        // Off the main thread the call reposts itself and returns without waiting for the user.
        // The text is captured by value because the caller's string may be gone when the work
        // runs.
        m_environment.postToMainThread([self = shared_from_this(), text]
                                       { self->DisplayError(text); });
        return;
    }
    const auto box = NewBox();
    if (!box)
    {
        return;
    }
    box->SetMessage(text);
    box->SetButton1ID(L"IDS_OK", nullptr);
    box->SetFocusButton(0);
    box->SetIcon(kErrorIcon);
    box->ShowModal();
}

std::pair<ISendFileModuleUIReceiver::ConflictResolutionChoice, bool>
CSendFileModuleConnector::AskFileAlreadyExists(const std::wstring& fileName, int conflictCount)
{
    const auto box = NewBox();
    if (!box)
    {
        return {ConflictUndecided, false};
    }
    box->SetMessage(Translate(L"IDS_FS_ALREADY_EXIST") + L"\n\t" + fileName + L"\n\n" +
                    Translate(L"IDS_FS_HOWTO_PROCEED"));
    box->SetButton1ID(L"IDS_FS_CANCEL_FILETRANSFER", nullptr);
    box->SetButton2ID(L"IDS_FS_SKIP_FILES", nullptr);
    box->SetButton3ID(L"IDS_FS_OVERWRITE_FILES", nullptr);
    box->SetFocusButton(0);
    // With one conflict there is nothing else to apply the answer to, so the check box gets no
    // title.
    if (conflictCount > 1)
    {
        box->SetCheckButtonTitle(
            (klhelper::LogFormat(Translate(L"IDS_FS_APPLY_FOR_CONFLICTS")) % conflictCount).Str());
    }
    // Cancel is button 0 and becomes 3, Skip stays 1 and Overwrite stays 2. The check box is read
    // after ShowModal returns, so it holds what the user left it at.
    const int choice = ChoiceOfButton(box->ShowModal());
    return {static_cast<ConflictResolutionChoice>(choice), box->GetCheckButtonState()};
}

std::pair<ISendFileModuleUIReceiver::ReceiveFilesChoice, bool>
CSendFileModuleConnector::AskReceiveOfferedFiles(const std::wstring& firstFileName, int fileCount,
                                                 const std::wstring& senderName)
{
    const auto box = NewBox();
    if (!box)
    {
        return {ReceiveUndecided, false};
    }
    // The translated text receives sender, count and first file name in this order, which differs
    // from the parameter order; the placeholders in the string depend on it.
    box->SetMessage((klhelper::LogFormat(Translate(L"IDS_SENDFILE_MORE_FILES_QUESTION")) %
                     senderName % fileCount % firstFileName)
                        .Str() +
                    L"\n\n" + Translate(L"IDS_FS_HOWTO_PROCEED"));
    box->SetButton1ID(L"IDS_FS_CANCEL_FILETRANSFER", nullptr);
    box->SetButton2ID(L"IDS_DENY", nullptr);
    box->SetButton3ID(L"IDS_FT_ALLOW", nullptr);
    box->SetFocusButton(0);
    box->SetCheckButtonTitle(Translate(L"IDS_SENDFILE_MORE_FILES_NOASK"));
    const int choice = ChoiceOfButton(box->ShowModal());
    return {static_cast<ReceiveFilesChoice>(choice), box->GetCheckButtonState()};
}

void CSendFileModuleConnector::CloseAllDialogs()
{
    std::vector<std::shared_ptr<IMessageBox>> boxes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The boxes are closed from a copy with the mutex released, so a Close that leads back
        // into a locking method cannot deadlock. The copied pointers also keep the boxes alive
        // during the loop.
        boxes = m_openBoxes;
    }
    for (const auto& box : boxes)
    {
        box->Close();
    }
}

void CSendFileModuleConnector_Server::RegisterModuleStateListener()
{
    const auto manager =
        klremotesupport::RSModuleManager_Server::GetOrCreateForSession(m_sessionID);
    if (!manager)
    {
        klhelper::Log(
            L"CRSModuleConnectorBase::RegisterModuleStateListener: pointer to module "
            L"manager is null",
            klhelper::LogLevelError);
    }
    else if (m_registerListener)
    {
        manager->RegisterModuleStateListener(
            std::weak_ptr<klremotesupport::IModuleStateListener>(shared_from_this()));
    }
    m_state = kStateRegistered;
}

void CSendFileModuleConnector_Server::FetchModule()
{
    SetModule(GetModuleObject());
}

std::shared_ptr<CSendFileModuleConnector> CreateSendFileModuleConnector(
    int sessionID, SendFileConnectorEnvironment environment)
{
    auto connector =
        std::make_shared<CSendFileModuleConnector_Server>(sessionID, std::move(environment));
    // Registration is a separate step after make_shared because it calls shared_from_this, which
    // throws while no shared_ptr owns the object, as would be the case in the constructor.
    connector->RegisterModuleStateListener();
    return connector;
}

}  // namespace klgui
