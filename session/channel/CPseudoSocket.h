#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "session/channel/CGeneralSocket.h"

namespace klshared
{

// The command channel of one session inside the interface process. What a
// session object sends goes over the IPC link to the network side, stamped
// with the session ID (parameter 252); what the network side sends for that
// ID arrives through Deliver and is either taken at once by a handler or
// queued for a reader blocked in Receive. The socket ID is the session ID;
// a process-wide registry maps IDs to live sockets, weakly.
//
// Threads: Deliver runs on the IPC endpoint's receive thread and calls the
// command handlers there, synchronously, before a command could be queued;
// readers block in Receive on their own threads; Send and the session values
// may come from any thread. One mutex guards the state, the queue and the
// handover flag; the notify signal is raised after it was released, and the
// registry's mutex is never held together with it. Handlers and notify
// callbacks may send, close and read the queue, but must not destroy the
// last owner of the socket. Created only as a shared object.
class CPseudoSocket : public CGeneralSocket, public std::enable_shared_from_this<CPseudoSocket>
{
public:
    enum State : std::uint32_t
    {
        StateCreated = 0,
        StateOpen = 1,
        StateClosing = 2,
        StateClosed = 3
    };

    static std::shared_ptr<CPseudoSocket> Create();
    ~CPseudoSocket() override;
    CPseudoSocket(const CPseudoSocket&) = delete;
    CPseudoSocket& operator=(const CPseudoSocket&) = delete;

    // The registered socket of the ID; empty when none or it has gone.
    static std::shared_ptr<CPseudoSocket> Find(std::uint32_t socketID);
    // Find, or a new socket opened under the ID.
    static std::shared_ptr<CPseudoSocket> GetOrCreate(std::uint32_t socketID);

    // Opens the socket under the ID and makes the registry entry of the ID
    // refer to it (replacing an older socket's). Nothing when it already has
    // this ID.
    void SetSocketID(std::uint32_t socketID);

    // A command of the network side for this session: the first handler
    // that returns true takes it, else it is queued and the notify signal
    // raised.
    void Deliver(const std::shared_ptr<klhelper::BCommand>& command);

    // Waits once (no time-out) when asked to and nothing is queued; a
    // wake-up without a command answers ReceiveNothing.
    int Receive(std::shared_ptr<klhelper::BCommand>& out, bool wait) override;
    // Fails (false, nothing sent) unless open or closing and an IPC endpoint
    // exists. A disabled socket answers true and drops the command. Adds 254
    // = 4 when the command has no class, 252, 251 = flags, and with a
    // callback 242 = the process's user ID and 241 = 1 so that the answer is
    // routed back to this user's interface.
    bool Send(klhelper::BCommand& command, std::uint32_t flags, std::uint32_t destinationMask,
              ResponseCallback callback, std::uint32_t timeoutSeconds) override;
    // Stores the handover flag; an open socket wakes its readers, raises the
    // notify signal and leaves the registry. Always true.
    bool Close(bool handover) override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override { return m_enabled; }
    std::uint32_t GetSocketID() const override;
    bool GetHandoverFlag() const override;
    std::wstring GetName() const override;
    void SetName(const std::wstring& name);
    void SetStartTime(std::uint32_t tick) override { m_startTime = tick; }
    std::uint32_t GetStartTime() const override { return m_startTime; }
    bool IsClosed() const override;
    std::uint32_t GetState() const;
    std::uint32_t GetPartnerEndReason() const override { return m_partnerEndReason; }
    // Set before the socket is closed for the partner's end of the session,
    // so that a reader woken by the close finds it.
    void SetPartnerEndReason(std::uint32_t reason) { m_partnerEndReason = reason; }
    // The session values go to the network side (type 13, class 2) whether
    // or not the socket is enabled or open; nothing without an endpoint.
    void SetSessionFlag(bool flag) override;
    bool GetSessionFlag() const override { return m_sessionFlag; }
    void SetSessionValue(std::uint32_t key, std::int64_t value) override;
    void SetSessionText(std::uint32_t key, const std::wstring& text) override;
    // The slot is not called once `tracked` expired (it disconnects then) or
    // after the connection is disconnected.
    boost::signals2::connection ConnectCommandHandler(CommandHandler handler,
                                                      std::weak_ptr<void> tracked) override;
    boost::signals2::connection ConnectNotify(NotifyCallback callback,
                                              std::weak_ptr<void> tracked) override;

    // Sum of the serialised sizes of the commands handed to the link.
    std::uint64_t GetBytesSent() const { return m_bytesSent; }

    // The user ID stamped into parameter 242 (tests replace the source;
    // null restores the process's own). A source that throws or answers -1
    // leaves 242 and 241 out.
    using UserIdSource = std::function<int()>;
    static void SetUserIdSource(UserIdSource source);

private:
    struct Signals;

    CPseudoSocket();
    void SendSessionValue(klhelper::BCommand& command) const;

    std::atomic<bool> m_enabled{true};
    std::atomic<std::uint32_t> m_startTime{0};
    std::atomic<std::uint64_t> m_bytesSent{0};
    std::atomic<bool> m_sessionFlag{false};
    std::atomic<std::uint32_t> m_socketID{0};
    std::atomic<std::uint32_t> m_partnerEndReason{0};

    mutable std::mutex m_mutex;
    std::uint32_t m_state = StateCreated;
    bool m_handover = false;
    std::wstring m_name;
    std::deque<std::shared_ptr<klhelper::BCommand>> m_queue;
    std::condition_variable m_queueCondition;

    const std::unique_ptr<Signals> m_signals;
};

}  // namespace klshared
