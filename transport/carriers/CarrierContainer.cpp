#include "transport/carriers/CarrierContainer.h"

#include <algorithm>

#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/net/ConnectionKindNames.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/InitialTransportPayloads.h"
#include "settings/classes/AsioSettings.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{

// Asks the session again for a carrier of one type that was lost with its
// heartbeat: after count × 120 + 30 seconds, and again while the count is at
// most 3. It ends when cancelled, when all carriers of the session end or
// when a carrier of its type is back. Runs on the session's strand; its
// completions hold only weak references.
class CarrierReRequestTimer : public std::enable_shared_from_this<CarrierReRequestTimer>
{
public:
    static constexpr int kLastArmingCount = 3;

    CarrierReRequestTimer(int count, std::uint32_t type, RemoteSession& session)
        : m_Timer(session.GetStrand()), m_Count(count), m_Type(type), m_Session(session)
    {
    }

    void Start() { Arm(); }
    void Cancel() { m_Timer.Cancel(); }

private:
    void Arm()
    {
        const auto wait = std::chrono::seconds(m_Count * 120 + 30);
        ++m_Count;
        std::weak_ptr<CarrierReRequestTimer> weak = shared_from_this();
        std::weak_ptr<RemoteSession> session = m_Session.shared_from_this();
        m_Timer.Start(wait,
                      [weak, session](const boost::system::error_code& error)
                      {
                          const auto alive = session.lock();
                          const auto self = weak.lock();
                          if (!error && alive && self)
                          {
                              self->Expired();
                          }
                      });
    }

    void Expired()
    {
        if (m_Session.AreAllCarriersEnding() || m_Session.GetCarrier(m_Type))
        {
            return;
        }
        m_Session.RequestNewCarrier(m_Type, true);
        if (m_Count <= kLastArmingCount)
        {
            Arm();
        }
    }

    TransportTimer m_Timer;
    int m_Count;
    const std::uint32_t m_Type;
    RemoteSession& m_Session;
};

namespace
{

std::wstring TypeName(std::uint32_t type)
{
    return klhelper::RouteTypeToString(type);
}
}  // namespace

std::optional<tCarrierSwitch> ReadCarrierSwitch(const klhelper::CCommand& command)
{
    if (command.GetLength() < tCarrierSwitch::kSize || command.GetData() == nullptr)
    {
        return std::nullopt;
    }
    const std::uint8_t* p = command.GetData();
    tCarrierSwitch message;
    message.size = klhelper::ReadLE32(p);
    message.carrier = klhelper::ReadLE32(p + 4);
    message.state = klhelper::ReadLE32(p + 8);
    return message;
}

klhelper::CCommand MakeCarrierSwitchCommand(std::uint32_t carrier, std::uint32_t state)
{
    std::vector<std::uint8_t> payload = klhelper::MakeCarrierSwitchPayload();
    klhelper::WriteLE32(payload.data() + 4, carrier);
    klhelper::WriteLE32(payload.data() + 8, state);
    return klhelper::CCommand(klhelper::CMD_CARRIER_SWITCH, payload.data(),
                              static_cast<std::uint32_t>(payload.size()));
}

bool CarrierContainer::IsSlot(std::uint32_t type)
{
    return type < kCarrierSlotCount;
}

CarrierContainer::CarrierContainer(RemoteSession& session)
    : m_Session(session), m_SwitchTimer(session.GetStrand())
{
}

CarrierContainer::~CarrierContainer()
{
    for (ReRequest& reRequest : m_ReRequests)
    {
        if (reRequest.timer)
        {
            reRequest.timer->Cancel();
        }
    }
}

void CarrierContainer::OnStrand(std::function<void()> work)
{
    auto session = m_Session.shared_from_this();
    m_Session.GetStrand().Post([session, work] { work(); });
}

// --- Readers -------------------------------------------------------------------

std::shared_ptr<Carrier> CarrierContainer::GetCarrier(std::uint32_t type) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return IsSlot(type) ? m_Carriers[type] : nullptr;
}

CarrierContainer::StatePtr CarrierContainer::GetDeactivationState(std::uint32_t type) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return IsSlot(type) ? m_DeactivationStates[type] : nullptr;
}

std::array<CarrierContainer::StatePtr, 4> CarrierContainer::GetDeactivationStates() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DeactivationStates;
}

std::vector<std::shared_ptr<Carrier>> CarrierContainer::GetAllCarriers() const
{
    std::vector<CarrierPtr> carriers;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const CarrierPtr& carrier : m_Carriers)
    {
        if (carrier)
        {
            carriers.push_back(carrier);
        }
    }
    return carriers;
}

std::vector<std::shared_ptr<Carrier>> CarrierContainer::GetActiveCarriers() const
{
    std::vector<CarrierPtr> carriers = GetAllCarriers();
    carriers.erase(std::remove_if(carriers.begin(), carriers.end(),
                                  [](const CarrierPtr& carrier) { return carrier->IsEnding(); }),
                   carriers.end());
    return carriers;
}

bool CarrierContainer::HasActiveCarrier(std::uint32_t type) const
{
    const CarrierPtr carrier = GetCarrier(type);
    return carrier && !carrier->IsEnding();
}

std::size_t CarrierContainer::CountActiveCarriers() const
{
    return GetActiveCarriers().size();
}

std::uint32_t CarrierContainer::ResolveCarrierSelector(std::uint32_t selector, bool useUdpToRouter)
{
    if (selector != CarrierSelector_CurrentCarrierForCommand)
    {
        return selector;
    }
    return useUdpToRouter ? CarrierSelector_UdpToRouterOrCurrent : CarrierSelector_CurrentCarrier;
}

std::shared_ptr<Carrier> CarrierContainer::SelectCarrier(std::uint32_t typeOrSelector)
{
    if (typeOrSelector < CarrierSelector_CurrentCarrier)
    {
        return GetCarrier(typeOrSelector);
    }
    const std::uint32_t current = m_CurrentType.load();
    if (current == CarrierSelector_Transitioning)
    {
        throw CarrierTransistioningException();
    }
    CarrierPtr selected;
    bool trigger = false;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        switch (typeOrSelector)
        {
            case CarrierSelector_CurrentCarrier:
            case CarrierSelector_CurrentCarrierForCommand:
                selected = IsSlot(current) ? m_Carriers[current] : nullptr;
                break;
            case CarrierSelector_OtherCarrier:
                selected = current == CarrierType_Router ? m_Carriers[CarrierType_UdpToPartner]
                                                         : m_Carriers[CarrierType_Router];
                break;
            case CarrierSelector_UdpToRouterOrCurrent:
                if (current != CarrierType_Router)
                {
                    selected = IsSlot(current) ? m_Carriers[current] : nullptr;
                }
                else if (m_Carriers[CarrierType_UdpToRouter])
                {
                    selected = m_Carriers[CarrierType_UdpToRouter];
                }
                else
                {
                    selected = m_Carriers[CarrierType_Router];
                    trigger = true;
                }
                break;
            default:
                break;
        }
    }
    if (trigger && m_Session.AllowsUdpToRouter())
    {
        TriggerUdpToRouterCarrier();
    }
    return selected;
}

std::uint32_t CarrierContainer::GetActiveSeconds(std::uint32_t type) const
{
    if (!IsSlot(type))
    {
        return 0;
    }
    if (const CarrierPtr carrier = GetCarrier(type))
    {
        return static_cast<std::uint32_t>(carrier->GetActiveTime());
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ActiveSeconds[type];
}

std::optional<std::uint32_t> CarrierContainer::GetCarrierProtocol(std::uint32_t selector) const
{
    const std::uint32_t router = GetActiveSeconds(CarrierType_Router);
    const std::uint32_t udp = GetActiveSeconds(CarrierType_UdpToPartner);
    std::uint32_t type = 0;
    if (selector == CarrierSelector_CurrentCarrier)
    {
        type = router < udp ? CarrierType_UdpToPartner : CarrierType_Router;
    }
    else
    {
        type = router < udp ? CarrierType_Router : CarrierType_UdpToPartner;
    }
    if (const CarrierPtr carrier = GetCarrier(type))
    {
        return carrier->GetDeactivationInfo();
    }
    if (const StatePtr state = GetDeactivationState(type))
    {
        return state->GetTransportInfo();
    }
    return std::nullopt;
}

int CarrierContainer::GetUdpToRouterState() const
{
    if (!m_UdpToRouterTriggered.load())
    {
        return 0;
    }
    if (GetCarrier(CarrierType_UdpToRouter))
    {
        return 2;
    }
    const StatePtr state = GetDeactivationState(CarrierType_UdpToRouter);
    return state && state->GetHeartbeatMark() != 1 ? 2 : 1;
}

int CarrierContainer::GetUdpToPartnerReRequestCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ReRequests[CarrierType_UdpToPartner].count;
}

// --- Adding and removing -------------------------------------------------------------

void CarrierContainer::AddCarrier(const std::shared_ptr<Carrier>& carrier)
{
    const std::uint32_t type = carrier->GetCarrierType();
    std::shared_ptr<CarrierReRequestTimer> timer;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!IsSlot(type) || m_Carriers[type])
        {
            return;
        }
        m_Carriers[type] = carrier;
        m_DeactivationStates[type].reset();
        timer.swap(m_ReRequests[type].timer);
    }
    if (timer)
    {
        timer->Cancel();
    }
}

namespace
{
// The carrier a session falls back to when its current one goes: the other
// of Router and UdpToPartner.
std::uint32_t FallbackOf(std::uint32_t type)
{
    return type == CarrierType_Router ? CarrierType_UdpToPartner : CarrierType_Router;
}
}  // namespace

std::optional<std::uint32_t> CarrierContainer::PrepareCarrierEnd(std::uint32_t type)
{
    if (type != m_CurrentType.load() ||
        (type != CarrierType_Router && type != CarrierType_UdpToPartner))
    {
        return std::nullopt;
    }
    const std::uint32_t otherType = FallbackOf(type);
    if (!HasActiveCarrier(otherType))
    {
        return std::nullopt;
    }
    m_EndingCurrent = type;
    SetCurrentType(CarrierSelector_Transitioning);
    return otherType;
}

void CarrierContainer::RemoveCarrier(std::uint32_t type, StatePtr state, RemovedCallback callback)
{
    const CarrierPtr carrier = GetCarrier(type);
    if (carrier)
    {
        carrier->StopActiveTimer(TransportClock::NowMilliseconds());
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_ActiveSeconds[type] += static_cast<std::uint32_t>(carrier->GetActiveTime());
    }
    const bool prepared = type == m_EndingCurrent;
    if (prepared)
    {
        m_EndingCurrent = 0;
    }
    if (carrier && (prepared || type == m_CurrentType.load()))
    {
        const std::uint32_t otherType = FallbackOf(type);
        if (GetCarrier(otherType))
        {
            // Switch to the other carrier first, handing it the removed one's
            // state; the slot is emptied afterwards.
            SetCurrentType(CarrierSelector_Transitioning);
            ForceCarrierSwitch(
                otherType,
                [this, type, state, callback](bool) { ReleaseCarrier(type, state, callback); },
                state);
            return;
        }
    }
    if (prepared)
    {
        // The carrier to move to went meanwhile: the session stays on the
        // ending one's slot, and the sends that waited hear that it is gone.
        SetCurrentType(type);
        m_Session.ResumeSending();
    }
    ReleaseCarrier(type, state, callback);
}

bool CarrierContainer::ShouldReRequest(std::uint32_t type, const StatePtr& state) const
{
    if (!state || state->GetHeartbeatMark() != 1 || !state->GetCreatorValue())
    {
        return false;
    }
    const auto settings = GetTransportSettings();
    if (!settings || !settings->GetBool(L"ReestablishCarrier"))
    {
        return false;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ReRequests[type].count < kMaxReRequestTimers;
}

void CarrierContainer::ReleaseCarrier(std::uint32_t type, const StatePtr& state,
                                      const RemovedCallback& callback)
{
    if (!IsSlot(type))
    {
        if (callback)
        {
            callback(nullptr);
        }
        return;
    }
    std::shared_ptr<CarrierReRequestTimer> timer;
    if (ShouldReRequest(type, state))
    {
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            count = m_ReRequests[type].count;
        }
        timer = std::make_shared<CarrierReRequestTimer>(count, type, m_Session);
    }
    CarrierPtr removed;
    std::shared_ptr<CarrierReRequestTimer> replaced;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        removed.swap(m_Carriers[type]);
        m_DeactivationStates[type] = state;
        replaced = m_ReRequests[type].timer;
        m_ReRequests[type].timer = timer;
        if (timer)
        {
            ++m_ReRequests[type].count;
        }
    }
    if (replaced)
    {
        replaced->Cancel();
    }
    if (timer)
    {
        timer->Start();
    }
    if (callback)
    {
        callback(removed);
    }
}

void CarrierContainer::StopCarrierReRequests()
{
    std::array<std::shared_ptr<CarrierReRequestTimer>, 4> timers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (std::uint32_t type = 0; type < kCarrierSlotCount; ++type)
        {
            timers[type].swap(m_ReRequests[type].timer);
        }
    }
    for (const auto& timer : timers)
    {
        if (timer)
        {
            timer->Cancel();
        }
    }
}

void CarrierContainer::TriggerUdpToRouterCarrier()
{
    if (m_UdpToRouterTriggered.exchange(true))
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CarrierContainer[%1%]: trigger UdpToRouter carrier") %
                      m_Session.GetObjectNumber(),
                  klhelper::LogLevelInfo);
    m_Session.RequestNewCarrier(CarrierType_UdpToRouter, true);
}

void CarrierContainer::ProcessDisconnectSwitchToUDP(bool partnerNoticeArrived)
{
    const CarrierPtr udp = GetCarrier(CarrierType_UdpToPartner);
    const CarrierPtr router = GetCarrier(CarrierType_Router);
    if (router && !partnerNoticeArrived)
    {
        router->MarkDisconnectSwitchedToUdp();
    }
    if (!udp)
    {
        klhelper::Log(L"CarrierContainer::ProcessDisconnectSwitchToUDP: UdpCarrier is NULL",
                      klhelper::LogLevelError);
        return;
    }
    if (!udp->Activate())
    {
        return;
    }
    SwitchToCarrier(CarrierType_UdpToPartner,
                    [this, partnerNoticeArrived](bool)
                    {
                        const CarrierPtr stillThere = GetCarrier(CarrierType_Router);
                        if (!stillThere)
                        {
                            return;
                        }
                        if (partnerNoticeArrived)
                        {
                            stillThere->EndSession(Carrier::kEndReasonSwitchedToUdp);
                        }
                        else
                        {
                            stillThere->EndCarrier(true, nullptr);
                        }
                    });
}

void CarrierContainer::ProcessRemoteDeactivationState(const klhelper::CCommand& command,
                                                      std::uint32_t type)
{
    if (const CarrierPtr carrier = GetCarrier(type))
    {
        auto copy = std::make_shared<klhelper::CCommand>(command);
        auto session = m_Session.shared_from_this();
        carrier->DeactivateCarrier(
            [session, copy](std::shared_ptr<CarrierDeactivationState> state)
            {
                session->GetStrand().Post(
                    [session, copy, state]
                    { state->ProcessRemoteDeactivationState(*copy, *session); });
            },
            nullptr);
        return;
    }
    if (const StatePtr state = GetDeactivationState(type))
    {
        state->ProcessRemoteDeactivationState(command, m_Session);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CarrierContainer[%1%]::ProcessRemoteDeactivationState: no "
                                      L"carrier deactivation state for carrier '%2%'") %
                      m_Session.GetObjectNumber() % TypeName(type),
                  klhelper::LogLevelWarning);
}

}  // namespace klasiolib
