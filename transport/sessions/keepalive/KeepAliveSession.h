#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/io/IOStrand.h"
#include "core/wire/CCommand.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klasiolib
{

class RemoteSession;

// The send queue of the link to the keep-alive server, with its own flow
// control and at-least-once delivery: a command stays queued until the
// keep-alive remote session both wrote and acknowledged it (a partner
// without acknowledgements counts as acknowledging), at most 1 MiB of
// payload is handed over without a completed write, and whole batches go to
// the session in one call. When a new connection is initialised the queue is
// sent again from its start; commands queued without the persistent flag are
// dropped at that point.
//
// Threads: everything runs on the object's own strand; the public entries
// post. Completions of an earlier remote session are recognised by its
// object number and ignored. Always held by a shared pointer.
class KeepAliveSession : public std::enable_shared_from_this<KeepAliveSession>
{
public:
    static constexpr std::uint32_t kMaxWritePendingBytes = 0x100000;

    KeepAliveSession();
    virtual ~KeepAliveSession();
    KeepAliveSession(const KeepAliveSession&) = delete;
    KeepAliveSession& operator=(const KeepAliveSession&) = delete;

    void Start();
    // Stops and ends the current remote session (reason 0).
    void Stop();

    // An empty list posts nothing.
    void SendCmd(const klhelper::CCommand& command, bool persistent);
    void SendCmd(klhelper::CCommand&& command, bool persistent);
    void SendCmds(const std::vector<klhelper::CCommand>& commands, bool persistent);
    void SendCmds(std::vector<klhelper::CCommand>&& commands, bool persistent);

protected:
    virtual void KeepAliveChannelInitialized(const std::shared_ptr<RemoteSession>& session);
    virtual void SetRemoteSession(const std::shared_ptr<RemoteSession>& session);
    virtual void ResetRemoteSession();
    virtual void SendCompleteQueue();
    virtual void Flush();
    virtual bool IsConnected() const = 0;
    virtual void StartInternal() {}
    virtual void StopInternal() {}

    klhelper::IOStrand& GetStrand() { return m_Strand; }
    std::uint64_t GetRemoteSessionNumber() const { return m_RemoteSessionNumber; }
    std::shared_ptr<RemoteSession> LockRemoteSession() const { return m_RemoteSession.lock(); }
    // A handler that runs `work` on the strand while this object lives.
    template <typename Work>
    void OnStrand(Work work)
    {
        std::weak_ptr<KeepAliveSession> weak = shared_from_this();
        m_Strand.Post(
            [weak, work]
            {
                if (const auto self = weak.lock())
                {
                    work();
                }
            });
    }

private:
    struct QueueEntry
    {
        klhelper::CCommand command;
        bool persistent = false;
    };

    void Enqueue(std::vector<klhelper::CCommand> commands, bool persistent);
    void HandleWriteAck(const boost::system::error_code& error, bool isAck, std::uint32_t count,
                        std::uint64_t sessionNumber);

    // Declared first: everything runs on it.
    klhelper::IOStrand m_Strand;
    std::weak_ptr<RemoteSession> m_RemoteSession;
    std::uint64_t m_RemoteSessionNumber = 0;
    std::deque<QueueEntry> m_SendQueue;
    std::uint32_t m_QueuedBytes = 0;
    std::uint32_t m_WritePendingBytes = 0;
    std::uint32_t m_UnackedBytes = 0;
    std::uint32_t m_UnsentBytes = 0;
    std::uint32_t m_SendIndex = 0;
    std::uint32_t m_AckIndex = 0;
    std::uint32_t m_InFlightCount = 0;
};

}  // namespace klasiolib
