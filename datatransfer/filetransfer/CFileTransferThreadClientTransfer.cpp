// The download and upload of the client thread.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/text/ClientBaseText.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "datatransfer/filetransfer/CFileTransferThreadClient.h"
#include "datatransfer/filetransfer/CRecursiveFindFile.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/UploadPathCheck.h"
#include "platform/files/ContainedFileOpen.h"
#include "platform/text/ControlCharacterEscape.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;
using namespace classic;

namespace
{
constexpr auto kSumSearchDelay = std::chrono::milliseconds(50);
constexpr auto kUploadWalkDelay = std::chrono::milliseconds(100);
// Upper bound of one wait in OnFileFound_UploadThread. A stop request is noticed after about this
// long, even when no release comes.
constexpr auto kReleaseSlice = std::chrono::milliseconds(50);
// The counting walk reports at files 10, 20, 30 and so on. With 23 files the last three are
// reported by its end event.
constexpr std::uint32_t kTotalsEvery = 10;

std::wstring SizeText(std::uint64_t size)
{
    return klhelper::CFileManager::FormatFileSize(size, 0, klhelper::CFileManager::kNoDigitLimit,
                                                  1024, false);
}

std::wstring WideOf(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}

// A partner's name as a log line shows it.
std::wstring Shown(const std::string& text)
{
    return klplatform::EscapeControlCharacters(WideOf(text));
}

// "\" become "/" when the text holds no "/".
void ToForwardWhenNoSlash(std::string& path)
{
    // A path that already has "/" may carry "\" inside a name, so "dir/a\b" stays as it is, while
    // "dir\a" becomes "dir/a".
    if (!klhelper::CFileManager::ContainsSlash(path))
    {
        klhelper::CFileManager::ToSlashSeparators(path);
    }
}

// The part of `path` below `base`, without a leading separator; empty when
// `path` does not start with `base`.
std::string BelowFolder(const std::string& base, const std::string& path)
{
    // An empty result stands for the base folder itself as well as for a path that does not start
    // with it. LocalFolderFor maps both to the target folder.
    if (path.compare(0, base.size(), base) != 0)
    {
        return std::string();
    }
    std::string rest = path.substr(base.size());
    // With base "/src" and path "/src/a/", the rest is "/a/" and must lose its first slash,
    // because LocalFolderFor refuses a path with a root. A base of "/src/" leaves "a/" at once.
    if (!base.empty() && base.back() != '/' && !rest.empty() && rest.front() == '/')
    {
        rest.erase(0, 1);
    }
    return rest;
}

// A name the partner gives to a file this side writes.
bool IsPlainFileName(const std::string& name)
{
    // Both separators are refused on every platform, because the name is appended to a folder path
    // as it stands and must not add a level to it.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

void CopyFindRecord(const klhelper::ByteArrayTuple& bytes, klhelper::WIN32_FIND_DATA& record)
{
    // Cleared first, so a record shorter than the structure leaves the remaining fields zero. A
    // longer one is cut at the structure's size, which keeps the copy within bounds.
    record = klhelper::WIN32_FIND_DATA();
    if (bytes.Length() != 0 && bytes.Data())
    {
        std::memcpy(&record, bytes.Data(), std::min<std::size_t>(bytes.Length(), sizeof(record)));
    }
}

}  // namespace

// ---------------------------------------------------------------- download

bool CFileTransferThreadClient::LocalFolderFor(const std::string& relativeFolder,
                                               std::string& localFolder, std::string& target,
                                               std::string& contained) const
{
    // Maps a folder relative to the source onto the target and gives it in two forms: localFolder
    // is the full path for display and logs, while target and contained are the pair used for
    // opening below the target. On false the outputs must not be used.
    const fs::path relative(relativeFolder);
    // Joining a rooted path with operator/ would discard the target: "/dl" joined with "/etc" is
    // "/etc". Such a path is therefore refused before the join.
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    {
        return false;
    }
    for (const auto& element : relative)
    {
        // Refused wherever it stands, so "a/../b" fails as well, although it would normalize to a
        // place inside the target.
        if (element == "..")
        {
            return false;
        }
    }
    {
        // Copied under the mutex, so the checks and the later open work with one value even if the
        // selection changes meanwhile.
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        target = m_TargetFolder;
    }
    // With target "/dl" and relative "a/./b/" this gives "/dl/a/b/". The closing slash is
    // guaranteed below, because callers append the file name directly.
    std::string joined = (fs::path(target) / relative).lexically_normal().string();
    if (joined.empty() || joined.back() != '/')
    {
        joined += "/";
    }
    localFolder = joined;
    contained = relative.lexically_normal().string();
    // Brings the relative part to a bare form: "a/b/" becomes "a/b", and "." becomes empty, which
    // callers read as the target folder itself.
    while (!contained.empty() && contained.back() == '/')
    {
        contained.pop_back();
    }
    if (contained == ".")
    {
        contained.clear();
    }
    return true;
}

// The opens of m_File for a download go through here, so they share the same target and relative
// path. DownloadNewFile must have set both fields first.
bool CFileTransferThreadClient::OpenReceivedFile(std::ios_base::openmode mode, int& error)
{
    return m_File.OpenBelowFolder(m_DownloadTarget, m_DownloadRelative, mode, false, error);
}

// Gives up the file being received and lets the user decide how to go on. Callers release
// m_FileMutex before the call: it is recursive, so a lock they kept would stay held for as long as
// the question is open.
void CFileTransferThreadClient::RefuseReceivedFile(int systemError)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
        m_File.Close();
    }
    const auto handler = GetStatusHandler();
    if (!handler)
    {
        StopTransfer(kCurrentFileOnly, true);
        return;
    }
    const std::uint32_t decision =
        handler->AskFileError(IClassicalFileTransferStatusHandlerClient::FileOperationWrite,
                              m_FileName, m_LocalFolder, systemError, true);
    // The transfer may have been stopped while the question was open. The answer is then dropped,
    // since there is nothing left to apply it to.
    if (IsStopRequested())
    {
        return;
    }
    StopForDecision(decision,
                    L"The file could not be written because the resume type "
                    L"(%1%) is invalid.");
}

// Does nothing when no file is open, so it can be called between files and again at the end of the
// download.
void CFileTransferThreadClient::CloseReceivedFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
    if (m_File.IsOpen())
    {
        // The path is read while the stream is still open. The partner's time is set after
        // closing, because data flushed by the close would change the modification time again.
        const std::string path = m_File.GetFilePath();
        m_File.Close();
        klhelper::CFileManager::SetFileTime(path, &m_ReceivedFileTime);
    }
}

// Dispatches the partner's side of a download: begin, totals, folders, then for each file an offer
// followed by its packages, and the end. False tells the caller that the command was not taken,
// either because no download is running or because its type is unknown here.
bool CFileTransferThreadClient::ProcessDownloadFileTransferCommands(
    const klhelper::BCommand& command)
{
    if (!IsCommandExpected(kMarkerDownload))
    {
        return false;
    }
    switch (command.GetCommandType())
    {
        case KLCmdFT_ReplyBeginFileTransfer:
        {
            std::unique_lock<std::recursive_mutex> lock(StatesMutex());
            // A package is taken before any file, too: it is refused at
            // once, as data past a file's announced size is, rather than
            // left unanswered.
            InsertExpected({KLCmdFT_SizeCount, KLCmdFT_ReplyEndFileTransfer,
                            KLCmdFT_ReplyNewDirectory, KLCmdFT_Abort, KLCmdFT_ReplyError,
                            KLCmdFT_ReplyNewFile, KLCmdFT_ReceivedFilePackage});
            // Cleared before the handler is told, so that the first progress report does not show
            // figures of an earlier transfer.
            m_FileNumber = 0;
            m_TransferredTotal = 0;
            m_FileSize = 0;
            m_FileDone = 0;
            if (const auto handler = GetStatusHandler())
            {
                handler->OnDownloadStarted();
            }
            ReportProgress();
            return true;
        }
        case KLCmdFT_SizeCount:
            // Both totals are the partner's announcement. The byte total is corrected later, when
            // files are skipped or continued from a part that is already here.
            m_FileCount = command.GetParamUInt(kParamCount).second;
            m_ByteTotal = command.GetParamUINT64(kParamTotalBytes).second;
            ReportTotals();
            return true;
        case KLCmdFT_ReplyNewDirectory:
            DownloadNewDirectory(command);
            return true;
        case KLCmdFT_ReplyNewFile:
            DownloadNewFile(command);
            return true;
        case KLCmdFT_ReceivedFilePackage:
            DownloadPackage(command);
            return true;
        case KLCmdFT_ReplyEndFileTransfer:
            // The state goes back to the session before the handler is called, so the handler
            // already finds the download finished. The last file is closed here, since no further
            // offer follows to close it.
            ResetToSessionState();
            CloseReceivedFile();
            if (const auto handler = GetStatusHandler())
            {
                handler->OnTransferEnded(IClassicalFileTransferStatusHandlerClient::EndedDownload);
            }
            return true;
        case KLCmdFT_ReplyError:
            DownloadError(command);
            return true;
        case KLCmdFT_Abort:
        {
            // The stream is closed directly, not through CloseReceivedFile, so a partly received
            // file does not get the partner's file time.
            ResetToSessionState();
            std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
            m_File.Close();
            return true;
        }
        default:
            klhelper::Log(klhelper::LogFormat(L"The pClient received a command that could not be "
                                              L"recogized. %1%") %
                              static_cast<int>(command.GetCommandType()),
                          klhelper::LogLevelError);
            return false;
    }
}

// Creates the matching folder below the target. With source "/src" and target "/dl", the partner's
// "/src/a/b" becomes "/dl/a/b". No answer is sent, whether it works or not.
void CFileTransferThreadClient::DownloadNewDirectory(const klhelper::BCommand& command)
{
    if (!GetStatusHandler())
    {
        return;
    }
    const std::wstring remoteText = command.GetParamString(kParamFolder).second;
    std::string remote = klhelper::WStringToUtf8(remoteText);
    ToForwardWhenNoSlash(remote);
    std::string source;
    {
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        source = m_SourceFolder;
    }
    std::string local;
    std::string target;
    std::string contained;
    // The raw text is checked first, so a name with control characters is refused before it is
    // mapped to a local path.
    if (klplatform::HasControlCharacter(remoteText) ||
        !LocalFolderFor(BelowFolder(source, remote), local, target, contained))
    {
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the folder %1% lies "
                                          L"outside the download's target; not created") %
                          Shown(remote),
                      klhelper::LogLevelError);
        AddFormattedLogEntry(L"IDS_FT_LOG_DOWNLOAD_OUTSIDE_TARGET", {Shown(remote)});
        return;
    }
    // Made from the opened target folder: a link below it is never followed.
    const int error = contained.empty() ? 0 : klplatform::MakeFoldersBelowFolder(target, contained);
    // For the target folder itself the error is set to 0 without creating anything, and the log
    // entry below is still written.
    if (error != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the folder %1% could not "
                                          L"be made below the download's target (error %2%)") %
                          Shown(local) % error,
                      klhelper::LogLevelError);
        // ELOOP reports a symbolic link on the way. The user sees that case in the transfer log,
        // while other errors go to the program log only.
        if (error == ELOOP)
        {
            AddFormattedLogEntry(L"IDS_FT_LOG_DOWNLOAD_OUTSIDE_TARGET", {Shown(remote)});
        }
        return;
    }
    AddFormattedLogEntry(L"IDS_FT_LOG_CREATE_LOCAL_FOLDER", {Shown(local)});
}

// Handles one file offer: close the previous file, take over the offer, map it below the target,
// decide about a file already there, test that writing works, open the stream and answer with the
// offset to send from. AnswerFileOffer is reached only when all earlier steps succeed.
void CFileTransferThreadClient::DownloadNewFile(const klhelper::BCommand& command)
{
    // Has to come before TakeFileOffer, which overwrites m_ReceivedFileTime. Otherwise the
    // finished file would get the time of the next one.
    CloseReceivedFile();
    InsertExpected({KLCmdFT_ReceivedFilePackage});

    const std::wstring remoteText = command.GetParamString(kParamPath).second;
    const std::string remotePath = klhelper::WStringToUtf8(remoteText);
    // Also fills m_FileName and the size fields, which the checks below rely on.
    const std::string relative = TakeFileOffer(command, remotePath);

    std::string localFolder;
    std::string contained;
    // The checks stop at the first failure, so LocalFolderFor may not have run and
    // m_DownloadTarget may be unchanged. The open below is therefore tied to this flag.
    const bool inside = !klplatform::HasControlCharacter(remoteText) &&
                        IsPlainFileName(m_FileName) &&
                        LocalFolderFor(relative, localFolder, m_DownloadTarget, contained);
    // A contained folder "a/b" and the name "x.txt" give "a/b/x.txt". For a file directly in the
    // target it is the bare name.
    m_DownloadRelative = contained.empty() ? m_FileName : contained + "/" + m_FileName;
    // What is there already, read from the opened target folder: a link in
    // its place is neither read nor written through.
    klhelper::FileStream existing;
    int existingError = 0;
    const bool present =
        inside &&
        existing.OpenBelowFolder(m_DownloadTarget, m_DownloadRelative,
                                 std::ios_base::in | std::ios_base::binary, false, existingError);
    // When the flag is true here, the refusal can only come from ELOOP, so it also serves as the
    // "through a link" argument that selects the log text.
    if (!inside || existingError == ELOOP)
    {
        SkipFileOutsideTarget(inside, remotePath);
        return;
    }
    m_LocalFolder = localFolder;
    const std::string localPath = m_LocalFolder + m_FileName;
    const auto handler = GetStatusHandler();

    // Stays 0 when there is no local file or when the partner kind is compared by size only. It
    // goes back to the partner in the answer.
    std::uint32_t localCrc = 0;
    // Without a file in place nobody has to be asked and writing is the decision. An empty result
    // means that the transfer was stopped during the question.
    const std::optional<std::uint32_t> asked =
        present ? DecideAboutPresentFile(command, existing, localPath, handler, localCrc)
                : std::optional<std::uint32_t>(kDecisionWrite);
    if (!asked)
    {
        return;
    }
    std::uint32_t decision = *asked;

    // The stream used for comparing is closed before m_File opens the same path for writing.
    existing.Close();

    // Held from the test open to the final open, so no other thread taking the mutex can close or
    // replace m_File in between. The helpers get the lock by reference, because they release it
    // around questions and stops.
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    bool openedForTest = false;
    // The other decisions write nothing, so a test would touch the disk for no reason.
    if (decision == kDecisionWrite || decision == kDecisionResume)
    {
        const auto checked =
            CheckReceivedFileWritable(decision, remotePath, handler, fileLock, openedForTest);
        if (!checked)
        {
            return;
        }
        decision = *checked;
    }
    std::ios_base::openmode mode = std::ios_base::binary;
    std::uint64_t offset = 0;
    // ApplyDownloadDecision may turn a write into a resume. The answer below therefore sends the
    // changed decision, not the user's original one.
    if (!ApplyDownloadDecision(decision, fileLock, mode) ||
        !OpenForReceiving(openedForTest, mode, offset))
    {
        return;
    }
    // Released before sending, so the network call does not hold up other users of the file.
    fileLock.unlock();
    AnswerFileOffer(offset, decision, localCrc);
}

// Fills the fields that describe the offered file and returns its folder relative to the source,
// which may be empty.
std::string CFileTransferThreadClient::TakeFileOffer(const klhelper::BCommand& command,
                                                     const std::string& remotePath)
{
    std::size_t separator = remotePath.rfind('/');
    if (separator == std::string::npos)
    {
        separator = remotePath.rfind('\\');
    }
    // Split at the last "/", or at the last "\" when there is no "/". "dir/a.txt" gives the name
    // "a.txt" and the folder "dir/". The folder keeps its separator, so folder and name can simply
    // be joined again.
    m_FileName = separator == std::string::npos ? remotePath : remotePath.substr(separator + 1);
    m_RemoteFolder =
        separator == std::string::npos ? remotePath : remotePath.substr(0, separator + 1);
    m_FileSize = command.GetParamUINT64(kParamFileSize).second;
    m_FileNumber = command.GetParamUInt(kParamFileNumber).second;
    m_LocalFolder.clear();
    const auto fileTime = command.GetParamUINT64(kParamFileTime);
    if (fileTime.first == 8)
    {
        m_ReceivedFileTime =
            static_cast<std::time_t>(klhelper::CFileManager::FileTimeToUnixTime(fileTime.second));
    }
    std::string relative;
    {
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        // Both folders are brought to the same separator before they are compared as text.
        // "C:\src" would otherwise not be found at the start of "C:/src/a/". The source folder
        // itself is changed, hence the mutex.
        ToForwardWhenNoSlash(m_SourceFolder);
        ToForwardWhenNoSlash(m_RemoteFolder);
        relative = BelowFolder(m_SourceFolder, m_RemoteFolder);
    }
    CopyFindRecord(command.GetParam(kParamFindRecord), m_RemoteFindData);
    // The separately sent time takes precedence over the one in the record. It must be set after
    // CopyFindRecord, which overwrites the whole structure.
    if (fileTime.first == 8)
    {
        m_RemoteFindData.ftLastWriteTime.Set(fileTime.second);
    }
    // Starts from the assumption that nothing is here yet. DecideAboutPresentFile replaces both
    // values when a file exists.
    m_FileDone = 0;
    m_LocalSize = 0;
    ReportProgress();
    return relative;
}

void CFileTransferThreadClient::SkipFileOutsideTarget(bool throughLink,
                                                      const std::string& remotePath)
{
    // Nothing is written outside the chosen folder: the file is skipped as
    // the user would skip it.
    klhelper::Log(klhelper::LogFormat(throughLink ? L"CFileTransferThreadClient: the file %1% "
                                                    L"would be written through a link in the "
                                                    L"download's target; skipped"
                                                  : L"CFileTransferThreadClient: the file %1% "
                                                    L"lies outside the download's target; "
                                                    L"skipped") %
                      Shown(remotePath),
                  klhelper::LogLevelError);
    AddFormattedLogEntry(L"IDS_FT_LOG_DOWNLOAD_OUTSIDE_TARGET", {Shown(remotePath)});
    // The file's bytes will not arrive, so they leave the total: 1000 with a file of 300 becomes
    // 700. The comparison keeps the unsigned value from wrapping when the announced file is larger
    // than the total.
    m_ByteTotal = m_ByteTotal > m_FileSize ? m_ByteTotal - m_FileSize : 0;
    ReportTotals();
    StopTransfer(kCurrentFileOnly, true);
}

// An identical file is skipped without asking, and so is a present file when there is no handler.
// Otherwise the user decides. An empty result means stopped, and the caller must then leave
// without an answer.
std::optional<std::uint32_t> CFileTransferThreadClient::DecideAboutPresentFile(
    const klhelper::BCommand& command, klhelper::FileStream& existing, const std::string& localPath,
    const Handler& handler, std::uint32_t& localCrc)
{
    // These data only supply the file time for the question to the user, so a failure is logged
    // and the comparison goes on.
    try
    {
        m_LocalFindData = klhelper::CFileManager::Get_WIN32_FIND_DATA(localPath);
    }
    catch (const std::exception&)
    {
        klhelper::Log(
            L"FileTransferThreadClient.ProcessDownloadFileTransferCommands."
            L"KLCmdFT_ReplyNewFile GetFileAttributeData",
            klhelper::LogLevelError);
    }
    // m_LocalSize keeps the size from which a resume starts, while m_FileDone grows as packages
    // arrive.
    m_LocalSize = m_FileDone = existing.GetSize();
    std::uint32_t decision = kDecisionSkip;
    const bool sizeOnly = IsPartnerKindSizeOnly();
    std::uint32_t remoteCrc = 0;
    if (!sizeOnly)
    {
        localCrc = existing.CalculateCRC32(0);
        const auto crc = command.GetParamUInt(kParamCrc);
        if (crc.first == 0)
        {
            klhelper::Log(
                L"CFileTransferThreadClient::ProcessDownloadFileTransferCommands: CRC is not "
                L"set",
                klhelper::LogLevelError);
        }
        remoteCrc = crc.second;
    }
    // A checksum of 0 counts as unknown. If both sides have 0, the files are not taken as
    // identical and the user is asked. For size-only partners equal sizes are enough.
    const bool identical =
        sizeOnly ? m_LocalSize == m_FileSize : (localCrc != 0 && localCrc == remoteCrc);
    if (identical)
    {
        AddFormattedLogEntry(L"IDS_FT_LOG_DOWNLOAD_SKIP_IDENTICAL", {WideOf(localPath)});
    }
    else if (handler)
    {
        decision = AskFileExists(*handler, m_FileSize, m_LocalSize);
        if (IsStopRequested())
        {
            return std::nullopt;
        }
    }
    return decision;
}

// Tests the free space and then opens the file. A successful test leaves m_File open and reports
// this in openedForTest. After a failure the user's answer replaces the decision, and choosing to
// write or resume makes OpenForReceiving try the open again.
std::optional<std::uint32_t> CFileTransferThreadClient::CheckReceivedFileWritable(
    std::uint32_t decision, const std::string& remotePath, const Handler& handler,
    std::unique_lock<std::recursive_mutex>& fileLock, bool& openedForTest)
{
    // The file is refused before its first byte when the target's file
    // system cannot hold what it still lacks.
    const std::uint64_t lacking = m_FileSize > m_LocalSize ? m_FileSize - m_LocalSize : 0;
    int systemError = 0;
    // Only the missing part needs room: a file of 1000 bytes with 400 already here asks for 600,
    // and a local file that is larger asks for 0.
    bool writable = klplatform::FolderHasRoomFor(m_DownloadTarget, lacking);
    if (!writable)
    {
        // No system call has failed at this point, so the error shown to the user is set by hand.
        systemError = ENOSPC;
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the file %1% of %2% "
                                          L"bytes does not fit into the download's target") %
                          Shown(remotePath) % m_FileSize.load(),
                      klhelper::LogLevelError);
    }
    else
    {
        // Opened for reading and writing without truncation, so the test leaves existing content
        // as it is. This mode does not create a file, which is why ENOENT leads to a second try
        // with truncation.
        writable = OpenReceivedFile(std::ios_base::in | std::ios_base::out | std::ios_base::binary,
                                    systemError);
        if (!writable && systemError == ENOENT)
        {
            writable = OpenReceivedFile(std::ios_base::in | std::ios_base::out |
                                            std::ios_base::trunc | std::ios_base::binary,
                                        systemError);
        }
    }
    openedForTest = writable;
    if (writable)
    {
        return decision;
    }
    // The mutex is free while the user thinks. It is taken again below, because
    // ApplyDownloadDecision expects to hold it; on a stop the caller gets it back released.
    fileLock.unlock();
    decision = kDecisionSkip;
    if (handler)
    {
        decision =
            handler->AskFileError(IClassicalFileTransferStatusHandlerClient::FileOperationCreate,
                                  m_FileName, m_LocalFolder, systemError, true);
        if (IsStopRequested())
        {
            return std::nullopt;
        }
    }
    fileLock.lock();
    return decision;
}

// Turns the decision into an open mode, or ends the file or the transfer. On true the lock is
// still held for the open that follows. The skip and cancel cases release it before StopTransfer.
bool CFileTransferThreadClient::ApplyDownloadDecision(
    std::uint32_t& decision, std::unique_lock<std::recursive_mutex>& fileLock,
    std::ios_base::openmode& mode)
{
    switch (decision)
    {
        case kDecisionWrite:
            // With an offer of 1000 and 400 bytes here, the total drops by 400 and the decision
            // becomes a resume, so only 600 are still due. With 1500 bytes here the local content
            // cannot be a beginning of the offer, so both counters go to 0 and the file starts
            // anew.
            if (m_FileSize >= m_LocalSize)
            {
                m_ByteTotal = m_ByteTotal > m_FileDone ? m_ByteTotal - m_FileDone : 0;
                decision = kDecisionResume;
            }
            else
            {
                m_FileDone = 0;
                m_LocalSize = 0;
            }
            ReportTotals();
            // The truncation flag does not take effect directly: OpenForReceiving masks it out and
            // goes by m_FileDone to keep or empty the file.
            mode |= std::ios_base::in | std::ios_base::out | std::ios_base::trunc;
            return true;
        case kDecisionResume:
            mode |= std::ios_base::in | std::ios_base::out | std::ios_base::app;
            return true;
        case kDecisionSkip:
            fileLock.unlock();
            m_ByteTotal = m_ByteTotal > m_FileSize ? m_ByteTotal - m_FileSize : 0;
            ReportTotals();
            StopTransfer(kCurrentFileOnly, true);
            return false;
        case kDecisionCancelAll:
            fileLock.unlock();
            StopTransfer(kWholeTransfer, true);
            return false;
        case kDecisionStopQuietly:
            fileLock.unlock();
            StopTransfer(kCurrentFileOnly, true);
            return false;
        default:
            klhelper::Log(klhelper::LogFormat(L"The file could not be opened because the resume "
                                              L"type (%1%) is invalid.") %
                              decision,
                          klhelper::LogLevelError);
            return false;
    }
}

// Leaves m_File ready for the first package. With bytes to keep it stands at the end and offset is
// the file's size; otherwise the file is empty and offset is 0.
bool CFileTransferThreadClient::OpenForReceiving(bool openedForTest, std::ios_base::openmode mode,
                                                 std::uint64_t& offset)
{
    // The stream of the test above stays open; its mode keeps the content,
    // which the offset below decides about.
    int openError = 0;
    // Truncating here would destroy the part that a resume builds on. The open is skipped when the
    // stream from the test can be used.
    if (!openedForTest && !OpenReceivedFile(mode & ~std::ios_base::trunc, openError))
    {
        klhelper::Log(L"A call to m_File.Open failed.", klhelper::LogLevelError);
        return false;
    }
    offset = 0;
    // A local part of 400 bytes gives offset 400. At zero the file is opened again with
    // truncation, even after a successful test, because the test kept any old content.
    if (m_FileDone != 0)
    {
        m_File.SeekToEnd();
        offset = m_File.GetSize();
    }
    else if (!OpenReceivedFile(std::ios_base::in | std::ios_base::out | std::ios_base::trunc |
                                   std::ios_base::binary,
                               openError))
    {
        klhelper::Log(L"A call to m_File.Open failed.", klhelper::LogLevelError);
        return false;
    }
    return true;
}

void CFileTransferThreadClient::AnswerFileOffer(std::uint64_t offset, std::uint32_t decision,
                                                std::uint32_t localCrc)
{
    // Once a file with content is accepted, packages come next, so another offer is not expected
    // until DownloadPackage puts it back. For an empty file the expected commands stay as they
    // are.
    if (m_FileSize != 0)
    {
        std::unique_lock<std::recursive_mutex> lock(StatesMutex());
        InsertExpected({KLCmdFT_ReceivedFilePackage});
        RemoveExpected({KLCmdFT_ReplyNewFile});
    }
    // The offset tells the partner where to start sending. The expected commands are set before
    // this goes out, so the first package cannot arrive too early.
    const auto reply = CreateCommand(KLCmdFT_ReplyNewFile);
    klhelper::AddParamUInt64(*reply, kParamOffset, offset);
    reply->AddParamUInt(kParamDecision, decision);
    reply->AddParamUInt(kParamCrc, localCrc);
    if (!SendCommand(*reply))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyNewFile.",
                      klhelper::LogLevelError);
    }
}

// Serves both directions, so the sizes are passed in: the fields that hold them differ between
// download and upload. Both find records must be filled before the call, since the file times come
// from them.
std::uint32_t CFileTransferThreadClient::AskFileExists(
    IClassicalFileTransferStatusHandlerClient& handler, std::uint64_t remoteSize,
    std::uint64_t localSize)
{
    return handler.AskFileExists(m_FileName, remoteSize, localSize,
                                 klhelper::CFileManager::FormatFileTime(
                                     m_RemoteFindData, klhelper::CFileManager::LastWriteTime),
                                 klhelper::CFileManager::FormatFileTime(
                                     m_LocalFindData, klhelper::CFileManager::LastWriteTime),
                                 m_RemoteFolder, m_LocalFolder);
}

// Carries out an answer that can only end something. Writing or resuming makes no sense at this
// point and lands in the default branch. The log text must hold one placeholder, which receives
// the decision.
void CFileTransferThreadClient::StopForDecision(std::uint32_t decision, const wchar_t* invalidLog)
{
    switch (decision)
    {
        case kDecisionSkip:
        case kDecisionStopQuietly:
            StopTransfer(kCurrentFileOnly, true);
            break;
        case kDecisionCancelAll:
            StopTransfer(kWholeTransfer, true);
            break;
        default:
            klhelper::Log(klhelper::LogFormat(invalidLog) % decision, klhelper::LogLevelError);
            break;
    }
}

// Writes one package and confirms it. A refused package and a stopped transfer get no receipt. In
// the upload direction this client itself sends its next chunk on such a receipt.
void CFileTransferThreadClient::DownloadPackage(const klhelper::BCommand& command)
{
    // Puts back the command that AnswerFileOffer removed: once data has come, the next offer may
    // follow.
    InsertExpected({KLCmdFT_ReplyNewFile});
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    if (command.GetParamUChar(kParamRestart).second != 0)
    {
        // Written from its start again, reopened below the target folder.
        int error = 0;
        if (m_File.IsOpen())
        {
            OpenReceivedFile(std::ios_base::in | std::ios_base::out | std::ios_base::trunc |
                                 std::ios_base::binary,
                             error);
        }
        // Gives back the bytes that were taken off the total when the local part was to be kept:
        // 4600 and 400 make 5000 again. It must happen before m_FileDone is cleared.
        m_ByteTotal += m_FileDone;
        ReportTotals();
        m_FileDone = 0;
        m_LocalSize = 0;
    }
    const klhelper::ByteArrayTuple data = command.GetParam(kParamChunk);
    const std::uint64_t length = data.Length() > 0 ? static_cast<std::uint64_t>(data.Length()) : 0;
    // Written without adding, so a huge length cannot overflow. With a file of 1000 and 900 done,
    // 100 more bytes pass, since 900 is not above 900, while 200 fail, since 900 is above 800. The
    // first test keeps the subtraction from wrapping.
    if (length > m_FileSize || m_FileDone > m_FileSize - length)
    {
        if (!m_File.IsOpen())
        {
            // No file is being received: nothing to ask the user about.
            fileLock.unlock();
            klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the partner sent %1% "
                                              L"bytes of no file it announced") %
                              length,
                          klhelper::LogLevelError);
            StopTransfer(kCurrentFileOnly, true);
            return;
        }
        // The partner announced the file's size; what goes past it is not
        // written and ends the file as a failed write does.
        fileLock.unlock();
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the partner sent more "
                                          L"than the %1% bytes it announced for %2%") %
                          m_FileSize.load() % Shown(m_RemoteFolder + m_FileName),
                      klhelper::LogLevelError);
        // Nothing of the package has been written. The user is asked with the system's "file too
        // large" error.
        RefuseReceivedFile(EFBIG);
        return;
    }
    if (data.Length() != 0)
    {
        // A missing stream counts as -1, so it takes the same way as a failed write.
        const std::int64_t written =
            m_File.IsOpen() ? m_File.Write(data.Data(), data.Length()) : -1;
        if (written < 1)
        {
            // Saved at once, because unlocking, closing or logging may change errno.
            const int systemError = errno;
            fileLock.unlock();
            RefuseReceivedFile(systemError);
            return;
        }
    }
    fileLock.unlock();
    m_TransferredTotal += data.Length();
    m_FileDone += data.Length();
    // Reached when the last byte is in. A nonzero m_LocalSize marks a resumed file: 1000 bytes
    // with 400 present at the start are logged as 600 of 1000.
    if (m_FileDone == m_FileSize)
    {
        const std::wstring remotePath = WideOf(m_RemoteFolder + m_FileName);
        const std::wstring localPath = WideOf(m_LocalFolder + m_FileName);
        if (m_LocalSize != 0)
        {
            AddFormattedLogEntry(
                L"IDS_FT_LOG_RESUME_DOWNLOAD",
                {remotePath, localPath, SizeText(m_FileDone - m_LocalSize), SizeText(m_FileSize)});
        }
        else
        {
            AddFormattedLogEntry(L"IDS_FT_LOG_DOWNLOAD_FILE",
                                 {remotePath, localPath, SizeText(m_FileDone - m_LocalSize)});
        }
    }
    ReportProgress();
    // Without the receipt the partner is not invited to go on with a transfer that is being
    // stopped.
    if (IsStopRequested())
    {
        return;
    }
    const auto receipt = CreateCommand(KLCmdFT_ReceivedFilePackage);
    klhelper::AddParamUInt64(*receipt, kParamFileNumber, m_FileNumber);
    if (!SendCommand(*receipt))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReceivedFilePackage",
                      klhelper::LogLevelError);
    }
}

// A denial ends the download without a question. Other errors concern one file, and the user
// chooses between leaving it out and cancelling everything.
void CFileTransferThreadClient::DownloadError(const klhelper::BCommand& command)
{
    if (command.GetParamUInt(kParamErrorKind).second == kErrorDenied)
    {
        if (const auto handler = GetStatusHandler())
        {
            handler->OnTransferEnded(IClassicalFileTransferStatusHandlerClient::EndedDownload);
        }
        HandleReplyError(command);
        return;
    }
    const auto handler = GetStatusHandler();
    if (!handler)
    {
        StopTransfer(kCurrentFileOnly, true);
        return;
    }
    std::string name = klhelper::WStringToUtf8(command.GetParamString(kParamPath).second);
    // The partner may leave the path out, in which case the error is shown for the file in
    // progress.
    if (name.empty())
    {
        name = m_FileName;
    }
    const std::uint32_t decision = handler->AskRemoteError(
        name, m_LocalFolder, static_cast<int>(command.GetParamUInt(kParamErrorKind).second),
        static_cast<int>(command.GetParamUInt(kParamSystemError).second));
    StopForDecision(decision,
                    L"(KLCmdFT_ReplyError) File download could not be done because "
                    L"the resume type (%1%) is invalid.");
}

// ------------------------------------------------------------------ upload

std::string CFileTransferThreadClient::RemoteUploadFolder(const std::string& localPath) const
{
    // Maps a local path below the source to the partner's side. With target "/dst" and a relative
    // part "a/b" the result is "/dst/a/b"; without a relative part it is the target itself.
    std::lock_guard<std::mutex> lock(m_SelectionMutex);
    std::string relative = klhelper::CFileManager::GetRelativePath(m_SourceFolder, localPath);
    if (!relative.empty() && relative.front() == '/')
    {
        relative.erase(0, 1);
    }
    // The target's own style decides: only when it contains "/" are the separators of the relative
    // part changed to match.
    if (klhelper::CFileManager::ContainsSlash(m_TargetFolder))
    {
        klhelper::CFileManager::ToSlashSeparators(relative);
    }
    std::string remote = m_TargetFolder;
    if (!relative.empty())
    {
        if (remote.empty() || (remote.back() != '/' && remote.back() != '\\'))
        {
            remote += "/";
        }
        remote += relative;
    }
    return remote;
}

// Copies the counting walk's figures into the displayed totals. UploadFileReady lowers the byte
// count before calling this, so bytes the partner already holds drop out of the total.
void CFileTransferThreadClient::ReportCountedTotals()
{
    m_FileCount = m_CountedFiles.load();
    m_ByteTotal = m_CountedBytes.load();
    ReportTotals();
}

// The pointers are read under m_WalksMutex, so StartUploadWalks cannot exchange them meanwhile.
// They stay in place, and the next upload releases them.
void CFileTransferThreadClient::StopUploadWalks()
{
    std::lock_guard<std::mutex> lock(m_WalksMutex);
    for (const auto& walk : {m_FileSumThread, m_FileUploadThread})
    {
        if (walk)
        {
            walk->Stop();
        }
    }
}

// Lets OnFileFound_UploadThread leave its wait and take the next item. Paths that finish or skip
// an offered file and want the upload to go on must call this, or the walk waits until it is
// stopped.
void CFileTransferThreadClient::ReleaseUploadWalk()
{
    std::lock_guard<std::recursive_mutex> lock(m_UploadReleaseMutex);
    m_UploadRelease.Set(1, true);
}

// Runs two walks over the same selection. The first only counts files and bytes for the totals,
// and the second offers the files one by one. Counting gets a head start, so totals can appear
// early.
void CFileTransferThreadClient::StartUploadWalks()
{
    std::string source;
    std::vector<std::string> selection;
    {
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        source = m_SourceFolder;
        selection = m_Selection;
    }
    std::this_thread::sleep_for(kSumSearchDelay);
    std::shared_ptr<CRecursiveFindFile> previousSum;
    std::shared_ptr<CRecursiveFindFile> previousWalk;
    {
        std::lock_guard<std::mutex> lock(m_WalksMutex);
        // After the move the fields are null, so a StopUploadWalks in this gap finds nothing to
        // stop instead of an object that is being destroyed.
        previousSum = std::move(m_FileSumThread);
        previousWalk = std::move(m_FileUploadThread);
    }
    // Released outside the lock: each joins its thread.
    previousSum.reset();
    previousWalk.reset();

    auto sum = std::make_shared<CRecursiveFindFile>(L"CFileTransferThreadClient.FileSumThread");
    // Handlers are connected before Start, so the first events are not missed.
    sum->FindStart.connect(
        [this](CRecursiveFindFile&)
        {
            m_CountedBytes = 0;
            m_CountedFiles = 0;
        });
    sum->FileFound.connect(
        [this](CRecursiveFindFile&, const std::string&, std::uint64_t size, bool&)
        {
            m_CountedBytes += size;
            if (++m_CountedFiles % kTotalsEvery == 0)
            {
                ReportCountedTotals();
            }
        });
    sum->FindEnd.connect([this](CRecursiveFindFile&, int) { ReportCountedTotals(); });
    sum->FindError.connect([](CRecursiveFindFile&, int&) {});
    {
        // Stored before the start, so that StopUploadWalks can reach the walk from its first
        // moment on.
        std::lock_guard<std::mutex> lock(m_WalksMutex);
        m_FileSumThread = sum;
    }
    sum->Start(source, selection, 0);

    std::this_thread::sleep_for(kUploadWalkDelay);
    // Cleared after the old walk is gone and before the new one starts. A release left over from
    // an earlier upload would otherwise let the first file pass before the partner has dealt with
    // it.
    m_UploadRelease.Reset();
    auto walk = std::make_shared<CRecursiveFindFile>(L"CFileTransferThreadClient.FileUploadThread");
    walk->FindStart.connect([this](CRecursiveFindFile&) { OnUploadWalkStart(); });
    walk->DirectoryFound.connect([this](CRecursiveFindFile&, const std::string& path, bool&)
                                 { OnDirectoryFound_UploadThread(path); });
    walk->FileFound.connect(
        [this](CRecursiveFindFile& found, const std::string& path, std::uint64_t size, bool&)
        { OnFileFound_UploadThread(found, path, size); });
    walk->FindEnd.connect([this](CRecursiveFindFile&, int) { OnFindEnd_UploadThread(); });
    walk->FindError.connect([this](CRecursiveFindFile&, int&)
                            { AddLogEntry(TranslateStringID(L"IDS_FT_MSG_SERVER_ERROR")); });
    {
        std::lock_guard<std::mutex> lock(m_WalksMutex);
        m_FileUploadThread = walk;
    }
    walk->Start(source, selection, 0);
}

// Clears the fields of the previous transfer and announces the upload before any item is offered.
// The partner gets the same begin command that starts a download on this side.
void CFileTransferThreadClient::OnUploadWalkStart()
{
    m_UploadFileNumber = 0;
    m_FileName.clear();
    m_LocalFolder.clear();
    m_RemoteFolder.clear();
    m_LocalFindData = klhelper::WIN32_FIND_DATA();
    m_FileSize = 0;
    m_FileDone = 0;
    const auto command = CreateCommand(KLCmdFT_ReplyBeginFileTransfer);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyBeginFileTransfer. ",
                      klhelper::LogLevelError);
    }
}

// Runs for each folder the walk finds. It does not wait for an answer, so the log entry says that
// the command was sent, not that the partner made the folder.
void CFileTransferThreadClient::OnDirectoryFound_UploadThread(const std::string& path)
{
    if (!GetStatusHandler())
    {
        return;
    }
    const std::string remote = RemoteUploadFolder(path);
    const auto command = CreateCommand(KLCmdFT_ReplyNewDirectory);
    command->AddParam(kParamTarget, WideOf(remote));
    if (SendCommand(*command))
    {
        AddFormattedLogEntry(L"IDS_FT_LOG_CREATE_REMOTE_FOLDER", {WideOf(remote)});
    }
    else
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyNewDirectory. ",
                      klhelper::LogLevelError);
    }
}

// Offers one file and then holds the walk until that file is finished, skipped or stopped. The
// chunks are sent meanwhile by UploadFileReady and UploadPackageReceived, which makes the upload
// strictly one file at a time.
void CFileTransferThreadClient::OnFileFound_UploadThread(CRecursiveFindFile& walk,
                                                         const std::string& path,
                                                         std::uint64_t size)
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    m_File.Close();
    ++m_UploadFileNumber;
    // The two size fields swap roles compared with a download: here m_FileDone holds the full
    // local size, while m_FileSize starts at 0 and grows with the bytes sent.
    m_FileDone = m_UploadSize = size;
    m_FileSize = 0;
    m_FileName = klhelper::CFileManager::GetFileName(path);
    m_LocalFolder = klhelper::CFileManager::GetDirectoryPart(path);
    try
    {
        m_LocalFindData = klhelper::CFileManager::Get_WIN32_FIND_DATA(path);
    }
    catch (const std::exception& error)
    {
        klhelper::Log(klhelper::LogFormat(L"FileTransferThreadClient.OnFileFound_UploadThread: "
                                          L"%1%") %
                          error.what(),
                      klhelper::LogLevelError);
        m_LocalFindData = klhelper::WIN32_FIND_DATA();
    }
    if (!GetStatusHandler())
    {
        return;
    }
    m_RemoteFolder = RemoteUploadFolder(m_LocalFolder);
    // The file name is appended directly to this folder, so it needs a closing separator. An
    // existing "\" is accepted, to keep the partner's style.
    if (!m_RemoteFolder.empty() && m_RemoteFolder.back() != '/' && m_RemoteFolder.back() != '\\')
    {
        m_RemoteFolder += "/";
    }
    m_RemoteFindData = klhelper::WIN32_FIND_DATA();
    if (m_File.Open(path, std::ios_base::in | std::ios_base::binary))
    {
        m_UploadSize = size;
        // Expected before the offer goes out, since the partner may answer at once.
        InsertExpected({KLCmdFT_ReplyNewFile});
        const auto command = CreateCommand(KLCmdFT_ReplyNewFile);
        command->AddParamUInt(kParamFileNumber, m_UploadFileNumber);
        command->AddParam(kParamFindRecord, &m_LocalFindData,
                          static_cast<std::int32_t>(sizeof(m_LocalFindData)));
        command->AddParam(kParamPath, WideOf(m_RemoteFolder + m_FileName));
        klhelper::AddParamUInt64(*command, kParamFileSize, size);
        klhelper::AddParamUInt64(
            *command, kParamFileTime,
            klhelper::CFileManager::UnixTimeToFileTime(klhelper::CFileManager::GetFileTime(path)));
        // Must be released before the wait below. SendFileChunk takes the same mutex while
        // handling the partner's answers, and the release this walk waits for would otherwise not
        // come.
        fileLock.unlock();
        if (!SendCommand(*command))
        {
            klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyNewFile. ",
                          klhelper::LogLevelError);
        }
        const auto thread = walk.GetThread();
        // Waits in short slices instead of once, so a stop request ends it even if nobody calls
        // ReleaseUploadWalk.
        while (m_UploadRelease.Wait(kReleaseSlice) == klhelper::CEvent::TimedOut)
        {
            if (!thread || walk.IsStopRequested())
            {
                break;
            }
        }
        return;
    }
    // Read straight after the failed open, before unlocking or the handler can change it.
    const int systemError = errno;
    fileLock.unlock();
    const auto handler = GetStatusHandler();
    const std::uint32_t decision =
        handler
            ? handler->AskFileError(IClassicalFileTransferStatusHandlerClient::FileOperationRead,
                                    m_FileName, m_LocalFolder, systemError, true)
            : static_cast<std::uint32_t>(kDecisionSkip);
    // After a skip the method simply returns and the walk brings the next file. Any other answer
    // ends the whole upload, and the walk has to be stopped as well, or it would go on offering
    // files.
    if (decision == kDecisionSkip)
    {
        StopTransfer(kCurrentFileOnly, true);
    }
    else
    {
        StopTransfer(kWholeTransfer, true);
        walk.Stop();
    }
}

void CFileTransferThreadClient::OnFindEnd_UploadThread()
{
    const auto command = CreateCommand(KLCmdFT_ReplyEndFileTransfer);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyEndFileTransfer. ",
                      klhelper::LogLevelError);
    }
    // The upload ends here at once, as if the partner's 210 had come.
    const auto local = CreateCommand(KLCmdFT_ReplyEndFileTransfer);
    ProcessUploadFileTransferCommands(*local);
}

// Dispatches the partner's answers during an upload. The download request starts the walks, the
// answer to an offer sends the first chunk, and each receipt sends the next one. False means that
// the command was not taken.
bool CFileTransferThreadClient::ProcessUploadFileTransferCommands(const klhelper::BCommand& command)
{
    if (!IsCommandExpected(kMarkerUpload))
    {
        return false;
    }
    switch (command.GetCommandType())
    {
        case KLCmdFT_RequestDownload:
        {
            m_FileNumber = 0;
            m_TransferredTotal = 0;
            m_FileSize = 0;
            m_FileDone = 0;
            if (const auto handler = GetStatusHandler())
            {
                handler->OnUploadStarted();
            }
            // Set before the walks start, because the first offer can go out while
            // StartUploadWalks is still running. That call also pauses about 150 milliseconds in
            // total before it returns.
            InsertExpected({KLCmdFT_ReplyNewFile});
            StartUploadWalks();
            return true;
        }
        case KLCmdFT_ReplyNewFile:
            UploadFileReady(command);
            return true;
        case KLCmdFT_ReceivedFilePackage:
            UploadPackageReceived();
            return true;
        case KLCmdFT_ReplyEndFileTransfer:
            UploadEnded();
            return true;
        case KLCmdFT_ReplyError:
            UploadError(command);
            return true;
        case KLCmdFT_Abort:
            klhelper::Log(L"The command KLCmdFT_Abort was received while uploading. Ignored. ",
                          klhelper::LogLevelWarning);
            return true;
        default:
            return false;
    }
}

void CFileTransferThreadClient::UploadEnded()
{
    // Done before the handler is called, so that it already finds the client back in its session
    // state.
    ResetToSessionState();
    {
        std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
        m_File.Close();
    }
    if (const auto handler = GetStatusHandler())
    {
        handler->OnTransferEnded(IClassicalFileTransferStatusHandlerClient::EndedUpload);
    }
}

// The partner accepted the offer and names the offset it wants to continue from, 0 for a fresh
// file. The stream is not moved here; for a resume ApplyUploadDecision does the seek.
void CFileTransferThreadClient::UploadFileReady(const klhelper::BCommand& command)
{
    const std::uint64_t offset = command.GetParamUINT64(kParamOffset).second;
    m_FileSize = offset;
    m_LocalSize = offset;
    std::uint64_t counted = m_CountedBytes.load();
    // The counting walk may add to the value at the same moment, so the subtraction is retried
    // until no change came in between. 5000 counted bytes and an offset of 400 give 4600, and a
    // larger offset gives 0 instead of wrapping.
    while (!m_CountedBytes.compare_exchange_weak(counted, counted > offset ? counted - offset : 0))
    {
    }
    // Counts accepted files, whereas m_UploadFileNumber counts files found. The two drift apart
    // when files are skipped.
    ++m_FileNumber;
    InsertExpected({KLCmdFT_ReceivedFilePackage});
    if (SendFileChunk())
    {
        ReportProgress();
        ReportCountedTotals();
    }
    else
    {
        klhelper::Log(L"S2: KLCmdFT_ReplyNewFile::SendFileChunk failed", klhelper::LogLevelError);
        ReportLocalReadError();
    }
}

// Each receipt triggers one more chunk until the stream reaches the file's size. If a file of 1000
// bytes went out in chunks of 400, the positions would be 400, 800 and 1000, and the third receipt
// would finish the file.
void CFileTransferThreadClient::UploadPackageReceived()
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    if (m_File.IsOpen() && m_File.GetPosition() < m_UploadSize)
    {
        fileLock.unlock();
        InsertExpected({KLCmdFT_ReceivedFilePackage});
        if (!SendFileChunk())
        {
            klhelper::Log(L"S2: KLCmdFT_ReplyNewFile::SendFileChunk failed",
                          klhelper::LogLevelError);
            ReportLocalReadError();
        }
        ReportProgress();
        return;
    }
    fileLock.unlock();
    RemoveExpected({KLCmdFT_ReceivedFilePackage});
    const std::wstring localPath = WideOf(m_LocalFolder + m_FileName);
    const std::wstring remotePath = WideOf(m_RemoteFolder + m_FileName);
    // A nonzero m_LocalSize is the offset of a resume: 1000 bytes continued at 400 are logged as
    // 600 of 1000.
    if (m_LocalSize != 0)
    {
        AddFormattedLogEntry(
            L"IDS_FT_LOG_RESUME_UPLOAD",
            {localPath, remotePath, SizeText(m_UploadSize - m_LocalSize), SizeText(m_UploadSize)});
    }
    else
    {
        AddFormattedLogEntry(L"IDS_FT_LOG_UPLOAD_FILE",
                             {localPath, remotePath, SizeText(m_UploadSize)});
    }
    // Reported before the walk is released, because the walk's thread then overwrites the fields
    // that describe this file.
    ReportProgress();
    // The walk goes on with the next item and writes the file's fields.
    ReleaseUploadWalk();
}

// Reads the next part at the stream's current position and sends it. False covers a closed file, a
// failed read and a failed send alike.
bool CFileTransferThreadClient::SendFileChunk()
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    std::int64_t read = -1;
    klhelper::ByteArrayTuple chunk;
    if (m_File.IsOpen())
    {
        chunk = ReadChunk(m_File, read);
    }
    // Reading nothing is fine only for an empty file, which still goes out as one package without
    // a chunk, so that a receipt can finish it. For other files it means that the data ended too
    // early.
    const bool good = read > 0 || (read == 0 && m_File.IsOpen() && m_File.GetSize() == 0);
    if (!good)
    {
        klhelper::Log(L"SendFileChunk: Read failed. ", klhelper::LogLevelError);
        return false;
    }
    m_TransferredTotal += static_cast<std::uint64_t>(read);
    m_FileSize += static_cast<std::uint64_t>(read);
    const auto command = CreateCommand(KLCmdFT_ReceivedFilePackage);
    command->AddParamUInt(kParamFileNumber, m_UploadFileNumber);
    if (read != 0)
    {
        command->AddParam(kParamChunk, chunk);
    }
    // The counters are already updated under the lock. The send itself does not need it.
    fileLock.unlock();
    return SendCommand(*command);
}

// Asks the user, tells the partner the outcome and only then stops on this side. Without a handler
// the file is skipped.
void CFileTransferThreadClient::ReportLocalReadError()
{
    std::uint32_t decision = kDecisionSkip;
    if (const auto handler = GetStatusHandler())
    {
        decision =
            handler->AskFileError(IClassicalFileTransferStatusHandlerClient::FileOperationRead,
                                  m_FileName, std::string(), -1, m_PartnerValue != kVersionValue);
    }
    const auto command = CreateCommand(KLCmdFT_ReplyError);
    command->AddParamUInt(kParamErrorKind, kErrorFile);
    // The same -1 that the handler is given, written as an unsigned 32-bit value: there is no
    // specific system error to pass on.
    command->AddParamUInt(kParamSystemError, 0xFFFFFFFF);
    command->AddParam(kParamPath, WideOf(m_FileName));
    command->AddParamUInt(kParamDecision, decision);
    if (!SendCommand(*command))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyError.",
                      klhelper::LogLevelError);
    }
    if (decision == kDecisionCancelAll)
    {
        StopTransfer(kWholeTransfer, false);
    }
    else if (decision == kDecisionSkip)
    {
        // The walk is still waiting on this file, so a skip has to release it. Cancelling the
        // whole transfer needs no next file.
        StopTransfer(kCurrentFileOnly, false);
        ReleaseUploadWalk();
    }
}

// Sorts the partner's errors by kind. A denial ends the upload, an existing target leads to the
// resume question, and file or folder errors are put to the user. Unknown kinds are ignored.
void CFileTransferThreadClient::UploadError(const klhelper::BCommand& command)
{
    const std::uint32_t kind = command.GetParamUInt(kParamErrorKind).second;
    const auto handler = GetStatusHandler();
    switch (kind)
    {
        case kErrorDenied:
            if (handler)
            {
                handler->OnTransferEnded(IClassicalFileTransferStatusHandlerClient::EndedUpload);
            }
            HandleReplyError(command);
            return;
        case kErrorUploadTargetExists:
            UploadResumeQuery(command);
            return;
        case kErrorFile:
        {
            m_FileSize = command.GetParamUINT64(kParamFileSize).second;
            CopyFindRecord(command.GetParam(kParamFindRecord), m_RemoteFindData);
            m_RemoteFolder = klhelper::CFileManager::GetDirectoryPart(
                klhelper::WStringToUtf8(command.GetParamString(kParamPath).second));
            std::uint32_t decision = kDecisionSkip;
            if (handler)
            {
                decision = handler->AskRemoteError(
                    m_FileName, m_LocalFolder, kErrorFile,
                    static_cast<int>(command.GetParamUInt(kParamSystemError).second));
            }
            // For this kind the partner is told the decision before this side acts on it.
            const auto answer = CreateCommand(KLCmdFT_ReplyError);
            answer->AddParamUInt(kParamDecision, decision);
            SendCommand(*answer);
            if (decision == kDecisionSkip || decision == kDecisionStopQuietly)
            {
                StopTransfer(kCurrentFileOnly, false);
                ReleaseUploadWalk();
            }
            else
            {
                StopTransfer(kWholeTransfer, false);
            }
            return;
        }
        case kErrorTargetFolder:
        {
            // Nobody can be asked, so the file is skipped and the walk released to go on with the
            // next one.
            if (!handler)
            {
                StopTransfer(kCurrentFileOnly, true);
                ReleaseUploadWalk();
                return;
            }
            const std::uint32_t decision = handler->AskFileError(
                IClassicalFileTransferStatusHandlerClient::FileOperationWrite, m_FileName,
                m_LocalFolder, static_cast<int>(command.GetParamUInt(kParamSystemError).second),
                true);
            if (IsStopRequested())
            {
                return;
            }
            StopForDecision(decision,
                            L"The file could not be uploaded because the resume type "
                            L"(%1%) is invalid.");
            if (decision == kDecisionSkip || decision == kDecisionStopQuietly)
            {
                // The walk waits for this file: it goes on with the next.
                ReleaseUploadWalk();
            }
            return;
        }
        default:
            return;
    }
}

// The partner already has a file of this name. The method chooses between resuming, skipping and
// asking, sends the choice back and then applies it to the local stream.
void CFileTransferThreadClient::UploadResumeQuery(const klhelper::BCommand& command)
{
    const std::uint64_t remoteSize = command.GetParamUINT64(kParamFileSize).second;
    // Progress starts from what the partner already holds. ApplyUploadDecision sets it back to 0
    // when the file is to be written anew.
    m_FileSize = remoteSize;
    CopyFindRecord(command.GetParam(kParamFindRecord), m_RemoteFindData);
    m_RemoteFolder = klhelper::CFileManager::GetDirectoryPart(
        klhelper::WStringToUtf8(command.GetParamString(kParamPath).second));
    const std::string localPath = m_LocalFolder + m_FileName;
    const bool compare = UploadMatchesPartnerFile(command, localPath, remoteSize);
    std::uint32_t decision = kDecisionSkip;
    if (compare)
    {
        // UploadMatchesPartnerFile has just put the local size into m_FileDone. With 1000 bytes
        // here and a matching 400 there, the upload resumes; with 1000 on both sides the file is
        // identical and is skipped.
        if (m_FileDone != remoteSize)
        {
            decision = kDecisionResume;
        }
        else
        {
            AddFormattedLogEntry(L"IDS_FT_LOG_UPLOAD_SKIP_IDENTICAL", {WideOf(localPath)});
        }
    }
    else if (const auto handler = GetStatusHandler())
    {
        decision = AskFileExists(*handler, remoteSize, m_FileDone);
        if (IsStopRequested())
        {
            return;
        }
    }
    const auto answer = CreateCommand(KLCmdFT_ReplyError);
    answer->AddParamUInt(kParamFileNumber, m_UploadFileNumber);
    answer->AddParamUInt(kParamDecision, decision);
    SendCommand(*answer);
    ApplyUploadDecision(decision, localPath, remoteSize);
}

// Tells whether the partner's file can be treated as the same content. It also refreshes
// m_FileDone with the current local size, which the caller compares next. For size-only partners
// the answer is true without any checksum, and the sizes then decide alone.
bool CFileTransferThreadClient::UploadMatchesPartnerFile(const klhelper::BCommand& command,
                                                         const std::string& localPath,
                                                         std::uint64_t remoteSize)
{
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    const bool open = m_File.IsOpen();
    m_FileDone = open ? m_File.GetSize() : klhelper::CFileManager::GetFileSize(localPath);
    const bool sizeOnly = IsPartnerKindSizeOnly();
    bool compare = sizeOnly;
    if (!sizeOnly)
    {
        std::uint32_t localCrc = 0;
        if (open)
        {
            // The partner's size is passed in, because a partly uploaded file can only match that
            // much of the local one.
            localCrc = m_File.CalculateCRC32(remoteSize);
            // Opened afresh, so reading starts at the first byte again after the checksum has run
            // through the stream.
            m_File.Open(localPath, std::ios_base::in | std::ios_base::binary);
        }
        else
        {
            klhelper::FileStream temporary;
            if (temporary.Open(localPath, std::ios_base::in | std::ios_base::binary))
            {
                localCrc = temporary.CalculateCRC32(0);
            }
        }
        const auto remoteCrc = command.GetParamUInt(kParamCrc);
        if (remoteCrc.first == 0)
        {
            klhelper::Log(
                L"CFileTransferThreadClient::ProcessUploadFileTransferCommands: CRC is not set",
                klhelper::LogLevelError);
        }
        // A missing or zero checksum proves nothing, so the result is false and the user is asked.
        compare = remoteCrc.first != 0 && remoteCrc.second != 0 && remoteCrc.second == localCrc;
    }
    return compare;
}

void CFileTransferThreadClient::ApplyUploadDecision(std::uint32_t decision,
                                                    const std::string& localPath,
                                                    std::uint64_t remoteSize)
{
    switch (decision)
    {
        case kDecisionWrite:
            // The stream already stands at the beginning, so only the progress is reset. The walk
            // is not released, because the file is about to be sent.
            m_FileSize = 0;
            break;
        case kDecisionResume:
        {
            std::unique_lock<std::recursive_mutex> lock(m_FileMutex);
            if (m_File.IsOpen())
            {
                // The partner appends from its size.
                m_File.Seek(static_cast<std::int64_t>(remoteSize), std::ios_base::beg);
                klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: resumes the upload "
                                                  L"of %1% at byte %2% of %3%") %
                                  WideOf(localPath) % remoteSize % m_File.GetSize(),
                              klhelper::LogLevelInfo);
                break;
            }
            // No stream is open to continue from, so the file is skipped. The mutex is released
            // before StopTransfer and before the walk moves on to its next file.
            lock.unlock();
            StopTransfer(kCurrentFileOnly, false);
            ReleaseUploadWalk();
            break;
        }
        case kDecisionSkip:
        case kDecisionStopQuietly:
            StopTransfer(kCurrentFileOnly, false);
            ReleaseUploadWalk();
            break;
        // Every value not handled above, cancelling included, ends the whole transfer.
        default:
            StopTransfer(kWholeTransfer, false);
            break;
    }
}

}  // namespace kldatatransceiver
