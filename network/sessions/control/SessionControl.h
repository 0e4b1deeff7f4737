#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>
#include "core/wire/ipc/SessionEndNotice.h"

#include "core/bytes/ByteArrayTuple.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/PartnerAccessRecord.h"
#include "network/sessions/registry/KLSessionInformationMember.h"

namespace klnetwork
{

// Owns one session's life on the network side: the incoming start on the
// console user's OS session with its announcement to the interface and
// desktop processes, the maximum session duration, closing with a reason
// (the transport carries it to the partner) and finishing exactly once,
// whichever of the transport's end and a close without transport comes
// first. Finishing tells the processes, runs every member's end hook, clears
// the predefined password when the restart setting asks for it and reports
// the end to the session registry.
//
// Threads: the I/O worker, called from the transport's strands, the IPC
// server and the timers; the finished flag is exchanged atomically and the
// timer is guarded by a mutex. The time-out handler holds only a weak
// reference to the record.
class SessionControl : public KLSessionInformationMember, public ISessionControl
{
public:
    // Close reasons raised here.
    static constexpr int kReasonTimeout = klhelper::sessionend::kReasonTimeout;
    static constexpr int kReasonNoOSSession = klhelper::sessionend::kReasonNotTaken;

    explicit SessionControl(KLSessionInformation& session);
    ~SessionControl() override;

    void StartIncomingSession(const PartnerAccessRecord& access,
                              const klhelper::ByteArrayTuple& block,
                              std::optional<std::uint32_t> value);
    // The desktop process of the console's OS session takes the session;
    // when the desktop program cannot run, the interface there takes the
    // partner's login instead, to refuse it with the reason.
    virtual void AttachToOSSession();

    void CloseSession(int reason) override;
    void FinishSession();
    // 0 keeps a running timer; otherwise the session closes with reason 6
    // that many seconds from now (replacing an earlier wait).
    void SetSessionTimeout(std::uint32_t seconds);
    void SetSessionTimeLimit(std::uint32_t seconds) override { SetSessionTimeout(seconds); }
    void RegisterLocalParticipant() override;
    // Moves the session to another OS session: the processes of the current
    // one are told it left, its held commands there are dropped, and the
    // desktop process of the new one gets the session's description.
    void ChangeOSSession(int osSession);
    void PartnerReconnect(std::uint16_t state, std::uint64_t participant);
    // A process of the session's OS session went away: its types leave the
    // participant synchronisation and the streams.
    void RemoveSubscriberProcesses(std::uint32_t processMask);
    // The session's OS session takes up its local processes again after a
    // change of direction (unless another session there is still served by
    // its desktop process): through the OS-session control.
    void ReactivateOSSessionProcesses();

    bool IsClosing() const { return m_closing.load(); }
    bool IsFinished() const { return m_finished.load(); }

private:
    void OnSessionTimeout(std::uint64_t generation);
    void CancelTimer();
    void ClearPredefinedPassword();
    // The own participant's default rights, one word per stream type.
    std::vector<std::uint64_t> BuildLocalRightsTable();

    // The interface runs the partner's login (start parameter 14): the
    // desktop program cannot run.
    bool m_loginInInterface = false;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_timerMutex;
    std::shared_ptr<void> m_timer;
    std::uint64_t m_timerGeneration = 0;
};

// The platform's session control; its end hook does nothing.
class SessionControlOSX : public SessionControl
{
public:
    using SessionControl::SessionControl;
    void OnSessionEnded() override {}
};

}  // namespace klnetwork
