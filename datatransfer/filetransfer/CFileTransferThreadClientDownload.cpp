// The download of the client thread: the partner's folders, files and
// packages written below the download's target.
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandValues.h"
#include "datatransfer/filetransfer/CFileTransferThreadClient.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/ClientTransferShared.h"
#include "platform/files/ContainedFileOpen.h"
#include "platform/text/ControlCharacterEscape.h"

namespace kldatatransceiver
{
namespace fs = std::filesystem;
using namespace classic;

namespace
{
using clientthread::CopyFindRecord;
using clientthread::SizeText;
using clientthread::WideOf;

// A partner's name as a log line shows it.
std::wstring Shown(const std::string& text)
{
    // Control characters in the partner's text, a line break for one, come out as visible text, so
    // one name stays on one log line.
    return klplatform::EscapeControlCharacters(WideOf(text));
}

// "\" become "/" when the text holds no "/".
void ToForwardWhenNoSlash(std::string& path)
{
    // A path that already holds "/" keeps its "\", because there the backslash may be an ordinary
    // character of a name: "C:\a\b" becomes "C:/a/b", while "/a/b\c" stays as it is.
    if (!klhelper::CFileManager::ContainsSlash(path))
    {
        klhelper::CFileManager::ToSlashSeparators(path);
    }
}

// The part of `path` below `base`, without a leading separator; empty when
// `path` does not start with `base`.
std::string BelowFolder(const std::string& base, const std::string& path)
{
    // The comparison is byte by byte, so both paths must already use the same separators. An empty
    // result stands both for "the base itself" and for "not below it"; LocalFolderFor maps either
    // to the target folder.
    if (path.compare(0, base.size(), base) != 0)
    {
        return std::string();
    }
    std::string rest = path.substr(base.size());
    // Covers a base given without its final separator: "/src" and "/src/" both turn "/src/sub/"
    // into "sub/". A "/" left in front would make the rest an absolute path, which LocalFolderFor
    // refuses.
    if (!base.empty() && base.back() != '/' && !rest.empty() && rest.front() == '/')
    {
        rest.erase(0, 1);
    }
    return rest;
}

// A name the partner gives to a file this side writes.
bool IsPlainFileName(const std::string& name)
{
    // Both separators are refused whatever the platform, since TakeFileOffer splits at "/" first
    // and may leave a "\" inside the name.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}
}  // namespace

// Checks the partner's relative folder as text first and only then joins it with the target. With
// the target "/home/u/dl", the folder "sub/x/" gives localFolder "/home/u/dl/sub/x/" and contained
// "sub/x". On false none of the three outputs has been written. Links are not looked at here; the
// openers that take `target` and `contained` deal with them.
bool CFileTransferThreadClient::LocalFolderFor(const std::string& relativeFolder,
                                               std::string& localFolder, std::string& target,
                                               std::string& contained) const
{
    const fs::path relative(relativeFolder);
    // Joining an absolute path with fs::path's "/" operator would drop the target and yield the
    // absolute path alone.
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    {
        return false;
    }
    // Tested on the elements as sent, before lexically_normal folds them away. So "a/../b" is
    // refused as well, although it would end up inside the target.
    for (const auto& element : relative)
    {
        if (element == "..")
        {
            return false;
        }
    }
    {
        // Copied under the lock because the requests run on the caller's thread, while this runs
        // on the client thread.
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        target = m_TargetFolder;
    }
    std::string joined = (fs::path(target) / relative).lexically_normal().string();
    // localFolder ends with "/" so that callers can append a file name directly.
    if (joined.empty() || joined.back() != '/')
    {
        joined += "/";
    }
    localFolder = joined;
    contained = relative.lexically_normal().string();
    // The contained form carries no final "/", as DownloadNewFile puts its own between folder and
    // name.
    while (!contained.empty() && contained.back() == '/')
    {
        contained.pop_back();
    }
    // A relative folder such as "./" normalises to ".", which means the target itself and is
    // passed on as the empty string.
    if (contained == ".")
    {
        contained.clear();
    }
    return true;
}

// Every opening of m_File for a download goes through here, so none can bypass the target folder.
// DownloadNewFile must have set m_DownloadTarget and m_DownloadRelative for the current file
// before the first call.
bool CFileTransferThreadClient::OpenReceivedFile(std::ios_base::openmode mode, int& error)
{
    return m_File.OpenBelowFolder(m_DownloadTarget, m_DownloadRelative, mode, false, error);
}

// Closes the file, asks the user with the write error and hands the answer to StopForDecision. The
// caller must have released its own lock on m_FileMutex: the mutex is recursive, so the inner
// block would not free it for the question.
void CFileTransferThreadClient::RefuseReceivedFile(int systemError)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
        // Closed directly and not through CloseReceivedFile, so an incomplete file does not get
        // the partner's time.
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
    // The question can stay open for long; when a stop came meanwhile, the answer no longer
    // counts.
    if (IsStopRequested())
    {
        return;
    }
    StopForDecision(decision,
                    L"The file could not be written because the resume type "
                    L"(%1%) is invalid.");
}

// Ends a file in the regular way and gives it the partner's time. It does nothing when no file is
// open, so it may be called before each offer and again at the end of the transfer.
void CFileTransferThreadClient::CloseReceivedFile()
{
    std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
    if (m_File.IsOpen())
    {
        // The path is fetched while the file is open, and the time is set only after closing,
        // since writing out buffered data at the close would change it again.
        const std::string path = m_File.GetFilePath();
        m_File.Close();
        klhelper::CFileManager::SetFileTime(path, &m_ReceivedFileTime);
    }
}

// Dispatches one partner command of a running download. False means the command was not handled:
// either the download marker is not in the expected set or the type is not one of a download.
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
            // The counters start from zero for each transfer; m_TransferredTotal then grows over
            // all its files, while m_FileDone starts anew with each file.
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
            // These announced totals are adjusted later: skipped files and bytes already present
            // locally are taken off, and a restarted file's bytes are added back.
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
            ResetToSessionState();
            // The last file has no following offer that would close it, so it is closed and given
            // its time here.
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
            ResetToSessionState();
            std::lock_guard<std::recursive_mutex> lock(m_FileMutex);
            // An aborted file is closed without setting the partner's time, unlike one ended by
            // KLCmdFT_ReplyEndFileTransfer.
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

// Maps the partner's folder to its part below the source folder, checks it and creates it below
// the target. A failure is logged and the download goes on; no answer is sent to the partner for a
// folder in either case.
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
        // The lock covers just the copy, because LocalFolderFor takes the same non-recursive mutex
        // below.
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        source = m_SourceFolder;
    }
    std::string local;
    std::string target;
    std::string contained;
    // The text is tested as it was received. HasControlCharacter comes first, so a name with such
    // characters never reaches the path mapping.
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
    // An empty `contained` is the target itself, for which nothing is made and the error stays 0.
    if (error != 0)
    {
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the folder %1% could not "
                                          L"be made below the download's target (error %2%)") %
                          Shown(local) % error,
                      klhelper::LogLevelError);
        // ELOOP reports a link in the way, which counts as leaving the target and is also shown in
        // the user's log; other errors go to the program log alone.
        if (error == ELOOP)
        {
            AddFormattedLogEntry(L"IDS_FT_LOG_DOWNLOAD_OUTSIDE_TARGET", {Shown(remote)});
        }
        return;
    }
    AddFormattedLogEntry(L"IDS_FT_LOG_CREATE_LOCAL_FOLDER", {Shown(local)});
}

// Takes one offered file from offer to answer: close the previous file, read the offer, place it
// below the target, compare it with a file already there, test that it can be written, apply the
// decision, open it and reply with the offset to send from. Each step may end the file, and then
// the later ones must not run. The steps share the current file's members, so the order is fixed.
void CFileTransferThreadClient::DownloadNewFile(const klhelper::BCommand& command)
{
    // Must come before TakeFileOffer, which replaces m_ReceivedFileTime; otherwise the previous
    // file would get the new file's time.
    CloseReceivedFile();
    InsertExpected({KLCmdFT_ReceivedFilePackage});

    const std::wstring remoteText = command.GetParamString(kParamPath).second;
    const std::string remotePath = klhelper::WStringToUtf8(remoteText);
    const std::string relative = TakeFileOffer(command, remotePath);

    std::string localFolder;
    std::string contained;
    // LocalFolderFor comes last and is skipped when a check before it fails. m_DownloadTarget may
    // then still belong to an earlier file, which is why the opening below depends on `inside`.
    const bool inside = !klplatform::HasControlCharacter(remoteText) &&
                        IsPlainFileName(m_FileName) &&
                        LocalFolderFor(relative, localFolder, m_DownloadTarget, contained);
    // With contained "sub/x" and the name "a.txt" this is "sub/x/a.txt"; directly in the target it
    // is just "a.txt".
    m_DownloadRelative = contained.empty() ? m_FileName : contained + "/" + m_FileName;
    // What is there already, read from the opened target folder: a link in
    // its place is neither read nor written through.
    klhelper::FileStream existing;
    int existingError = 0;
    const bool present =
        inside &&
        existing.OpenBelowFolder(m_DownloadTarget, m_DownloadRelative,
                                 std::ios_base::in | std::ios_base::binary, false, existingError);
    // Other errors, such as ENOENT for a file that does not exist yet, are no reason to skip: the
    // file counts as not present and the write test below meets any lasting error.
    if (!inside || existingError == ELOOP)
    {
        // At this point a true `inside` can only mean that ELOOP was reported, so it serves as the
        // `throughLink` argument.
        SkipFileOutsideTarget(inside, remotePath);
        return;
    }
    m_LocalFolder = localFolder;
    const std::string localPath = m_LocalFolder + m_FileName;
    const auto handler = GetStatusHandler();

    std::uint32_t localCrc = 0;
    // A file that is not present needs no question and starts as a plain write, with localCrc left
    // at 0.
    const std::optional<std::uint32_t> asked =
        present ? DecideAboutPresentFile(command, existing, localPath, handler, localCrc)
                : std::optional<std::uint32_t>(kDecisionWrite);
    if (!asked)
    {
        return;
    }
    std::uint32_t decision = *asked;

    // The reading stream is closed before the same file is opened for writing.
    existing.Close();

    // Taken only after the question about the present file. The lock is handed to the next steps
    // by reference, as they have to release it around a question or a send.
    std::unique_lock<std::recursive_mutex> fileLock(m_FileMutex);
    bool openedForTest = false;
    // Skip and cancel write nothing, so they need neither free space nor a writable file.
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
    if (!ApplyDownloadDecision(decision, fileLock, mode) ||
        !OpenForReceiving(openedForTest, mode, offset))
    {
        return;
    }
    // Released before the reply, because m_FileMutex is not held across a send.
    fileLock.unlock();
    AnswerFileOffer(offset, decision, localCrc);
}

// Fills the current file's members from the offer and returns the folder part below the source.
// For "/src/sub/a.txt" with the source "/src/", the name is "a.txt", m_RemoteFolder is "/src/sub/"
// and the result is "sub/". Nothing is checked here; DownloadNewFile does that with the result.
std::string CFileTransferThreadClient::TakeFileOffer(const klhelper::BCommand& command,
                                                     const std::string& remotePath)
{
    std::size_t separator = remotePath.rfind('/');
    if (separator == std::string::npos)
    {
        separator = remotePath.rfind('\\');
    }
    m_FileName = separator == std::string::npos ? remotePath : remotePath.substr(separator + 1);
    m_RemoteFolder =
        separator == std::string::npos ? remotePath : remotePath.substr(0, separator + 1);
    m_FileSize = command.GetParamUINT64(kParamFileSize).second;
    m_FileNumber = command.GetParamUInt(kParamFileNumber).second;
    // Stays empty until the path has passed the checks, so no report shows the previous file's
    // folder for this one.
    m_LocalFolder.clear();
    const auto fileTime = command.GetParamUINT64(kParamFileTime);
    // The time is used only when the parameter has the full eight bytes of a file time.
    if (fileTime.first == 8)
    {
        m_ReceivedFileTime =
            static_cast<std::time_t>(klhelper::CFileManager::FileTimeToUnixTime(fileTime.second));
    }
    std::string relative;
    {
        std::lock_guard<std::mutex> lock(m_SelectionMutex);
        // Both folders are brought to the same separators before the comparison in BelowFolder;
        // the source folder is changed in place, hence under the selection mutex.
        ToForwardWhenNoSlash(m_SourceFolder);
        ToForwardWhenNoSlash(m_RemoteFolder);
        relative = BelowFolder(m_SourceFolder, m_RemoteFolder);
    }
    CopyFindRecord(command.GetParam(kParamFindRecord), m_RemoteFindData);
    // Done after the record has been copied, so the separately sent time wins over the one in the
    // record.
    if (fileTime.first == 8)
    {
        m_RemoteFindData.ftLastWriteTime.Set(fileTime.second);
    }
    // Zero in both means "nothing here yet". DecideAboutPresentFile sets them to the size of a
    // file it finds, and the later steps tell a new file from a resumed one by these values.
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
    // The file will not arrive, so its size leaves the total. The comparison stops the unsigned
    // value from wrapping when the announced total is smaller than the file.
    m_ByteTotal = m_ByteTotal > m_FileSize ? m_ByteTotal - m_FileSize : 0;
    ReportTotals();
    StopTransfer(kCurrentFileOnly, true);
}

// Compares the present file with the offer and asks the user only when they differ. The file is
// read through the already opened stream, so what is compared is the file found below the target.
std::optional<std::uint32_t> CFileTransferThreadClient::DecideAboutPresentFile(
    const klhelper::BCommand& command, klhelper::FileStream& existing, const std::string& localPath,
    const Handler& handler, std::uint32_t& localCrc)
{
    try
    {
        // The record supplies the local time shown in the question. A failure is only logged,
        // since size and CRC come from the stream.
        m_LocalFindData = klhelper::CFileManager::Get_WIN32_FIND_DATA(localPath);
    }
    catch (const std::exception&)
    {
        klhelper::Log(
            L"FileTransferThreadClient.ProcessDownloadFileTransferCommands."
            L"KLCmdFT_ReplyNewFile GetFileAttributeData",
            klhelper::LogLevelError);
    }
    // m_LocalSize keeps the starting size while m_FileDone grows with the packages, so their
    // difference is what this transfer brought.
    m_LocalSize = m_FileDone = existing.GetSize();
    // Skip holds both for an identical file and when there is no handler to ask; the present file
    // is left untouched.
    std::uint32_t decision = kDecisionSkip;
    const bool sizeOnly = IsPartnerKindSizeOnly();
    std::uint32_t remoteCrc = 0;
    // With a size-only partner no CRC is calculated, and the answer to the offer carries 0.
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
    // A local CRC of 0 never counts as a match, so two zeros, as with a CRC that could not be
    // determined on either side, lead to the question and not to a silent skip.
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

// Called with `fileLock` held. It is held again when a decision is returned, but released when
// nothing is returned. With `openedForTest` true, m_File is left open for OpenForReceiving to go
// on with.
std::optional<std::uint32_t> CFileTransferThreadClient::CheckReceivedFileWritable(
    std::uint32_t decision, const std::string& remotePath, const Handler& handler,
    std::unique_lock<std::recursive_mutex>& fileLock, bool& openedForTest)
{
    // The file is refused before its first byte when the target's file
    // system cannot hold what it still lacks.
    const std::uint64_t lacking = m_FileSize > m_LocalSize ? m_FileSize - m_LocalSize : 0;
    int systemError = 0;
    // Only the missing part must fit: for 1000 bytes with 400 present, room for 600 is enough, and
    // a longer local file needs none.
    bool writable = klplatform::FolderHasRoomFor(m_DownloadTarget, lacking);
    if (!writable)
    {
        systemError = ENOSPC;
        klhelper::Log(klhelper::LogFormat(L"CFileTransferThreadClient: the file %1% of %2% "
                                          L"bytes does not fit into the download's target") %
                          Shown(remotePath) % m_FileSize.load(),
                      klhelper::LogLevelError);
    }
    else
    {
        // The first attempt keeps the content of a present file, which a resume needs. Only ENOENT
        // leads to the second, whose trunc creates the file; any other error leaves a present file
        // as it was.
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
    fileLock.unlock();
    // Without a handler the file is skipped.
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
    // ApplyDownloadDecision expects the lock to be held, since its ending branches release it
    // themselves.
    fileLock.lock();
    return decision;
}

// Turns the decision into an open mode and adjusts the totals. `decision` is changed in place,
// because AnswerFileOffer sends it to the partner. On the ending branches the lock is released
// before StopTransfer, which may send.
bool CFileTransferThreadClient::ApplyDownloadDecision(
    std::uint32_t& decision, std::unique_lock<std::recursive_mutex>& fileLock,
    std::ios_base::openmode& mode)
{
    switch (decision)
    {
        case kDecisionWrite:
            // Takes the bytes already here off the total: with 400 of 1000 present, a total of
            // 5000 becomes 4600 and sending goes on from 400. A new file passes here too, with 0
            // present, and so is answered as a resume at offset 0.
            if (m_FileSize >= m_LocalSize)
            {
                m_ByteTotal = m_ByteTotal > m_FileDone ? m_ByteTotal - m_FileDone : 0;
                decision = kDecisionResume;
            }
            else
            {
                // The local file is longer than the offered one, so it cannot be its beginning.
                // Zero in m_FileDone makes OpenForReceiving empty it.
                m_FileDone = 0;
                m_LocalSize = 0;
            }
            ReportTotals();
            mode |= std::ios_base::in | std::ios_base::out | std::ios_base::trunc;
            return true;
        case kDecisionResume:
            mode |= std::ios_base::in | std::ios_base::out | std::ios_base::app;
            return true;
        case kDecisionSkip:
            fileLock.unlock();
            // The whole size leaves the total, as nothing of this file will be received.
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

// Leaves m_File open at the position where the first package belongs. m_FileDone, not the mode,
// decides whether the content is kept: non-zero appends to it, zero opens the file again with
// trunc.
bool CFileTransferThreadClient::OpenForReceiving(bool openedForTest, std::ios_base::openmode mode,
                                                 std::uint64_t& offset)
{
    // The stream of the test above stays open; its mode keeps the content,
    // which the offset below decides about.
    int openError = 0;
    // Trunc is masked out because ApplyDownloadDecision sets it for every write, including one
    // that has become a resume and must keep its bytes.
    if (!openedForTest && !OpenReceivedFile(mode & ~std::ios_base::trunc, openError))
    {
        klhelper::Log(L"A call to m_File.Open failed.", klhelper::LogLevelError);
        return false;
    }
    offset = 0;
    if (m_FileDone != 0)
    {
        m_File.SeekToEnd();
        // The offset is the file's size as it is now, read from the open stream.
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
    // Until a package of this file has arrived no further offer is accepted; DownloadPackage
    // allows it again. An empty file has no data to wait for, so the next offer stays expected.
    // The set is changed before the reply goes out, so the first package is already expected when
    // it comes.
    if (m_FileSize != 0)
    {
        std::unique_lock<std::recursive_mutex> lock(StatesMutex());
        InsertExpected({KLCmdFT_ReceivedFilePackage});
        RemoveExpected({KLCmdFT_ReplyNewFile});
    }
    const auto reply = CreateCommand(KLCmdFT_ReplyNewFile);
    klhelper::AddParamUInt64(*reply, kParamOffset, offset);
    // This is the decision after ApplyDownloadDecision, so a write that became a resume is sent as
    // a resume.
    reply->AddParamUInt(kParamDecision, decision);
    reply->AddParamUInt(kParamCrc, localCrc);
    if (!SendCommand(*reply))
    {
        klhelper::Log(L"SendCommand failed while sending KLCmdFT_ReplyNewFile.",
                      klhelper::LogLevelError);
    }
}

std::uint32_t CFileTransferThreadClient::AskFileExists(
    IClassicalFileTransferStatusHandlerClient& handler, std::uint64_t remoteSize,
    std::uint64_t localSize)
{
    // The times are formatted from the two find records, which the caller must have filled for the
    // current file.
    return handler.AskFileExists(m_FileName, remoteSize, localSize,
                                 klhelper::CFileManager::FormatFileTime(
                                     m_RemoteFindData, klhelper::CFileManager::LastWriteTime),
                                 klhelper::CFileManager::FormatFileTime(
                                     m_LocalFindData, klhelper::CFileManager::LastWriteTime),
                                 m_RemoteFolder, m_LocalFolder);
}

// Used where the file has already failed, so only ending it or the whole transfer makes sense.
// Write and resume fall under the default and are logged, with nothing sent.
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

// Writes one package, counts it and sends a receipt. A restart flag is handled first, then the
// size is checked, and only then are bytes written, so the counters always match what the checks
// assume.
void CFileTransferThreadClient::DownloadPackage(const klhelper::BCommand& command)
{
    // Any package may be the file's last, so the next offer is allowed again after AnswerFileOffer
    // had removed it.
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
        // Must precede the reset of m_FileDone. For a file resumed at 400, the 400 bytes taken off
        // the total earlier are added back, as they will now be sent after all: 4600 becomes 5000.
        m_ByteTotal += m_FileDone;
        ReportTotals();
        m_FileDone = 0;
        m_LocalSize = 0;
    }
    const klhelper::ByteArrayTuple data = command.GetParam(kParamChunk);
    const std::uint64_t length = data.Length() > 0 ? static_cast<std::uint64_t>(data.Length()) : 0;
    // Written without adding m_FileDone and length, a sum that could overflow; the first test
    // keeps the subtraction from wrapping. With 90 of 100 bytes done, a package of 10 passes (90 >
    // 90 is false) and one of 11 is refused (90 > 89).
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
        // EFBIG is passed as the system error because no write was tried that could have set one.
        RefuseReceivedFile(EFBIG);
        return;
    }
    // An empty package writes nothing but is still counted and receipted.
    if (data.Length() != 0)
    {
        const std::int64_t written =
            m_File.IsOpen() ? m_File.Write(data.Data(), data.Length()) : -1;
        if (written < 1)
        {
            // Saved before the unlock and the calls after it, which may change errno.
            const int systemError = errno;
            fileLock.unlock();
            RefuseReceivedFile(systemError);
            return;
        }
    }
    fileLock.unlock();
    // Counted only after the write, so a refused or failed package never shows up as progress.
    m_TransferredTotal += data.Length();
    m_FileDone += data.Length();
    if (m_FileDone == m_FileSize)
    {
        LogDownloadedFile();
    }
    ReportProgress();
    // After a stop no receipt goes out for this package.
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

// A non-zero m_LocalSize means the file was resumed: with 400 bytes present of 1000, the entry
// names 600 received out of 1000. DownloadPackage clears the value on a restart, so such a file is
// logged as a full download.
void CFileTransferThreadClient::LogDownloadedFile()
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

// A denied request ends the download for the handler and goes on to the general error handling.
// Any other error concerns one file and is put to the user, whose answer StopForDecision carries
// out.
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
    // The partner may leave out the path; the error is then shown for the current file.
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

}  // namespace kldatatransceiver
