#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/errors/CException.h"
#include "transport/base/TransportTimer.h"
#include "transport/sessions/SessionTypes.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class Carrier;
class CarrierDeactivationState;
class CarrierReRequestTimer;
class RemoteSession;

// The payload of CMD_CARRIER_SWITCH: u32 size (12; not checked on receipt),
// u32 the carrier type it is about, u32 the state.
struct tCarrierSwitch
{
    static constexpr std::uint32_t kSize = 12;
    std::uint32_t size = kSize;
    std::uint32_t carrier = 0;
    std::uint32_t state = 0;
};

enum CarrierSwitchState : std::uint32_t
{
    CarrierSwitchRequest = 1,
    CarrierSwitchSwitched = 2,
    CarrierSwitchRefused = 3
};

// None for a payload shorter than 12 bytes.
std::optional<tCarrierSwitch> ReadCarrierSwitch(const klhelper::CCommand& command);
klhelper::CCommand MakeCarrierSwitchCommand(std::uint32_t carrier, std::uint32_t state);

// No carrier can be selected while a switch is under way.
class CarrierTransistioningException : public klhelper::CException
{
public:
    CarrierTransistioningException() : klhelper::CException("") {}
};

// The carriers of one remote session, at most one per CarrierType, and which
// of them is current. It runs the switch between the Router carrier and a
// UDP carrier that both ends negotiate with CMD_CARRIER_SWITCH (always sent on
// Router): request (state 1), switched (2) or refused (3); a request left
// unanswered for 10 s is carried out alone. Leaving a carrier hands its
// deactivation state to the new one. A removed carrier leaves its state and
// its active seconds in the slot; a UDP carrier lost with its heartbeat is
// asked for again after 30, 150, 270 and 390 s when "ReestablishCarrier" is
// on. Selector 1004 triggers the UdpToRouter carrier once.
//
// Threads: the switch, the removal and the timers run on the session's
// strand (the public entries StartCarrierSwitch, ForceCarrierSwitch and
// ProcessCarrierSwitch post; the others are called by the session on it).
// The readers marked "any thread" take the mutex, which guards the slots,
// the states, the re-request timers and the active seconds and is never held
// while a carrier, a callback or a timer is called. Switch callbacks are
// called on the strand, directly; every callback given to a switch is called
// exactly once. Timer handlers hold the session.
class CarrierContainer
{
public:
    using SwitchCallback = std::function<void(bool)>;
    using RemovedCallback = std::function<void(const std::shared_ptr<Carrier>&)>;
    using StatePtr = std::shared_ptr<CarrierDeactivationState>;

    static constexpr std::chrono::seconds kSwitchTimeout{10};
    static constexpr int kMaxReRequestTimers = 4;

    explicit CarrierContainer(RemoteSession& session);
    ~CarrierContainer();
    CarrierContainer(const CarrierContainer&) = delete;
    CarrierContainer& operator=(const CarrierContainer&) = delete;

    // --- Any thread.
    std::shared_ptr<Carrier> GetCarrier(std::uint32_t type) const;
    StatePtr GetDeactivationState(std::uint32_t type) const;
    std::array<StatePtr, 4> GetDeactivationStates() const;
    std::vector<std::shared_ptr<Carrier>> GetAllCarriers() const;
    // Present and not ending.
    std::vector<std::shared_ptr<Carrier>> GetActiveCarriers() const;
    bool HasActiveCarrier(std::uint32_t type) const;
    std::size_t CountActiveCarriers() const;
    // A CarrierType, or 1002 during a switch.
    std::uint32_t GetCurrentCarrierType() const { return m_CurrentType.load(); }
    // A slot (below 1000) or a selector; throws CarrierTransistioningException
    // for a selector during a switch.
    std::shared_ptr<Carrier> SelectCarrier(std::uint32_t typeOrSelector);
    // 1003 becomes 1004 with the flag, else 1000; other values stay.
    static std::uint32_t ResolveCarrierSelector(std::uint32_t selector, bool useUdpToRouter);
    std::uint32_t GetActiveSeconds(std::uint32_t type) const;
    std::optional<std::uint32_t> GetCarrierProtocol(std::uint32_t selector) const;
    // 0 never triggered, 1 triggered but none (or its heartbeat was lost),
    // 2 one present or one ended otherwise.
    int GetUdpToRouterState() const;
    int GetUdpToPartnerReRequestCount() const;

    // --- The session's strand.
    void SetAllowedCarrierType(std::uint32_t type) { m_AllowedType = type; }
    // A carrier of an occupied slot is not stored.
    void AddCarrier(const std::shared_ptr<Carrier>& carrier);
    // A carrier starts to end. When it is the current one and the other of
    // Router and UdpToPartner is active, the session moves there once the
    // carrier is removed: from now on sends wait for that move (instead of
    // reaching the ending carrier), and the answer is the carrier type moved
    // to, so that the ending carrier keeps its unsent commands for it.
    std::optional<std::uint32_t> PrepareCarrierEnd(std::uint32_t type);
    // Switches away first when the carrier is current (or was, when its end
    // was prepared) and the other of Router and UdpToPartner exists; the
    // callback gets the removed carrier.
    void RemoveCarrier(std::uint32_t type, StatePtr state, RemovedCallback callback);
    void ProcessRemoteDeactivationState(const klhelper::CCommand& command, std::uint32_t type);
    void ProcessDisconnectSwitchToUDP(bool partnerNoticeArrived);
    void StopCarrierReRequests();
    void TriggerUdpToRouterCarrier();

    // --- Posted onto the strand (any thread).
    // A switch refused at once (another one under way, or a type other than
    // the allowed one) calls the callback with false.
    void StartCarrierSwitch(std::uint32_t type, SwitchCallback callback);
    void ForceCarrierSwitch(std::uint32_t type, SwitchCallback callback, StatePtr state);
    void ProcessCarrierSwitch(const tCarrierSwitch& message);

private:
    using CarrierPtr = std::shared_ptr<Carrier>;

    struct ReRequest
    {
        std::shared_ptr<CarrierReRequestTimer> timer;
        int count = 0;
    };

    void StartCarrierSwitchInternal(std::uint32_t type, SwitchCallback callback);
    void ForceCarrierSwitchInternal(std::uint32_t type, SwitchCallback callback, StatePtr state);
    void ProcessCarrierSwitchInternal(const tCarrierSwitch& message);
    void ProcessCarrierSwitchRequest(std::uint32_t type);
    void ProcessCarrierSwitchFinished(std::uint32_t type);
    void ProcessCarrierSwitchRefused();
    void FinishCarrierSwitch(bool ok);
    void ClearCarrierSwitch();
    SwitchCallback TakeSwitchCallback();
    void SendCarrierSwitch(std::uint32_t type, std::uint32_t state);
    void SwitchToCarrier(std::uint32_t type, SwitchCallback callback);
    void CompleteSwitch(const CarrierPtr& next, const SwitchCallback& callback,
                        const StatePtr& state);
    void CarrierSwitchTimeout();
    void SwitchToTarget(SwitchCallback callback, StatePtr givenState);
    void CompleteTargetSwitch(const CarrierPtr& target, const SwitchCallback& callback,
                              const StatePtr& state);
    void ReleaseCarrier(std::uint32_t type, const StatePtr& state, const RemovedCallback& callback);
    bool ShouldReRequest(std::uint32_t type, const StatePtr& state) const;
    // Work on the strand with the session held.
    void OnStrand(std::function<void()> work);
    // Whether a type names one of the session's carrier slots.
    static bool IsSlot(std::uint32_t type);
    void SetCurrentType(std::uint32_t type) { m_CurrentType.exchange(type); }

    mutable std::mutex m_Mutex;
    std::array<CarrierPtr, 4> m_Carriers;
    std::array<StatePtr, 4> m_DeactivationStates;
    std::array<ReRequest, 4> m_ReRequests;
    std::array<std::uint32_t, 4> m_ActiveSeconds{};
    RemoteSession& m_Session;
    std::atomic<std::uint32_t> m_CurrentType{CarrierType_Router};
    std::uint32_t m_AllowedType = 0;
    std::uint32_t m_SwitchTarget = 0;
    // The current carrier whose end was prepared (0: none).
    std::uint32_t m_EndingCurrent = 0;
    SwitchCallback m_SwitchCallback;
    TransportTimer m_SwitchTimer;
    std::atomic<bool> m_UdpToRouterTriggered{false};
};

}  // namespace klasiolib
