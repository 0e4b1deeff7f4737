/*
 * Carries commands from the thread that receives them to the thread that works on them, and keeps
 * the set of values that says which commands may come next. QueueCommand filters by sender and
 * fills the queue, WaitForCommand empties it on the worker, and the derived body acts on the
 * result. In a session over streams RegisterStream has to succeed before commands are built,
 * because CreateCommand puts the stream's number into them. Three separate locks guard the queue,
 * the stream number and the expected set.
 */
#include "datatransfer/filetransfer/CFileTransferThread.h"

#include <system_error>

#include "core/files/FileStream.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "core/wire/BCommand.h"
#include "datatransfer/filetransfer/ClassicFileTransferCommands.h"
#include "datatransfer/filetransfer/ParticipantOptionsClassicalFileTransfer.h"
#include "session/connect/CConnectParam.h"
#include "session/participants/CParticipantManager.h"

namespace kldatatransceiver
{
namespace
{
constexpr std::uint8_t kClassicCommandClass = 4;
// The values of the file stream's registration.
constexpr std::uint32_t kFileStreamType = 6;
constexpr std::uint8_t kFileStreamPriority = 64;
constexpr std::uint32_t kFileStreamCompression = 2;
constexpr std::uint64_t kFileStreamFeatures = 1;
// How often a registration wait looks whether its thread is to stop.
constexpr auto kRegistrationSlice = std::chrono::milliseconds(100);
}  // namespace

CFileTransferThread::CFileTransferThread(
    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options)
    : m_Options(options)
{
}

CFileTransferThread::~CFileTransferThread() = default;

// Accepts an exact match first, then the one allowed mismatch: same high part, and exactly one of
// the two identifiers has the session number as its low part. With partner (7, 3) and session
// number 50, sender (7, 50) passes, while (7, 4) and (8, 50) are refused.
bool CFileTransferThread::IsFromPartner(const klhelper::ParticipantIdentifier& sender) const
{
    const klhelper::ParticipantIdentifier partner = m_Options->GetParticipantIdentifier();
    if (sender == partner)
    {
        return true;
    }
    // What reaches this side before the partner joined the session's meeting
    // names the partner by its local name, its ID with this side's session
    // number (the legacy data path has no other); what comes over the
    // meeting's streams carries the partner's own identifier, of the same ID.
    const auto connectParam = m_Options->GetConnectParam().lock();
    // Without the connection's parameters or with session number 0 there is no local name to
    // compare with, so only the exact match above counts.
    if (!connectParam || connectParam->sessionID == 0 || sender.GetHigh() != partner.GetHigh())
    {
        return false;
    }
    const auto isLocalName = [&connectParam](const klhelper::ParticipantIdentifier& named)
    { return named.GetLow() == connectParam->sessionID; };
    // Inequality acts as an exclusive or. Two local names with the same high part would be equal
    // and have returned above, and two that are both not local are different participants.
    return isLocalName(sender) != isLocalName(partner);
}

bool CFileTransferThread::QueueCommand(const std::shared_ptr<klhelper::BCommand>& command)
{
    // The options are tested before IsFromPartner, which dereferences them unchecked.
    if (!command || !m_Options || !IsFromPartner(command->GetParticipantIdentifier()))
    {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_CommandQueue.push_back(command);
    }
    // Notifying after the lock is released lets the woken thread take the queue mutex at once.
    m_QueueCondition.notify_all();
    return true;
}

bool CFileTransferThread::IsRunning() const
{
    return m_ThreadEnded.IsSet() != 1;
}

void CFileTransferThread::MarkThreadEnded()
{
    m_ThreadEnded.Set(1, true);
}

// Only a live connection without data over streams gets the routing parameter. Missing options or
// expired connection parameters lead to the stream branch, where the number is 0 until
// StreamRegistered has stored one.
std::shared_ptr<klhelper::BCommand> CFileTransferThread::CreateCommand(std::uint8_t type) const
{
    auto command = std::make_shared<klhelper::BCommand>(type, kClassicCommandClass, nullptr);
    const auto connectParam = m_Options ? m_Options->GetConnectParam().lock() : nullptr;
    if (connectParam && !connectParam->dataOverStreams)
    {
        command->AddParamUInt(klhelper::BCommand::kParamRouting, classic::kLegacyRoutingValue);
    }
    else
    {
        command->AddParamUInt(klhelper::BCommand::kParamStreamType, GetStreamId());
    }
    command->AddParamUInt(classic::kParamProtocol, classic::kProtocolValue);
    return command;
}

bool CFileTransferThread::EndSession(std::uint32_t reason, bool sessionEnds)
{
    const auto command = CreateCommand(classic::KLCmdFT_EndSession);
    command->AddParamUInt(classic::kParamCode, reason);
    if (sessionEnds)
    {
        const std::uint8_t flag = 1;
        command->AddParam(classic::kParamSessionEnds, &flag, 1);
    }
    // Replacing the set before sending also drops the markers of a running operation, so a derived
    // class that checks the set ignores everything but the end of the session from here on.
    ReplaceExpected({classic::KLCmdFT_EndSession});
    SendCommand(*command);
    return true;
}

bool CFileTransferThread::IsCommandExpected(std::uint32_t value) const
{
    // The mutex is recursive because requests hold it through StatesMutex() for their whole run
    // and call this and the other set methods meanwhile.
    std::lock_guard<std::recursive_mutex> lock(m_StatesMutex);
    return m_ExpectedCommands.count(value) != 0;
}

bool CFileTransferThread::IsExpectedEmpty() const
{
    std::lock_guard<std::recursive_mutex> lock(m_StatesMutex);
    return m_ExpectedCommands.empty();
}

bool CFileTransferThread::IsUploading() const
{
    return IsCommandExpected(classic::kMarkerUpload);
}

bool CFileTransferThread::IsDownloading() const
{
    return IsCommandExpected(classic::kMarkerDownload);
}

void CFileTransferThread::InsertExpected(std::initializer_list<std::uint32_t> values)
{
    std::lock_guard<std::recursive_mutex> lock(m_StatesMutex);
    m_ExpectedCommands.insert(values);
}

void CFileTransferThread::RemoveExpected(std::initializer_list<std::uint32_t> values)
{
    std::lock_guard<std::recursive_mutex> lock(m_StatesMutex);
    // Erasing a value that is not in the set does nothing, so callers need not check first.
    for (const auto value : values)
    {
        m_ExpectedCommands.erase(value);
    }
}

void CFileTransferThread::ReplaceExpected(std::initializer_list<std::uint32_t> values)
{
    std::lock_guard<std::recursive_mutex> lock(m_StatesMutex);
    m_ExpectedCommands = values;
}

// Must run on the worker itself, since it blocks until StreamRegistered sets the event or a stop
// is seen. The object has to be owned by a shared pointer already, or shared_from_this() throws.
bool CFileTransferThread::RegisterStream(
    const std::shared_ptr<klshared::CParticipantManager>& participantManager,
    const klhelper::ParticipantIdentifier& partner)
{
    if (!participantManager)
    {
        return false;
    }
    // The answer may come after this thread gave up; it keeps the object.
    const std::weak_ptr<CFileTransferThread> self = shared_from_this();
    participantManager->RegisterNewStream(
        kFileStreamType,
        [self](const klhelper::BCommand& result, int code)
        {
            if (const auto thread = self.lock())
            {
                thread->StreamRegistered(result, code);
            }
        },
        kFileStreamPriority, false, kFileStreamCompression, false, false, kFileStreamFeatures,
        partner);
    // An unanswered registration must not keep the session's end waiting.
    while (m_StreamRegistered.Wait(kRegistrationSlice) == klhelper::CEvent::TimedOut)
    {
        // Looked at after each slice of 100 ms without an answer, so a stop is noticed about that
        // late at worst.
        if (IsStopRequested())
        {
            break;
        }
    }
    // The stream number alone decides: it is still 0 after a failed registration, after a stop,
    // and when the event was set by someone other than StreamRegistered.
    if (GetStreamId() != 0)
    {
        return true;
    }
    klhelper::Log(L"CFileTransferThreadClient::threadRun(): Invalid StreamID",
                  klhelper::LogLevelError);
    return false;
}

void CFileTransferThread::StreamRegistered(const klhelper::BCommand& result, int code)
{
    if (code == 0)
    {
        // The first member tells whether the parameter was found. If it was not, the number is
        // taken from the stream type parameter instead.
        auto stream = result.GetParamUInt(klclientbase::CParticipantManagerBase::kParamStreamID);
        if (stream.first == 0)
        {
            stream = result.GetParamUInt(klhelper::BCommand::kParamStreamType);
        }
        std::lock_guard<std::mutex> lock(m_streamMutex);
        m_StreamId = stream.second;
    }
    else
    {
        klhelper::Log(
            klhelper::LogFormat(L"CFileTransferThreadClient::StreamRegistered(): Result: %1%") %
                code,
            klhelper::LogLevelError);
    }
    // Set on failure too, and only after the number is stored: the waiter in RegisterStream wakes
    // in both cases and reads the final value.
    m_StreamRegistered.Set(1, true);
}

std::uint32_t CFileTransferThread::GetStreamId() const
{
    std::lock_guard<std::mutex> lock(m_streamMutex);
    return m_StreamId;
}

std::wstring CFileTransferThread::AddParamPathList(const std::vector<std::filesystem::path>& paths)
{
    std::vector<classic::PathListEntry> entries;
    for (const auto& path : paths)
    {
        classic::PathListEntry entry{klhelper::Utf8ToWString(path.string()), false};
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        // A path that does not exist is no error here and is listed as a file. Other errors are
        // logged, and the path still goes into the list as a file, so the result keeps the length
        // and order of the input.
        if (error && error != std::errc::no_such_file_or_directory)
        {
            klhelper::Log(
                klhelper::LogFormat(L"BCommand.AddParamPathList: access to '%1%' denied") %
                    entry.path,
                klhelper::LogLevelError);
        }
        else
        {
            entry.isFolder = std::filesystem::is_directory(status);
        }
        entries.push_back(entry);
    }
    return classic::EncodePathList(entries);
}

// An entry that cannot be turned into a path is logged and left out, so the result may be shorter
// than the list that was sent.
std::vector<std::filesystem::path> CFileTransferThread::GetParamPathList(const std::wstring& text)
{
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : classic::DecodePathList(text))
    {
        try
        {
            paths.emplace_back(klhelper::WStringToUtf8(entry));
        }
        catch (const std::exception& error)
        {
            klhelper::Log(klhelper::LogFormat(L"GetParamPathList %1%") % error.what(),
                          klhelper::LogLevelError);
        }
    }
    return paths;
}

// The values come in ascending order, as the set keeps them. For 3 and 255 the one-line form is "
// Count: 2; 3, 255,", with the last comma kept.
std::wstring CFileTransferThread::GetStatesString(bool oneLine) const
{
    std::lock_guard<std::recursive_mutex> lock(m_StatesMutex);
    std::wstring text = L" Count: " + std::to_wstring(m_ExpectedCommands.size());
    text += oneLine ? L";" : L"\r\n";
    for (const auto value : m_ExpectedCommands)
    {
        text += L" " + std::to_wstring(value) + (oneLine ? L"," : L"\r\n");
    }
    return text;
}

klhelper::ByteArrayTuple CFileTransferThread::ReadChunk(klhelper::FileStream& file,
                                                        std::int64_t& read)
{
    // Not zeroed: the read fills what the command carries.
    std::shared_ptr<std::uint8_t> bytes(new std::uint8_t[kChunkSize],
                                        std::default_delete<std::uint8_t[]>());
    read = file.Read(bytes.get(), kChunkSize);
    // The length is what was read, not the buffer's size: 500 bytes read give a tuple of length
    // 500 on a block of 81920. A result of 0 or below gives length 0.
    return klhelper::ByteArrayTuple(read > 0 ? static_cast<std::uint32_t>(read) : 0,
                                    std::move(bytes));
}

std::shared_ptr<klhelper::BCommand> CFileTransferThread::WaitForCommand(
    std::chrono::milliseconds slice)
{
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    // The stop is looked at only while the queue is empty, so a command already queued is still
    // handed out after a stop request. The loop also covers wakeups without a command.
    while (m_CommandQueue.empty())
    {
        if (IsStopRequested())
        {
            return nullptr;
        }
        // Releases the queue mutex while waiting, which lets QueueCommand add to the queue. A stop
        // that nobody notifies is seen after one slice.
        m_QueueCondition.wait_for(lock, slice);
    }
    auto command = m_CommandQueue.front();
    m_CommandQueue.pop_front();
    return command;
}

bool CFileTransferThread::IsStopRequested() const
{
    // Before the derived class has created its thread this is false rather than a crash.
    return m_Thread && m_Thread->IsStopRequested();
}

}  // namespace kldatatransceiver
