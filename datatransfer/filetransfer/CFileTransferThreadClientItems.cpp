// The partner's items that the client thread creates, renames and deletes.
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/CFileTransferThreadClient.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/ClientTransferShared.h"

namespace kldatatransceiver
{
using namespace classic;

namespace
{
using clientthread::PathListOf;
}  // namespace

// Returns false both when the client is busy and when the command could not be sent, so a caller
// cannot tell the two apart. The partner's verdict comes later, through HandleNewFolderReply.
bool CFileTransferThreadClient::NewFolder(const std::string& remotePath)
{
    return RequestNewFolder(remotePath);
}

bool CFileTransferThreadClient::Delete(const std::string& remoteFolder,
                                       const std::vector<std::string>& names)
{
    return RequestDelete(remoteFolder, names);
}

// Nothing is returned, so the result of RequestRename does not reach the caller. A rename that
// worked shows up in HandleRenameReply.
void CFileTransferThreadClient::Rename(const std::string& remoteFolder, const std::wstring& oldName,
                                       const std::wstring& newName)
{
    RequestRename(remoteFolder, klhelper::WStringToUtf8(oldName), klhelper::WStringToUtf8(newName));
}

// The request is taken only while the client is idle and no folder listing is pending. StatesMutex
// is held from that check to the send, so another thread that takes it cannot start a second
// action in between.
bool CFileTransferThreadClient::RequestDelete(const std::string& folder,
                                              const std::vector<std::string>& names)
{
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    if (!IsIdle() || IsCommandExpected(KLCmdFT_RequestGetDir))
    {
        return false;
    }
    // Registered before the send, so that a quick answer already finds its marker. Both entries
    // stay until HandleDeleteStatus sees kDeleteEnded.
    InsertExpected({kMarkerDelete, KLCmdFT_RequestDelete});
    const auto command = CreateCommand(KLCmdFT_RequestDelete);
    command->AddParam(kParamFolder, klhelper::Utf8ToWString(folder));
    command->AddParam(kParamPathList, PathListOf(names));
    if (const auto handler = GetStatusHandler())
    {
        handler->SetRemoteBusy(true);
    }
    return SendCommand(*command);
}

// Works under the same gate as RequestDelete. The names arrive as UTF-8 and go out as wide text,
// next to the folder that holds them.
bool CFileTransferThreadClient::RequestRename(const std::string& folder, const std::string& oldName,
                                              const std::string& newName)
{
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    if (!IsIdle() || IsCommandExpected(KLCmdFT_RequestGetDir))
    {
        return false;
    }
    InsertExpected({kMarkerRename, KLCmdFT_Rename});
    const auto command = CreateCommand(KLCmdFT_Rename);
    command->AddParam(kParamFolder, klhelper::Utf8ToWString(folder));
    command->AddParam(kParamOldName, klhelper::Utf8ToWString(oldName));
    command->AddParam(kParamNewName, klhelper::Utf8ToWString(newName));
    if (const auto handler = GetStatusHandler())
    {
        handler->SetRemoteBusy(true);
    }
    return SendCommand(*command);
}

bool CFileTransferThreadClient::RequestNewFolder(const std::string& path)
{
    std::unique_lock<std::recursive_mutex> lock(StatesMutex());
    if (!IsIdle() || IsCommandExpected(KLCmdFT_RequestGetDir))
    {
        return false;
    }
    // The reset comes before the insertion, so the marker and the command are added to the plain
    // session state and are not undone by it.
    ResetToSessionState();
    InsertExpected({kMarkerNewFolder, KLCmdFT_NewFolder});
    const auto command = CreateCommand(KLCmdFT_NewFolder);
    command->AddParam(kParamTarget, klhelper::Utf8ToWString(path));
    return SendCommand(*command);
}

// True means the command was consumed. Without the marker, or with another command type, it
// returns false before touching any state, so the command is still free for another handler.
bool CFileTransferThreadClient::HandleNewFolderReply(const klhelper::BCommand& command)
{
    if (!IsCommandExpected(kMarkerNewFolder))
    {
        return false;
    }
    const std::uint8_t type = command.GetCommandType();
    if (type != KLCmdFT_NewFolder && type != KLCmdFT_ReplyError)
    {
        return false;
    }
    ResetToSessionState();
    if (const auto handler = GetStatusHandler())
    {
        // A reply of the request's own type counts as success and yields 0. An error reply passes
        // the partner's system error on, so a reply carrying 13 reaches the handler as 13.
        handler->OnNewFolderResult(
            command.GetParamString(kParamTarget).second,
            type == KLCmdFT_NewFolder
                ? 0
                : static_cast<int>(command.GetParamUInt(kParamSystemError).second));
    }
    return true;
}

// No marker is checked here, so the caller must already have matched the reply to a rename. The
// names in the log entry come from the reply, not from the request.
void CFileTransferThreadClient::HandleRenameReply(const klhelper::BCommand& command)
{
    ResetToSessionState();
    if (const auto handler = GetStatusHandler())
    {
        handler->OnRenameDone();
    }
    AddFormattedLogEntry(command.GetParamUChar(kParamIsFolder).second != 0
                             ? L"IDS_FT_LOG_RENAME_REMOTE_FOLDER"
                             : L"IDS_FT_LOG_RENAME_REMOTE_FILE",
                         {command.GetParamString(kParamOldName).second,
                          command.GetParamString(kParamNewName).second});
}

// One deletion produces a series of these statuses: began, one per removed item, ended. The item
// statuses leave the expected commands alone, so further ones can follow.
void CFileTransferThreadClient::HandleDeleteStatus(const klhelper::BCommand& command)
{
    const auto handler = GetStatusHandler();
    switch (command.GetParamUInt(kParamCode).second)
    {
        case kDeleteBegan:
            if (handler)
            {
                handler->OnDeleteStarted();
            }
            break;
        case kDeleteEnded:
            // Takes out exactly the pair that RequestDelete inserted.
            RemoveExpected({kMarkerDelete, KLCmdFT_RequestDelete});
            if (handler)
            {
                handler->OnDeleteFinished();
            }
            break;
        case kDeleteFileRemoved:
        case kDeleteFolderRemoved:
        {
            const std::wstring path = command.GetParamString(kParamPath).second;
            const std::uint32_t error = command.GetParamUInt(kParamSystemError).second;
            // Zero means the item is gone, and only then is it logged. The handler hears of failed
            // items too, with their error code.
            if (error == 0)
            {
                AddFormattedLogEntry(command.GetParamUChar(kParamIsFolder).second != 0
                                         ? L"IDS_FT_LOG_DELETE_REMOTE_FOLDER"
                                         : L"IDS_FT_LOG_DELETE_REMOTE_FILE",
                                     {path});
            }
            if (handler)
            {
                handler->OnDeleteItemResult(klhelper::WStringToUtf8(path), static_cast<int>(error));
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace kldatatransceiver
