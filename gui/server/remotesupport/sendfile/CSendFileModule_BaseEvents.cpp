// The send-file module's file events from its data transceiver and what it
// tells its window about them.
#include "gui/server/remotesupport/sendfile/CSendFileModule_Base.h"

#include "core/files/FileManagerHelpers.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

#include "datatransfer/features/DataTransceiverSendFile.h"

#include "datatransfer/transceiver/transmission/items/ReceivedNames.h"

namespace klremotesupport
{

// --- File events.

unsigned CSendFileModule_Base::FileEventCallback(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    if (!GetInstance())
    {
        klhelper::Log(
            L"CSendFileModule_Base::FileEventCallback: called without having a "
            L"DataTransceiver",
            klhelper::LogLevelError);
        return 0;
    }
    m_activity = true;
    return kldatatransceiver::FileShareEventDispatcher::GuiUpdaterCallBack(*this, event);
}

unsigned CSendFileModule_Base::OnUnraisedType1(const kldatatransceiver::LegacyFileEventObject&)
{
    return 0;
}

unsigned CSendFileModule_Base::OnRemoteFileListArrived(
    const kldatatransceiver::LegacyFileEventObject&)
{
    ReplicateAndSortFileInfos();
    return 0;
}

unsigned CSendFileModule_Base::OnLocalFileListChanged(
    const kldatatransceiver::LegacyFileEventObject&)
{
    ReplicateAndSortFileInfos();
    return 0;
}

unsigned CSendFileModule_Base::OnTransferStarted(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    FileTransferSessionStarted(event);
    return 0;
}

unsigned CSendFileModule_Base::OnTransferProgress(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    m_downloads.UpdateTransferProgress(event.GetFileId(), event.GetParam1());
    if (m_statusUpdateDue)
    {
        NotifyReceiver(false);
    }
    return 0;
}

unsigned CSendFileModule_Base::OnTransferFinished(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    // The event names the target folder; the entry keeps the file's own
    // path in it.
    std::wstring path = event.GetPath();
    const auto entry = m_downloads.GetFileInfo(event.GetFileId());
    if (entry.IsValid())
    {
        const std::string joined = kldatatransceiver::JoinEntryPath(path, entry.info.GetName());
        if (!joined.empty())
        {
            path = klhelper::Utf8ToWString(joined);
        }
    }
    m_downloads.FinishTransfer(event.GetFileId(), path);
    NotifyReceiver(false);
    ContinueOrShutdown();
    return 0;
}

unsigned CSendFileModule_Base::OnReceptionAborted(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    m_downloads.AbortTransfer(event.GetFileId());
    NotifyReceiver(false);
    ContinueOrShutdown();
    return 0;
}

unsigned CSendFileModule_Base::OnFileAccessEnded(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    RemoveFile(event.GetFileId());
    ContinueOrShutdown();
    return 0;
}

unsigned CSendFileModule_Base::OnCachedStreamReset(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    FileTransferReset(event);
    return 0;
}

unsigned CSendFileModule_Base::OnFileNotSent(const kldatatransceiver::LegacyFileEventObject&)
{
    return 0;
}

unsigned CSendFileModule_Base::OnFileNotAvailable(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    return OnReceptionAborted(event);
}

unsigned CSendFileModule_Base::OnUnraisedType6(const kldatatransceiver::LegacyFileEventObject&)
{
    return 0;
}

unsigned CSendFileModule_Base::OnLastBlockSent(const kldatatransceiver::LegacyFileEventObject&)
{
    return 0;
}

unsigned CSendFileModule_Base::OnUnraisedType8(const kldatatransceiver::LegacyFileEventObject&)
{
    return 0;
}

unsigned CSendFileModule_Base::OnType10(const kldatatransceiver::LegacyFileEventObject& event)
{
    m_downloads.AbortTransfer(event.GetParam2());
    NotifyReceiver(false);
    return 0;
}

unsigned CSendFileModule_Base::OnReceivedFileNotWritten(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    DisplayErrorFormatted(L"IDS_SENDFILE_WRITEFILE_ERROR", event.GetPath());
    return 0;
}

unsigned CSendFileModule_Base::OnFolderChosen(const kldatatransceiver::LegacyFileEventObject&)
{
    DisplayErrorId(L"IDS_SENDFILE_ISDIR_ERROR");
    return 0;
}

unsigned CSendFileModule_Base::OnFileTooLarge(const kldatatransceiver::LegacyFileEventObject&)
{
    const auto instance = GetInstance();
    DisplayErrorFormatted(L"IDS_SENDFILE_FILESIZE_ERROR",
                          klhelper::CFileManager::FormatFileSize(
                              instance ? instance->GetMaxFileSize() : 0, 1, 3, 1024, false));
    return 0;
}

unsigned CSendFileModule_Base::OnAccessDenied(const kldatatransceiver::LegacyFileEventObject& event)
{
    DisplayErrorFormatted(L"IDS_SENDFILE_ACCESS_DENIED_ERROR", event.GetPath());
    return 0;
}

unsigned CSendFileModule_Base::OnChosenFileNotAvailable(
    const kldatatransceiver::LegacyFileEventObject&)
{
    DisplayErrorId(L"IDS_SENDFILE_CHOSENFILE_NOT_AVAILABLE");
    return 0;
}

void CSendFileModule_Base::FileTransferSessionStarted(
    const kldatatransceiver::LegacyFileEventObject& event)
{
    klhelper::Log(klhelper::LogFormat(L"CSendFileModule_Base::FileTransferSessionStarted: "
                                      L"Starting FileTransferSession for fileID %1%") %
                      event.GetFileId(),
                  klhelper::LogLevelInfo);
    m_downloads.StartTransfer(event.GetFileId(),
                              kldatatransceiver::LegacyFileLoad(event.GetSize()));
}

void CSendFileModule_Base::FileTransferReset(const kldatatransceiver::LegacyFileEventObject& event)
{
    const auto entry = m_downloads.GetFileInfo(event.GetFileId());
    if (!entry.IsValid())
    {
        klhelper::Log(klhelper::LogFormat(L"CSendFileModule_Base::FileTransferReset: Could not "
                                          L"retrieve SAutoDownloadFileInfo while cached stream was "
                                          L"reset: FileID %1% not found") %
                          event.GetFileId(),
                      klhelper::LogLevelError);
        return;
    }
    if (entry.IsFinished())
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CSendFileModule_Base::FileTransferReset: assume receiving "
                                      L"side aborted FileID %1%") %
                      event.GetFileId(),
                  klhelper::LogLevelInfo);
    OnReceptionAborted(event);
}

void CSendFileModule_Base::ReplicateAndSortFileInfos()
{
    if (!m_operational.IsTransferInProgress())
    {
        klhelper::Log(
            L"CSendFileModule_Base::ReplicateAndSortFileInfos: sendfile operational state "
            L"does not allow for replication of file infos!",
            klhelper::LogLevelWarning);
        return;
    }
    ProcessFileInfos();
    NotifyReceiver(false);
}

void CSendFileModule_Base::RemoveFile(std::uint32_t id)
{
    const auto instance = GetInstance();
    if (!instance)
    {
        klhelper::Log(klhelper::LogFormat(L"CSendFileModule_Base::RemoveFile: Cannot remove file "
                                          L"with ID %1% - no data transceiver available") %
                          id,
                      klhelper::LogLevelWarning);
        return;
    }
    const auto entry = m_downloads.GetFileInfo(id);
    if (entry.IsValid())
    {
        m_downloads.AbortTransfer(id);
        if (entry.localFile != 0)
        {
            klhelper::Log(
                klhelper::LogFormat(L"CSendFileModule_Base::RemoveFile: local file with ID "
                                    L"%1%") %
                    id,
                klhelper::LogLevelVerbose);
            instance->RemoveLocalFile(id);
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"CSendFileModule_Base::RemoveFile: remote file with "
                                              L"ID %1%") %
                              id,
                          klhelper::LogLevelVerbose);
            instance->RemoveRemoteFile(id);
        }
    }
    NotifyReceiver(false);
}

// --- Status and errors.

void CSendFileModule_Base::NotifyReceiver(bool final)
{
    m_statusUpdateDue = false;
    if (m_finalStatusSent)
    {
        return;
    }
    if (final)
    {
        m_finalStatusSent = true;
    }
    const auto receiver = GetReceiver();
    if (!receiver)
    {
        klhelper::Log(L"CSendFileModule_Base::NotifyReceiver: pReceiver is NULL",
                      klhelper::LogLevelError);
        return;
    }
    SendFileStatus status;
    status.kind = 2;
    if (GetStatusInfo(status, final))
    {
        status.extraFlag = final;
        status.abortable = m_operational.IsTransferInProgress();
        receiver->UpdateStatus(status);
    }
}

void CSendFileModule_Base::DisplayError(const std::wstring& text)
{
    if (const auto receiver = GetReceiver())
    {
        receiver->DisplayError(text);
        return;
    }
    klhelper::Log(L"CSendFileModule_Base::DisplayError: pReceiver is NULL",
                  klhelper::LogLevelError);
}

void CSendFileModule_Base::DisplayErrorId(const wchar_t* stringId)
{
    DisplayError(m_environment.translate(stringId));
}

void CSendFileModule_Base::DisplayErrorFormatted(const wchar_t* stringId,
                                                 const std::wstring& argument)
{
    DisplayError((klhelper::LogFormat(m_environment.translate(stringId)) % argument).Str());
}

}  // namespace klremotesupport
