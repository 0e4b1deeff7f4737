// The switch of a session's current carrier: negotiated with the partner
// through the carrier-switch command, or forced, with its time-out.
#include "transport/carriers/CarrierContainer.h"

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "transport/base/TransportClock.h"
#include "transport/carriers/Carrier.h"
#include "transport/carriers/CarrierDeactivationState.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{

// --- The negotiated switch -----------------------------------------------------------

void CarrierContainer::StartCarrierSwitch(std::uint32_t type, SwitchCallback callback)
{
    OnStrand([this, type, callback] { StartCarrierSwitchInternal(type, callback); });
}

void CarrierContainer::ForceCarrierSwitch(std::uint32_t type, SwitchCallback callback,
                                          StatePtr state)
{
    OnStrand([this, type, callback, state] { ForceCarrierSwitchInternal(type, callback, state); });
}

void CarrierContainer::ProcessCarrierSwitch(const tCarrierSwitch& message)
{
    OnStrand([this, message] { ProcessCarrierSwitchInternal(message); });
}

CarrierContainer::SwitchCallback CarrierContainer::TakeSwitchCallback()
{
    SwitchCallback callback = std::move(m_SwitchCallback);
    m_SwitchCallback = nullptr;
    return callback;
}

void CarrierContainer::ClearCarrierSwitch()
{
    m_SwitchTarget = 0;
    m_SwitchCallback = nullptr;
}

void CarrierContainer::StartCarrierSwitchInternal(std::uint32_t type, SwitchCallback callback)
{
    if ((m_AllowedType != 0 && m_AllowedType != type) || m_SwitchTarget != 0)
    {
        // Refused at once: the caller still hears the outcome.
        if (callback)
        {
            callback(false);
        }
        return;
    }
    m_SwitchTarget = type;
    m_SwitchCallback = std::move(callback);
    auto session = m_Session.shared_from_this();
    m_SwitchTimer.Start(kSwitchTimeout,
                        [this, session](const boost::system::error_code& error)
                        {
                            if (!error)
                            {
                                CarrierSwitchTimeout();
                            }
                        });
    SendCarrierSwitch(type, CarrierSwitchRequest);
}

void CarrierContainer::SendCarrierSwitch(std::uint32_t type, std::uint32_t state)
{
    klhelper::Log(
        klhelper::LogFormat(L"CarrierContainer.SendCarrierSwitch: state=%1%, carrier=%2%") % state %
            type,
        klhelper::LogLevelInfo);
    m_Session.SendCmd(MakeCarrierSwitchCommand(type, state), nullptr, nullptr, CarrierType_Router);
}

void CarrierContainer::ProcessCarrierSwitchInternal(const tCarrierSwitch& message)
{
    klhelper::Log(klhelper::LogFormat(L"CarrierContainer.ProcessCarrierSwitch: state=%1%, "
                                      L"carrier=%2%") %
                      message.state % message.carrier,
                  klhelper::LogLevelInfo);
    switch (message.state)
    {
        case CarrierSwitchRequest:
            ProcessCarrierSwitchRequest(message.carrier);
            break;
        case CarrierSwitchSwitched:
            ProcessCarrierSwitchFinished(message.carrier);
            break;
        case CarrierSwitchRefused:
            ProcessCarrierSwitchRefused();
            break;
        default:
            klhelper::Log(klhelper::LogFormat(L"CarrierContainer.ProcessCarrierSwitch: invalid "
                                              L"state %1%") %
                              message.state,
                          klhelper::LogLevelError);
            break;
    }
}

void CarrierContainer::ProcessCarrierSwitchRequest(std::uint32_t type)
{
    if (m_SwitchTarget != 0)
    {
        // A switch of our own is under way; the peer's timer decides.
        return;
    }
    const CarrierPtr carrier = GetCarrier(type);
    if (!carrier)
    {
        klhelper::Log(L"CarrierContainer.ProcessCarrierSwitchRequest: carrier is NULL!",
                      klhelper::LogLevelError);
        SendCarrierSwitch(type, CarrierSwitchRefused);
        return;
    }
    if (type == m_CurrentType.load())
    {
        SendCarrierSwitch(type, CarrierSwitchSwitched);
        return;
    }
    if (!carrier->Activate())
    {
        SendCarrierSwitch(type, CarrierSwitchRefused);
        return;
    }
    SwitchToCarrier(
        type, [this, type](bool ok)
        { SendCarrierSwitch(type, ok ? CarrierSwitchSwitched : CarrierSwitchRefused); });
}

void CarrierContainer::ProcessCarrierSwitchFinished(std::uint32_t type)
{
    m_SwitchTimer.Cancel();
    if (m_CurrentType.load() == CarrierSelector_Transitioning)
    {
        if (type != m_SwitchTarget)
        {
            klhelper::Log(klhelper::LogFormat(L"CarrierContainer.ProcessCarrierSwitchFinished: "
                                              L"server and client are switching to different "
                                              L"carriers %1% and %2%") %
                              type % m_SwitchTarget,
                          klhelper::LogLevelWarning);
        }
        return;
    }
    const CarrierPtr carrier = GetCarrier(type);
    if (!carrier)
    {
        klhelper::Log(L"CarrierContainer.ProcessCarrierSwitchFinished: carrier is NULL!",
                      klhelper::LogLevelError);
        const SwitchCallback callback = TakeSwitchCallback();
        ClearCarrierSwitch();
        if (callback)
        {
            callback(false);
        }
        return;
    }
    if (type == m_CurrentType.load())
    {
        FinishCarrierSwitch(true);
    }
    else if (!carrier->Activate())
    {
        FinishCarrierSwitch(false);
    }
    else
    {
        SwitchToCarrier(type, [this](bool ok) { FinishCarrierSwitch(ok); });
    }
}

void CarrierContainer::ProcessCarrierSwitchRefused()
{
    m_SwitchTimer.Cancel();
    const SwitchCallback callback = TakeSwitchCallback();
    ClearCarrierSwitch();
    if (callback)
    {
        callback(false);
    }
}

void CarrierContainer::FinishCarrierSwitch(bool ok)
{
    const SwitchCallback callback = TakeSwitchCallback();
    if (callback)
    {
        callback(ok);
    }
    const std::uint32_t current = m_CurrentType.load();
    if (!ok && IsSlot(current))
    {
        // Ask the peer to come back to the carrier this side keeps; the
        // request is accepted once the switch state below is cleared.
        StartCarrierSwitch(current, nullptr);
    }
    ClearCarrierSwitch();
}

void CarrierContainer::SwitchToCarrier(std::uint32_t type, SwitchCallback callback)
{
    const std::uint32_t current = m_CurrentType.load();
    if (type == current)
    {
        callback(true);
        return;
    }
    if ((m_AllowedType != 0 && m_AllowedType != type) || current == CarrierSelector_Transitioning ||
        !IsSlot(current))
    {
        callback(false);
        return;
    }
    const CarrierPtr old = GetCarrier(current);
    const CarrierPtr next = GetCarrier(type);
    const StatePtr oldState = GetDeactivationState(current);
    if (!next)
    {
        callback(false);
        return;
    }
    if (old)
    {
        SetCurrentType(CarrierSelector_Transitioning);
        old->StopActiveTimer(TransportClock::NowMilliseconds());
        auto session = m_Session.shared_from_this();
        old->DeactivateCarrier(
            [this, session, next, callback](std::shared_ptr<CarrierDeactivationState> state)
            {
                session->GetStrand().Post([this, session, next, callback, state]
                                          { CompleteSwitch(next, callback, state); });
            },
            nullptr);
        return;
    }
    if (oldState)
    {
        SetCurrentType(CarrierSelector_Transitioning);
        CompleteSwitch(next, callback, oldState);
        return;
    }
    SetCurrentType(type);
    callback(true);
}

void CarrierContainer::CompleteSwitch(const CarrierPtr& next, const SwitchCallback& callback,
                                      const StatePtr& state)
{
    if (state)
    {
        // The old carrier's unsent commands go out on the new one first.
        state->DiscloseStateToCarrier(next);
    }
    SetCurrentType(next->GetCarrierType());
    next->StartActiveTimer(TransportClock::NowMilliseconds());
    m_Session.ResumeSending();
    callback(true);
}

// --- Forced switch and time-out ------------------------------------------------------

void CarrierContainer::ForceCarrierSwitchInternal(std::uint32_t type, SwitchCallback callback,
                                                  StatePtr state)
{
    m_SwitchTarget = type;
    SwitchToTarget(std::move(callback), std::move(state));
}

void CarrierContainer::CarrierSwitchTimeout()
{
    if (m_SwitchTarget == 0)
    {
        // A finished or refused message overtook the expired timer.
        return;
    }
    klhelper::Log(L"CarrierContainer.CarrierSwitchTimeout", klhelper::LogLevelWarning);
    SwitchToTarget(
        [this](bool ok)
        {
            const SwitchCallback callback = TakeSwitchCallback();
            ClearCarrierSwitch();
            if (callback)
            {
                callback(ok);
            }
        },
        nullptr);
}

void CarrierContainer::SwitchToTarget(SwitchCallback callback, StatePtr givenState)
{
    const CarrierPtr target = GetCarrier(m_SwitchTarget);
    CarrierPtr old;
    StatePtr oldState;
    const std::uint32_t current = m_CurrentType.load();
    if (current != CarrierSelector_Transitioning && IsSlot(current))
    {
        old = GetCarrier(current);
        oldState = GetDeactivationState(current);
    }
    SetCurrentType(CarrierSelector_Transitioning);
    if (old)
    {
        old->StopActiveTimer(TransportClock::NowMilliseconds());
        auto session = m_Session.shared_from_this();
        old->DeactivateCarrier(
            [this, session, target, callback](std::shared_ptr<CarrierDeactivationState> state)
            {
                session->GetStrand().Post([this, session, target, callback, state]
                                          { CompleteTargetSwitch(target, callback, state); });
            },
            nullptr);
        return;
    }
    if (givenState)
    {
        oldState = std::move(givenState);
    }
    CompleteTargetSwitch(target, callback, oldState);
}

void CarrierContainer::CompleteTargetSwitch(const CarrierPtr& target,
                                            const SwitchCallback& callback, const StatePtr& state)
{
    SendCarrierSwitch(m_SwitchTarget, CarrierSwitchSwitched);
    if (target)
    {
        if (state)
        {
            state->DiscloseStateToCarrier(target);
        }
        target->StartActiveTimer(TransportClock::NowMilliseconds());
        target->Activate();
    }
    SetCurrentType(m_SwitchTarget);
    // Sends that met the switch go out now, behind the disclosed ones.
    m_Session.ResumeSending();
    if (callback)
    {
        callback(true);
    }
}

}  // namespace klasiolib
