#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/bytes/ByteArrayTuple.h"
#include "core/identity/ParticipantIdentifier.h"
#include "core/threads/CEvent.h"

namespace klhelper
{
class BCommand;
class CThread;
class FileStream;
}  // namespace klhelper
namespace klshared
{
class CParticipantManager;
}

namespace kldatatransceiver
{

class ParticipantOptionsClassicalFileTransfer;

// What both ends of a classic file transfer share: the partner's options,
// the queue through which the partner's commands reach the thread, the
// expected-command set that is the thread's state (command types and the
// markers of the running operation), the file stream's registration, the
// envelope of every command, the end of a session and the path list.
// Derived classes run the thread body and send.
//
// Threads: QueueCommand runs on the thread that delivers the session's
// commands; the set may be read and changed from the thread body, the
// walks' handlers and the window, always under the recursive states mutex.
// Always owned by a shared pointer. A derived destructor stops and joins its
// thread before this base goes.
class CFileTransferThread : public std::enable_shared_from_this<CFileTransferThread>
{
public:
    // The client compares the partner's parameter 21 with it.
    static constexpr std::uint32_t kVersionValue = 65536;
    // Bytes per chunk of file data.
    static constexpr std::uint32_t kChunkSize = 81920;
    // The scope arguments of the derived threads' end-of-file operations.
    static constexpr bool kWholeTransfer = true;
    static constexpr bool kCurrentFileOnly = false;

    explicit CFileTransferThread(
        const std::shared_ptr<ParticipantOptionsClassicalFileTransfer>& options);
    virtual ~CFileTransferThread();
    CFileTransferThread(const CFileTransferThread&) = delete;
    CFileTransferThread& operator=(const CFileTransferThread&) = delete;

    // Queues a command of this thread's partner (parameter 248); false for
    // anyone else's.
    bool QueueCommand(const std::shared_ptr<klhelper::BCommand>& command);
    // The sender is the partner this thread serves: its identifier, or its
    // local name where the thread knows the other one.
    bool IsFromPartner(const klhelper::ParticipantIdentifier& sender) const;
    // True until the thread body has returned (also before it started).
    bool IsRunning() const;

    // A command with the envelope: class 4, 245 = 7 in a session without
    // registered streams, else 246 = the file stream; 1 = 1001.
    std::shared_ptr<klhelper::BCommand> CreateCommand(std::uint8_t type) const;
    // Stamps the sequence number and sends on the partner's session channel.
    virtual bool SendCommand(klhelper::BCommand& command) = 0;
    // Sends 255 with the reason (and kParamSessionEnds = 1 when the whole
    // session ends with it) and leaves only 255 in the set; true always.
    bool EndSession(std::uint32_t reason, bool sessionEnds = false);

    bool IsCommandExpected(std::uint32_t value) const;
    bool IsUploading() const;
    bool IsDownloading() const;

    // Registers the partner's file stream and waits for the answer, in
    // slices, giving up once the own thread is asked to stop; true with a
    // stream identifier.
    bool RegisterStream(const std::shared_ptr<klshared::CParticipantManager>& participantManager,
                        const klhelper::ParticipantIdentifier& partner);
    void StreamRegistered(const klhelper::BCommand& result, int code);
    std::uint32_t GetStreamId() const;

    // Each path, "/" after a folder, the separator; the terminator last.
    static std::wstring AddParamPathList(const std::vector<std::filesystem::path>& paths);
    static std::vector<std::filesystem::path> GetParamPathList(const std::wstring& text);

    // " Count: n;" and " v," per value (one line), or with line breaks.
    std::wstring GetStatesString(bool oneLine) const;

protected:
    virtual void threadRun() = 0;

    // The next chunk of `file` (at most kChunkSize bytes) in bytes of its
    // own, for the chunk's command to share rather than copy: a chunk is of
    // the sizes whose copies stall when the two blocks lie a few bytes apart
    // within a page, as two heap blocks of one size often do. `read` is the
    // count read (0 at the end or on failure).
    static klhelper::ByteArrayTuple ReadChunk(klhelper::FileStream& file, std::int64_t& read);

    // The set's changes, each under the states mutex.
    void InsertExpected(std::initializer_list<std::uint32_t> values);
    void RemoveExpected(std::initializer_list<std::uint32_t> values);
    void ReplaceExpected(std::initializer_list<std::uint32_t> values);
    // Waits for the next queued command in slices of `slice` until one is
    // queued or the own thread is asked to stop (then empty).
    std::shared_ptr<klhelper::BCommand> WaitForCommand(std::chrono::milliseconds slice);
    bool IsStopRequested() const;
    bool IsExpectedEmpty() const;
    // Held by a request for its whole run (check, change, send).
    std::recursive_mutex& StatesMutex() const { return m_StatesMutex; }
    // Marks the body as returned and wakes everyone who waits for it.
    void MarkThreadEnded();

    const std::shared_ptr<ParticipantOptionsClassicalFileTransfer> m_Options;
    std::shared_ptr<klhelper::CThread> m_Thread;
    klhelper::CEvent m_ThreadEnded{false};
    klhelper::CEvent m_StreamRegistered{true};

    std::mutex m_QueueMutex;
    std::condition_variable m_QueueCondition;
    std::deque<std::shared_ptr<klhelper::BCommand>> m_CommandQueue;

private:
    mutable std::mutex m_streamMutex;
    std::uint32_t m_StreamId = 0;
    mutable std::recursive_mutex m_StatesMutex;
    std::set<std::uint32_t> m_ExpectedCommands;
};

}  // namespace kldatatransceiver
