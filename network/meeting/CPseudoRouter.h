#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{
class CMeetingControl;
}

namespace klnetwork
{

// The router of a meeting that this machine runs without a server: every
// meeting command of the session passes through it. It hands what the
// partner sent to the local side (its loopback sender) and what the local
// side sends to the partner (its relay sender). The distribution to further
// participants belongs to the meeting network; until that network is part
// of the program the router serves the session's partner only, and says so
// when it starts.
//
// Active while forced so or while its meeting control runs.
//
// Threads: any; the meeting control is exchanged under a mutex, the senders
// are fixed at construction and run in the caller's thread.
class CPseudoRouter
{
public:
    using Completion = std::function<void(const boost::system::error_code&)>;
    using LoopbackSender = std::function<void(const klhelper::CCommand&)>;
    using RelaySender =
        std::function<void(const klhelper::CCommand&, Completion sent, Completion acknowledged)>;

    CPseudoRouter(std::uint64_t logNumber, LoopbackSender loopback, RelaySender relay);

    bool IsActive() const;
    void SetForcedActive(bool forced) { m_forced.store(forced); }
    // Starts the meeting for the client value, as its host (mode 2) or as a
    // participant (mode 1): a new meeting control unless one still runs.
    void Start(std::uint32_t clientValue, int mode);

    std::shared_ptr<klasiolib::CMeetingControl> GetMeetingControl() const;
    void SetMeetingControl(std::shared_ptr<klasiolib::CMeetingControl> control);

    // A command that arrived from the partner.
    void RoutePartnerCommand(const klhelper::CCommand& command);
    // A command this machine sends into the meeting.
    void RouteLocalCommand(const klhelper::CCommand& command, Completion sent,
                           Completion acknowledged);

private:
    const std::uint64_t m_logNumber;
    const LoopbackSender m_loopback;
    const RelaySender m_relay;
    std::atomic<bool> m_forced{false};
    mutable std::mutex m_mutex;
    std::shared_ptr<klasiolib::CMeetingControl> m_control;
};

}  // namespace klnetwork
