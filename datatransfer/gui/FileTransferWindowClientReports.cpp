// The client's file-transfer window's reports from the client thread: the
// log, the progress of a running operation, its end, and the questions
// about a file that exists or fails.
#include <filesystem>
#include <sstream>

#include "app/dispatch/MainThreadCall.h"
#include "app/text/ClientBaseText.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "datatransfer/gui/FileTransferWindowClient.h"
#include "datatransfer/gui/FileTransferWindowText.h"
#include "datatransfer/gui/FiletransferController.h"
#include "datatransfer/gui/transferlog/FileTransferLogLine.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

namespace klgui
{
namespace
{
using filetransferwindow::Joined;
using filetransferwindow::Text;
using filetransferwindow::WideText;

// Message-box buttons by kind.
constexpr int kButtonCancel = 2;
// These kinds are not the values the questions below return, though the numbers overlap. Kind 5 is
// Overwrite and kind 6 is Skip, while AskFileExists returns 5 to skip a file and 6 to cancel.
constexpr int kButtonOverwrite = 5;
constexpr int kButtonSkip = 6;
constexpr int kButtonOverwriteAll = 11;
constexpr int kButtonAbort = 35;
constexpr int kButtonContinue = 37;

// Takes its text by value and wraps that copy in place. Paths and numbers put into a right-to-left
// translation need the embedding, or the bidirectional rules may show their parts in another
// order.
std::wstring Wrapped(std::wstring text)
{
    klclientbase::WrapLeftToRightEmbedding(text);
    return text;
}

// Both sizes in the file-exists question go through here, so they are formatted alike and can be
// compared at a glance.
std::wstring SizeForQuestion(std::uint64_t size)
{
    return klhelper::CFileManager::FormatFileSize(size, 0, klhelper::CFileManager::kNoDigitLimit,
                                                  1024, false);
}
}  // namespace

// Each report from the client thread that needs no answer goes through here. `self` keeps the
// object alive until the report has run, so the object must already be owned by a shared_ptr.
// Whether the window is closed is tested when the report runs, not when it is posted. The lock is
// released again before the report starts, so a report that touches shared state takes it itself
// and usually tests m_closed once more.
void FileTransferWindowClient::PostToMainThread(
    std::function<void(FileTransferWindowClient&)> report)
{
    const auto self = shared_from_this();
    const auto run = [self, report]
    {
        // Dropped once the window is closed; before it is shown the
        // listings are kept for it.
        bool closed;
        {
            std::lock_guard<std::recursive_mutex> lock(self->m_lock);
            closed = self->m_closed;
        }
        if (!closed)
        {
            report(*self);
        }
    };
    // Without a main thread the report runs at once on the calling thread, before this method
    // returns. Reports therefore can't rely on running later or on another thread.
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(run);
    }
    else
    {
        run();
    }
}

void FileTransferWindowClient::WriteToLog(const std::wstring& text)
{
    // Only the window's line gets the time stamp; the program's own log receives the bare text
    // with a prefix, and only at level Info or lower. With no controller the window's line is
    // dropped.
    const std::wstring line = TimeStampedLogLine(text, m_environment.now());
    if (klhelper::GetLogLevel() <= klhelper::LogLevelInfo)
    {
        klhelper::Log(L"FileTransferWindowClient: " + text, klhelper::LogLevelInfo);
    }
    if (const auto controller = GetController())
    {
        controller->WriteToLog(line);
    }
}

void FileTransferWindowClient::AddLogEntry(const std::wstring& text, kldatatransceiver::MessageType,
                                           kldatatransceiver::enumFTServerActionType)
{
    // The text is captured by copy because the caller's string may be gone when the report runs.
    // The message type and the action are ignored.
    PostToMainThread([text](FileTransferWindowClient& logic) { logic.WriteToLog(text); });
}

void FileTransferWindowClient::SetRemoteBusy(bool busy)
{
    PostToMainThread(
        [busy](FileTransferWindowClient& logic)
        {
            if (const auto controller = logic.GetController())
            {
                controller->SetRemoteText(Text(busy ? L"IDS_FT_STRING_REMOTEMACHINEPROCESS"
                                                    : L"IDS_FT_STRING_REMOTEMACHINE"));
            }
            // A request held back while the remote side was busy goes out now. This does not
            // depend on the controller, so it also happens when there is no heading to change.
            if (!busy)
            {
                logic.SendPendingRequest();
            }
        });
}

// Shared start of downloads and uploads, run as a posted report. Clearing m_overwriteAll and
// m_errorSeen keeps an "overwrite all" or an error of the previous transfer from carrying over
// into this one.
void FileTransferWindowClient::TransferStarted(CFileTransferProcessDialog::eDirectionType direction)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_closed)
    {
        return;
    }
    m_overwriteAll = false;
    m_errorSeen = false;
    // A progress that already exists is kept together with its direction, and OnProgress reads
    // that direction to interpret its values. Only when there is none does `direction` count.
    if (!m_progress)
    {
        m_progress = MakeProgress(direction, CFileTransferProcessDialog::OperationCopy);
    }
    m_progress->Show();
    m_progress->Start();
    UpdateProgress();
}

void FileTransferWindowClient::OnDownloadStarted()
{
    PostToMainThread([](FileTransferWindowClient& logic)
                     { logic.TransferStarted(CFileTransferProcessDialog::DirectionDownload); });
}

void FileTransferWindowClient::OnUploadStarted()
{
    PostToMainThread([](FileTransferWindowClient& logic)
                     { logic.TransferStarted(CFileTransferProcessDialog::DirectionUpload); });
}

void FileTransferWindowClient::OnTotals(std::uint32_t fileCount, std::uint64_t byteTotal)
{
    PostToMainThread(
        [fileCount, byteTotal](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            // Totals that arrive when no operation is on display are dropped, since UpdateProgress
            // dereferences m_progress without a test.
            if (logic.m_closed || !logic.m_progress)
            {
                return;
            }
            logic.m_progress->fileCount = fileCount;
            logic.m_progress->totalBytesTotal = byteTotal;
            logic.UpdateProgress();
        });
}

// The meaning of valueA and valueB depends on the direction. With valueA 1000 and valueB 250, a
// download shows 250 of 1000 bytes done: valueA is the file's size and valueB the part received.
// An upload delivers them the other way round, so the same state arrives as valueA 250 and valueB
// 1000.
void FileTransferWindowClient::OnProgress(std::uint32_t fileNumber, const std::string& fileName,
                                          std::uint64_t valueA, std::uint64_t valueB,
                                          const std::string& folder, std::uint64_t transferredTotal)
{
    // Captures everything by value, the two strings included, because the report can run after the
    // caller has returned.
    PostToMainThread(
        [=](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            const auto& progress = logic.m_progress;
            if (logic.m_closed || !progress)
            {
                return;
            }
            progress->currentPath = WideText(Joined(folder, fileName));
            progress->currentFileNumber = fileNumber;
            progress->totalBytesDone = transferredTotal;
            switch (progress->GetDirection())
            {
                case CFileTransferProcessDialog::DirectionDownload:
                    progress->fileBytesDone = valueB;
                    progress->fileBytesTotal = valueA;
                    break;
                case CFileTransferProcessDialog::DirectionUpload:
                    progress->fileBytesDone = valueA;
                    progress->fileBytesTotal = valueB;
                    break;
                default:
                    break;
            }
            logic.UpdateProgress();
        });
}

// Updates once more before closing so that the last values are shown. Callers may already hold
// m_lock, which is recursive. A pending abort request ends with its operation and must not count
// against the next one. The controller's bar is hidden even if there was no progress object.
void FileTransferWindowClient::EndProgress()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_progress)
    {
        m_progress->Update();
        m_progress->Close();
        m_progress.reset();
        m_abortRequested = false;
    }
    if (m_controller)
    {
        m_controller->HideProgress();
    }
}

// Needs a non-null m_progress and is called with m_lock held. A byte total of 0 gives -1 instead
// of a share, so the bar is also busy for a transfer whose reported total is 0.
void FileTransferWindowClient::UpdateProgress()
{
    m_progress->Update();
    if (m_controller)
    {
        // A deletion counts no bytes: its bar is busy.
        m_controller->ShowProgress(m_progress->totalBytesTotal == 0 ? -1
                                                                    : m_progress->GetTotalBar());
    }
}

void FileTransferWindowClient::OnTransferEnded(int)
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            // Copied under the lock and used after it, because m_localFolder may change once the
            // lock is released. Both sides are listed again whichever way the transfer went; the
            // reason passed in is not used.
            std::string local;
            {
                // The lock keeps Close from dropping the transfer thread
                // while its request goes out (from that thread itself
                // where there is no main loop).
                std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
                if (logic.m_closed)
                {
                    return;
                }
                logic.EndProgress();
                logic.NavigateToRemotePath(logic.m_remoteFolder);
                local = logic.m_localFolder;
            }
            // Outside the lock: a listing still running is waited for, and
            // its reports take the lock.
            logic.NavigateToLocalPath(local);
        });
}

void FileTransferWindowClient::OnDeleteStarted()
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            logic.m_errorSeen = false;
            // Unlike TransferStarted, this replaces an existing progress, so the direction is
            // certain to be DirectionRemove. m_errorSeen starts at false so that OnDeleteFinished
            // speaks only of this deletion.
            logic.m_progress = logic.MakeProgress(CFileTransferProcessDialog::DirectionRemove,
                                                  CFileTransferProcessDialog::OperationDelete);
            logic.m_progress->Show();
        });
}

// Logs each failure as it comes and only remembers that there was one. Three failed items thus
// give three log lines but a single warning box, shown by OnDeleteFinished. Any error other than 0
// counts as a failure here, negative values included.
void FileTransferWindowClient::OnDeleteItemResult(const std::string& path, int error)
{
    PostToMainThread(
        [path, error](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            if (logic.m_closed || !logic.m_progress)
            {
                return;
            }
            logic.m_progress->currentPath = WideText(path);
            logic.UpdateProgress();
            if (error != 0)
            {
                logic.m_errorSeen = true;
                logic.WriteToLog((klhelper::LogFormat(Text(L"IDS_FT_ERROR_REMOVE_FOLDER")) %
                                  Wrapped(WideText(path)) % Wrapped(std::to_wstring(error)))
                                     .Str());
            }
        });
}

void FileTransferWindowClient::OnDeleteFinished()
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            std::lock_guard<std::recursive_mutex> lock(logic.m_lock);
            if (logic.m_closed)
            {
                return;
            }
            // Ends the progress and asks for a new remote listing before the warning, so the user
            // doesn't read it over a bar that is still running. The local side is left alone, as a
            // remote deletion doesn't change it.
            logic.EndProgress();
            logic.NavigateToRemotePath(logic.m_remoteFolder);
            if (logic.m_errorSeen)
            {
                logic.ShowMessage(Text(L"IDS_WARNING"), Text(L"IDS_FT_ERROR_WHILE_DELETING"));
            }
        });
}

void FileTransferWindowClient::OnNewFolderResult(const std::wstring& path, int error)
{
    PostToMainThread(
        [path, error](FileTransferWindowClient& logic)
        {
            if (logic.m_closed)
            {
                return;
            }
            // Zero and negative values count as success: the current remote folder is listed again
            // so that the new one appears, and the creation is logged. Positive values are shown
            // to the user with the path and are not logged.
            if (error <= 0)
            {
                logic.NavigateToRemotePath(logic.GetCurrentRemoteDirectory());
                logic.WriteToLog(
                    (klhelper::LogFormat(Text(L"IDS_FT_LOG_CREATE_REMOTE_FOLDER")) % path).Str());
                return;
            }
            logic.ShowMessage(Text(L"IDS_ERROR"),
                              (klhelper::LogFormat(Text(L"IDS_FT_ERROR_CREATE_FOLDER")) % path %
                               std::to_wstring(error))
                                  .Str());
        });
}

void FileTransferWindowClient::CloseWindowFromReport()
{
    // The window's closing ends the window logic's part as the user's would.
    Close();
}

void FileTransferWindowClient::OnSessionEnded(StopReason reason)
{
    PostToMainThread(
        [reason](FileTransferWindowClient& logic)
        {
            // Only a stop by one of the two sides is explained to the user; for any other reason
            // the window closes without a message.
            if (reason == StopReasonByServer || reason == StopReasonByClient)
            {
                logic.ShowMessage(Text(L"IDS_FT_STOPPED"), Text(L"IDS_FT_STOPPED_BY_USER"));
            }
            logic.CloseWindowFromReport();
        });
}

// An empty root is taken to mean that access was denied: the user is told so and the window
// closes, as there is nothing to browse.
void FileTransferWindowClient::OnRootEmpty()
{
    PostToMainThread(
        [](FileTransferWindowClient& logic)
        {
            logic.ShowMessage(Text(L"IDS_FT_STOPPED"), Text(L"IDS_FT_STOPPED_BY_ACCESS_DENIED"));
            logic.CloseWindowFromReport();
        });
}

// Callers read the answer as a position in `buttons`, not as a button kind. With {kButtonCancel,
// kButtonSkip}, 1 means Skip. Changing the order of a list therefore means changing the test of
// its answer as well.
int FileTransferWindowClient::Ask(const std::wstring& title, const std::wstring& text,
                                  std::vector<int> buttons)
{
    FileTransferQuestion question;
    question.title = title;
    question.text = text;
    question.buttonKinds = std::move(buttons);
    return m_questions.Ask(question);
}

void FileTransferWindowClient::ShowMessage(const std::wstring& title, const std::wstring& text)
{
    // When the environment supplies its own way to ask, the message goes there with one button and
    // the answer is ignored.
    if (m_environment.questions)
    {
        FileTransferQuestion message;
        message.title = title;
        message.text = text;
        message.buttonKinds = {1};
        m_environment.questions(message);
        return;
    }
    // A box that does not block, kept while the window logic lives.
    auto box = std::make_shared<CMessageBoxImpl>(title, text, 1, 0, 0, 0, 0, 0);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // The local pointer ends with this method while the box is still open, so the list has to
        // own it before it is shown.
        m_messages.push_back(box);
    }
    box->ShowModalAsync([](int, bool) {});
}

// True means that an operation runs and is to go on; false means that none runs or that the user
// chose to abort it. With `quiet` the user isn't asked, and the result only tells whether
// something is running.
bool FileTransferWindowClient::RequestAbort(bool quiet)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_progress)
    {
        return false;
    }
    if (quiet)
    {
        return true;
    }
    const int answer = Ask(Text(L"IDS_CONFIRMATION"), Text(L"IDS_FT_ABORT_OPERATION"),
                           {kButtonAbort, kButtonContinue});
    if (answer != 0)
    {
        return true;
    }
    // The first confirmed abort only sets the flag and calls Abort. If the operation is still
    // there when the user confirms a second time, its end is reported from here and Cancel is
    // called before Abort. Clearing the flag makes a later abort start with the first stage again.
    if (m_abortRequested)
    {
        const auto direction =
            m_progress ? m_progress->GetDirection() : CFileTransferProcessDialog::DirectionRemove;
        OnTransferEnded(direction == CFileTransferProcessDialog::DirectionDownload ? EndedDownload
                        : direction == CFileTransferProcessDialog::DirectionUpload ? EndedUpload
                                                                                   : 0);
        if (m_operations)
        {
            m_operations->Cancel();
        }
        m_abortRequested = false;
    }
    else
    {
        m_abortRequested = true;
    }
    if (m_operations)
    {
        m_operations->Abort();
    }
    return false;
}

// Returns 1 to overwrite, 5 to skip and 6 to cancel. It isn't posted like the other reports
// because the caller needs the answer. The lock is held only around m_overwriteAll, so other
// reports can take it while the question is open.
std::uint32_t FileTransferWindowClient::AskFileExists(
    const std::string& fileName, std::uint64_t remoteSize, std::uint64_t localSize,
    const std::wstring& remoteTime, const std::wstring& localTime, const std::string& remoteFolder,
    const std::string& localFolder)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_overwriteAll)
        {
            return 1;
        }
    }
    const std::wstring unknown = Text(L"IDS_FT_UNKNOWN_DATE2");
    std::ostringstream quoted;
    // Streaming a path puts it in double quotes, so the name a.txt appears as "a.txt" in the
    // question.
    quoted << std::filesystem::path(fileName);
    // The local file's path, size and time come before the remote ones, the reverse of the
    // parameter order. The values must stay in the order in which the translated text expects
    // them.
    const std::wstring text =
        (klhelper::LogFormat(Text(L"IDS_FT_FILE_ALREADY_EXISTS")) % WideText(quoted.str()) %
         Wrapped(WideText(Joined(localFolder, fileName))) % SizeForQuestion(localSize) %
         (localTime.empty() ? unknown : localTime) %
         Wrapped(WideText(Joined(remoteFolder, fileName))) % SizeForQuestion(remoteSize) %
         (remoteTime.empty() ? unknown : remoteTime))
            .Str();
    switch (Ask(Text(L"IDS_CONFIRMATION"), text,
                {kButtonSkip, kButtonCancel, kButtonOverwrite, kButtonOverwriteAll}))
    {
        case 0:
            return 5;
        case 1:
            return 6;
        case 2:
            return 1;
        case 3:
        {
            std::lock_guard<std::recursive_mutex> lock(m_lock);
            // Answers the question for the files that follow with 1, until TransferStarted clears
            // it.
            m_overwriteAll = true;
            return 1;
        }
        // An answer outside the list skips the file, so nothing is overwritten without the user's
        // choice.
        default:
            return 5;
    }
}

// Returns 5 to skip the file and 6 to cancel. Operations other than reading and writing get the
// text for a failed open.
std::uint32_t FileTransferWindowClient::AskFileError(int operation, const std::string& fileName,
                                                     const std::string& folder, int error,
                                                     bool choice)
{
    const wchar_t* message = L"IDS_FT_ERROR_OPEN_FAILED";
    const wchar_t* title = L"IDS_CONFIRMATION";
    if (operation == FileOperationRead)
    {
        message = L"IDS_FT_ERROR_FILE";
        title = L"IDS_ERROR";
    }
    else if (operation == FileOperationWrite)
    {
        message = L"IDS_FT_ERROR_WRITE_FAILED";
    }
    const std::wstring text =
        (klhelper::LogFormat(Text(message)) % Wrapped(WideText(Joined(folder, fileName))) % error %
         std::to_wstring(error))
            .Str();
    const int answer = Ask(
        Text(title), text,
        choice ? std::vector<int>{kButtonCancel, kButtonSkip} : std::vector<int>{kButtonCancel});
    // Skip counts only if it was offered. Without `choice` the list holds Cancel alone, and
    // whatever the answer, the result is 6 and m_errorSeen is set.
    if (answer == 1 && choice)
    {
        return 5;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_errorSeen = true;
    return 6;
}

// Gives the same results as AskFileError, but Skip is offered each time. An error class without a
// case of its own gets the default reason.
std::uint32_t FileTransferWindowClient::AskRemoteError(const std::string& fileName,
                                                       const std::string& folder, int errorClass,
                                                       int error)
{
    const wchar_t* reason = L"IDS_FT_MSG_DEFAULT";
    switch (errorClass)
    {
        case 3:
        case 7:
            reason = L"IDS_FT_MSG_FOLDER_ACCESS_DENIED";
            break;
        case 10:
            reason = L"IDS_FT_MSG_RESUME";
            break;
        case 11:
            reason = L"IDS_FT_MSG_SYSTEM_ERROR";
            break;
        default:
            break;
    }
    const std::string path = Joined(folder, fileName);
    // With neither folder nor file name there is nothing to point at, so the reason stands alone
    // and the error number is left out.
    const std::wstring text =
        path.empty() ? Text(reason)
                     : (klhelper::LogFormat(Text(L"IDS_FT_ERROR_GENERAL_REMOTE")) %
                        Wrapped(WideText(path)) % Text(reason) % error % std::to_wstring(error))
                           .Str();
    if (Ask(Text(L"IDS_ERROR"), text, {kButtonCancel, kButtonSkip}) == 1)
    {
        return 5;
    }
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_errorSeen = true;
    return 6;
}

}  // namespace klgui
