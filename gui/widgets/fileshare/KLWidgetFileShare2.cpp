/*
 * Connects the file-share widget's view with the controllers of the current session. Controller
 * events add, refresh or remove entries in the map of known files and reach the view as item
 * updates or message boxes; the user's requests go the other way, to the file box or the cloud
 * controller, which are looked up anew for each call and may be absent. The cloud picker takes a
 * longer path: authentications are requested, the window opens on the main thread, and its answers
 * come back as JSON. The callbacks given to the account, the controller and the picker hold the
 * widget weakly.
 */
#include "gui/widgets/fileshare/KLWidgetFileShare2.h"

#include <utility>

#include <boost/signals2/connection.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/TranslateStringID.h"
#include "app/ui/Translation.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "datatransfer/cloudstorage/CloudStorageFileController.h"
#include "datatransfer/filesharing/DTFileController.h"
#include "datatransfer/gui/cloudstorage/CloudStorageWebserviceRevisionLogger.h"
#include "datatransfer/transceiver/DataTransceiverManager.h"
#include "gui/webview/CloudStorageWebView.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/fileshare/CloudFilePickerAnswers.h"
#include "gui/widgets/fileshare/FileShareAccount.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"

namespace klgui
{
namespace sharing = kldatatransceiver::FileSharing;
namespace cloud = kldatatransceiver::CloudStorage;

namespace
{

// The cast gives null both when there is no manager and when it is of another type, so callers
// need to test only the returned pointer.
std::shared_ptr<kldatatransceiver::DataTransceiverManager> DataTransceiverOf(
    const std::shared_ptr<CServerClientBaseGUI>& session)
{
    return session ? std::dynamic_pointer_cast<kldatatransceiver::DataTransceiverManager>(
                         session->GetDataTransceiverManagerPtr())
                   : nullptr;
}

std::wstring Translated(const wchar_t* identifier, const std::vector<std::wstring>& arguments)
{
    return klui::StringWithFormatId(identifier, arguments);
}

}  // namespace

KLWidgetFileShare2::KLWidgetFileShare2() : IKLWidget(kSessionKindUnset) {}

KLWidgetFileShare2::~KLWidgetFileShare2()
{
    CloseCloudFilePicker();
    // Destroying the scoped connection disconnects the slot. A call that was already posted to the
    // main thread holds only a weak pointer and finds no widget.
    m_loginStateConnection.reset();
}

// Needs a widget that a shared_ptr already owns, because weak_from_this is empty before that; the
// constructor could not do this work. The account link is read once here, so one installed later
// is not followed unless this runs again, which then replaces the former connection.
void KLWidgetFileShare2::InitWidget()
{
    const auto account = FileShareAccount::Get();
    if (!account || !account->connectLoginState)
    {
        return;
    }
    const std::weak_ptr<KLWidgetFileShare2> weak = weak_from_this();
    m_loginStateConnection =
        std::make_unique<boost::signals2::scoped_connection>(account->connectLoginState(
            [weak](int state)
            {
                // Signing in needs no reaction, so that state ends here on the signal's own thread
                // and nothing is posted.
                if (state == FileShareAccount::kLoggedIn)
                {
                    return;
                }
                // The picker is a window: it closes on the main thread.
                MainThreadPoster()(
                    [weak, state]
                    {
                        if (const auto self = weak.lock())
                        {
                            self->OnLoginStateChanged(state);
                        }
                    });
            }));
}

// Every value other than 4 counts as not signed in: state 3 closes the picker just as state 0
// does. Called from the slot, it runs on the main thread.
void KLWidgetFileShare2::OnLoginStateChanged(int state)
{
    if (state != FileShareAccount::kLoggedIn)
    {
        CloseCloudFilePicker();
    }
}

void KLWidgetFileShare2::OnSessionAdded(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    if (const auto alive = session.lock())
    {
        alive->ConnectFileSharingToWidgets();
    }
}

// Returns null when the session, its manager or the controller is missing. The manager gives out a
// weak reference, and locking it keeps the controller alive for as long as the caller holds the
// result.
std::shared_ptr<sharing::DTFileController> KLWidgetFileShare2::FileBoxController() const
{
    const auto manager = DataTransceiverOf(GetSession());
    return manager ? manager->GetFileShareController().lock() : nullptr;
}

std::shared_ptr<cloud::CloudStorageFileController> KLWidgetFileShare2::CloudController() const
{
    const auto manager = DataTransceiverOf(GetSession());
    return manager ? manager->GetCloudStorageFileController().lock() : nullptr;
}

// The controller that sent the event is ignored; where a limit has to be named, the current
// session's controller is asked.
void KLWidgetFileShare2::OnFSUpdateEvent(const std::weak_ptr<sharing::IFileShareController>&,
                                         const sharing::FSUpdateEvent& event)
{
    switch (event)
    {
        // Each of these three events leads to a new check whether sharing is allowed, since the
        // answer depends on the session and its rights.
        case sharing::FSUpdateObserverAdded:
        case sharing::FSUpdateRightsChanged:
        case sharing::FSUpdateListChanged:
            UpdateCanShare();
            break;
        case sharing::FSUpdateFileNotAvailable:
            ShowMessage(TranslateStringID(L"IDS_FS_CHOSENFILE_NOT_AVAILABLE"));
            break;
        case sharing::FSUpdateFileTooLarge:
            // The message has to name the limit, which only the controller knows, so without a
            // controller no message appears.
            if (const auto controller = FileBoxController())
            {
                ShowMessage(
                    Translated(L"IDS_FS_FILESIZE_ERROR", {controller->GetMaxFileSizeText()}));
            }
            break;
        case sharing::FSUpdateIsDirectory:
            ShowMessage(TranslateStringID(L"IDS_FS_ISDIR_ERROR"));
            break;
        case sharing::FSUpdateTooManyFiles:
            if (const auto controller = FileBoxController())
            {
                ShowMessage(Translated(L"IDS_FS_TOO_MANY_FILES",
                                       {std::to_wstring(controller->GetMaxFileCount())}));
            }
            break;
        default:
            break;
    }
}

// The return value tells the controller whether the widget has taken over the question of
// overwriting a file. All other events return false, including those for which a message was
// shown.
bool KLWidgetFileShare2::OnFSFileInfoEvent(const sharing::FSFileInfoEvent& event,
                                           std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    // This copy keeps the container alive until the method ends, even if its entry leaves the map
    // while a message box is up.
    const std::shared_ptr<FileInfoContainer> file =
        found == m_files.end() ? nullptr : found->second;
    switch (event)
    {
        case sharing::FSFileInfoRemoved:
            // The view drops the item even when the widget never knew the id.
            UpdateFileItem(kFileItemRemoved, fileId);
            // Erased only after the view was told, so that during the update the view can still
            // fetch the container by its id.
            m_files.erase(fileId);
            break;
        case sharing::FSFileInfoProgress:
            // Passed on without looking at the map or refreshing the container, unlike a change of
            // the description.
            UpdateFileItem(kFileItemProgressChanged, fileId);
            break;
        case sharing::FSFileInfoChanged:
            if (file)
            {
                // Refreshed before the view is told, so that the view reads the new values when it
                // reacts.
                file->Refresh();
                UpdateFileItem(kFileItemDescriptionChanged, fileId);
            }
            break;
        case sharing::FSFileInfoNotAvailable:
            // This event is worth a message even for an unknown file, where a general text takes
            // the place of the name and owner. The access and write errors below need the file's
            // name and stay silent without it.
            if (file)
            {
                ShowMessage(Translated(L"IDS_FS_DOWLOADINGFILE_NOT_AVAILABLE",
                                       {file->GetName(), file->GetOwnerName()}));
            }
            else
            {
                ShowMessage(Translated(L"IDS_DOWNLOADING_NOT_AVAILABLE",
                                       {TranslateStringID(L"IDS_UNKNOWN_PARTNER")}));
            }
            break;
        case sharing::FSFileInfoAccessDenied:
            if (file)
            {
                ShowMessage(Translated(L"IDS_FS_ACCESS_DENIED_ERROR", {file->GetName()}));
            }
            break;
        case sharing::FSFileInfoWriteFailed:
            if (file)
            {
                ShowMessage(Translated(L"IDS_FS_WRITEFILE_ERROR", {file->GetName()}));
            }
            break;
        case sharing::FSFileInfoConfirmOverwrite:
            // Taken over only when the user was asked: for a file the widget
            // does not know, the controller's own handling must go on.
            return HandleFileExists(fileId);
        default:
            break;
    }
    return false;
}

bool KLWidgetFileShare2::HandleFileExists(std::uint32_t fileId)
{
    const auto found = m_files.find(fileId);
    if (found == m_files.end())
    {
        return false;
    }
    // The container stays alive while the box is up, even if the file goes.
    const std::shared_ptr<FileInfoContainer> file = found->second;
    const std::filesystem::path target(file->GetLocalFilePath());
    if (AskOverwrite(klhelper::Utf8ToWString(target.string())) == kOverwriteReplace)
    {
        // Download takes the folder and not the file's path: for "/d/a.txt" it gets "/d". The
        // question above shows the full path.
        file->Download(target.parent_path(), true);
    }
    // Also true when the user keeps the existing file. The question has been answered, and false
    // would hand it back to the controller's own handling.
    return true;
}

// An id that is already in the map is ignored, so a file reported twice, once by its event and
// once by OnObserverAdded, still gives a single item. A controller or record that has gone by now
// adds nothing.
void KLWidgetFileShare2::OnFileAdded(const std::weak_ptr<sharing::IFileShareController>& controller,
                                     std::uint32_t fileId)
{
    const auto offering = controller.lock();
    if (!offering || m_files.count(fileId) != 0)
    {
        return;
    }
    const auto record = offering->GetFileInfo(fileId);
    if (!record)
    {
        return;
    }
    // The entry is made before the view hears of it, so the view can look the file up by its id at
    // once. The container gets the weak reference to the controller, not the locked one.
    m_files.emplace(fileId, std::make_shared<FileInfoContainer>(record, controller));
    UpdateFileItem(kFileItemAdded, fileId);
}

void KLWidgetFileShare2::OnObserverAdded()
{
    RefreshCloudFiles();
    if (const auto controller = FileBoxController())
    {
        const std::weak_ptr<sharing::IFileShareController> offering =
            std::static_pointer_cast<sharing::IFileShareController>(controller);
        // Sends the files the controller already holds through the same path as newly added ones,
        // which also filters out those the widget knows.
        for (const auto& record : controller->GetFileInfos())
        {
            OnFileAdded(offering, record->GetId());
        }
    }
}

void KLWidgetFileShare2::RefreshCloudFiles()
{
    if (const auto controller = CloudController())
    {
        controller->RefreshVisibility();
    }
}

// Without a view the text goes to the log, so the reason for a refused or failed transfer is not
// lost.
void KLWidgetFileShare2::ShowMessage(const std::wstring& text)
{
    if (const auto view = GetView())
    {
        view->ShowMessageBox(text, TranslateStringID(L"IDS_FILESHARE_CAPTION"));
        return;
    }
    klhelper::Log(L"KLWidgetFileShare2::ShowMessage: no view for \"" + text + L"\"",
                  klhelper::LogLevelWarning);
}

void KLWidgetFileShare2::ShareFiles(const PathList& paths)
{
    const auto controller = FileBoxController();
    if (!controller || paths.empty())
    {
        return;
    }
    std::vector<std::string> utf8;
    utf8.reserve(paths.size());
    for (const std::filesystem::path& path : paths)
    {
        // On POSIX systems string() returns the bytes of the path unchanged, with no conversion in
        // between.
        utf8.push_back(path.string());
    }
    controller->ShareFiles(utf8);
}

void KLWidgetFileShare2::AddCloudFiles(const cloud::CloudFileInfoList& files)
{
    if (const auto controller = CloudController())
    {
        controller->ShareCloudFiles(files);
    }
}

// Asks for the opposite of the value the manager holds now. Since that value changes only after
// the command went out, a failed send makes the next call ask for the same change again.
void KLWidgetFileShare2::ToggleShareFilesWithAll()
{
    const auto participants = GetParticipantManager();
    if (!participants)
    {
        return;
    }
    // The manager sends the meeting-option command to the network side and
    // keeps the new value only once it went.
    participants->SetMeetingSetting(kShareWithAllSetting,
                                    !participants->GetMeetingSetting(kShareWithAllSetting));
}

// The connection mode decides which rule applies: in a meeting it is the participant's own right,
// in other sessions the access control of the session. Without a session, its connection
// parameters or, in a meeting, the participant manager, the answer is no.
bool KLWidgetFileShare2::CanShare() const
{
    const auto session = GetSession();
    const auto connectParam = session ? session->GetConnectParam() : nullptr;
    if (!connectParam)
    {
        return false;
    }
    if (connectParam->GetConnectionMode() == klshared::kMeetingConnection)
    {
        const auto participants = session->GetParticipantManager();
        if (!participants)
        {
            return false;
        }
        const klhelper::ParticipantIdentifier own = participants->GetMyParticipantIdentifier();
        // Either form of right 11 is enough, the effective one or the plain one.
        return participants->CanParticipantEffectiveRight11Send(own) ||
               participants->CanParticipantRight11Send(own);
    }
    // Only the value 0 permits sharing; 1 or 2 both give false.
    return session->GetAccessControl().GetShareMyFiles() == 0;
}

std::shared_ptr<KLWidgetFileShare2::FileInfoContainer> KLWidgetFileShare2::GetFileInfoContainer(
    std::uint32_t fileId) const
{
    const auto found = m_files.find(fileId);
    return found == m_files.end() ? nullptr : found->second;
}

// Returns a copy of the ids, so a caller can add or remove files while it walks through them.
std::vector<std::uint32_t> KLWidgetFileShare2::GetFileIds() const
{
    std::vector<std::uint32_t> ids;
    ids.reserve(m_files.size());
    for (const auto& entry : m_files)
    {
        ids.push_back(entry.first);
    }
    return ids;
}

void KLWidgetFileShare2::ShowCloudFilePicker(const std::wstring& provider)
{
    const auto controller = CloudController();
    // A missing cloud controller does not stop the picker: it opens at once instead of waiting for
    // the authentications.
    if (!controller)
    {
        OpenCloudFilePicker(provider, std::wstring());
        return;
    }
    // The answer comes through a callback that may run after the widget has gone, hence the weak
    // pointer. OpenCloudFilePicker moves itself to the main thread, so the callback's thread does
    // not matter.
    const std::weak_ptr<KLWidgetFileShare2> weak = weak_from_this();
    controller->RequestCloudStorageAuthentications(
        [weak, provider](const std::wstring& authentications)
        {
            if (const auto self = weak.lock())
            {
                self->OpenCloudFilePicker(provider, authentications);
            }
        });
}

void KLWidgetFileShare2::OpenCloudFilePicker(const std::wstring& provider,
                                             const std::wstring& authentications)
{
    const auto mainThread = GetMainThreadCall();
    if (mainThread && !mainThread->IsMainThread())
    {
        // Here the strong pointer is deliberate in its effect: the widget stays alive until the
        // posted call has run. That call enters this method again and then passes the thread test.
        const std::shared_ptr<KLWidgetFileShare2> self = shared_from_this();
        mainThread->Post([self, provider, authentications]
                         { self->OpenCloudFilePicker(provider, authentications); });
        return;
    }
    // Made on first use and then kept. The logging call below runs on each request, also when the
    // picker is already open.
    if (!m_revisionLogger)
    {
        m_revisionLogger = std::make_shared<CloudStorage::CloudStorageWebserviceRevisionLogger>();
    }
    m_revisionLogger->LogCloudStorageWebserviceRevisionAsync();
    // An open picker is kept and just shown again; the provider and the authentications are used
    // only when a new one is opened. A picker that was closed is replaced, not reopened.
    if (!m_cloudFilePicker || !m_cloudFilePicker->IsOpen())
    {
        m_cloudFilePicker = CreateCloudFilePicker();
        if (!m_cloudFilePicker)
        {
            klhelper::Log(L"KLWidgetFileShare2: the cloud file picker could not be made",
                          klhelper::LogLevelWarning);
            return;
        }
        // The widget holds the picker, so callbacks with a shared pointer back to the widget would
        // form a cycle, and neither of the two would be freed.
        const std::weak_ptr<KLWidgetFileShare2> weak = weak_from_this();
        m_cloudFilePicker->Open(
            authentications, provider,
            [weak](const std::wstring& json)
            {
                if (const auto self = weak.lock())
                {
                    self->OnCloudFilePicker_AuthenticationChanged(json);
                }
            },
            [weak](const std::wstring& json)
            {
                if (const auto self = weak.lock())
                {
                    self->OnCloudFilePicker_FilesSelected(json);
                }
            });
    }
    m_cloudFilePicker->Show();
}

// Stores what the picker reports and then sends the picker on with the authentications that the
// controller returns. An answer that yields no authentication is dropped, and so is one that
// arrives without a cloud controller.
void KLWidgetFileShare2::OnCloudFilePicker_AuthenticationChanged(const std::wstring& json)
{
    const auto authentication = ReadPickerAuthentication(json);
    const auto controller = CloudController();
    if (!authentication || !controller)
    {
        return;
    }
    const std::weak_ptr<KLWidgetFileShare2> weak = weak_from_this();
    const std::wstring provider = authentication->provider;
    controller->SaveCloudStorageAuthentication(*authentication,
                                               [weak, provider](const std::wstring& authentications)
                                               {
                                                   // The controller's answer may come on another
                                                   // thread, while the window belongs to the main
                                                   // thread. The widget and its picker are looked up
                                                   // only there, because either may have gone in the
                                                   // meantime.
                                                   MainThreadPoster()(
                                                       [weak, provider, authentications]
                                                       {
                                                           const auto self = weak.lock();
                                                           if (self && self->m_cloudFilePicker)
                                                           {
                                                               self->m_cloudFilePicker->Navigate(
                                                                   authentications, provider);
                                                           }
                                                       });
                                               });
}

// An answer without files shares nothing but still closes the picker, so the window does not stay
// open after an empty selection.
void KLWidgetFileShare2::OnCloudFilePicker_FilesSelected(const std::wstring& json)
{
    const cloud::CloudFileInfoList files = ReadPickerFiles(json);
    if (!files.empty())
    {
        AddCloudFiles(files);
    }
    CloseCloudFilePicker();
}

// Closes the window but keeps the pointer, and OpenCloudFilePicker recognises a closed picker by
// IsOpen. This can run inside one of the picker's own callbacks, where resetting the pointer could
// destroy the picker during its call.
void KLWidgetFileShare2::CloseCloudFilePicker()
{
    if (m_cloudFilePicker)
    {
        m_cloudFilePicker->Close();
    }
}

}  // namespace klgui
