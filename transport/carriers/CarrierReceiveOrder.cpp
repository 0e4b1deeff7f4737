#include "transport/carriers/CarrierReceiveOrder.h"

#include <boost/system/error_code.hpp>

#include "core/logging/Logging.h"
#include "core/wire/CommandTypes.h"
#include "transport/carriers/CarrierContainer.h"

namespace klasiolib
{

CarrierReceiveOrder::CarrierReceiveOrder(klhelper::IOStrand& strand, std::uint64_t logID,
                                         Deliver deliver)
    : m_Timer(strand), m_LogID(logID), m_Deliver(std::move(deliver))
{
}

void CarrierReceiveOrder::Arm()
{
    m_Armed = true;
}

bool CarrierReceiveOrder::IsSwitchedMarker(const klhelper::CCommand& command) const
{
    if (command.GetCommandType() != klhelper::CMD_CARRIER_SWITCH)
    {
        return false;
    }
    const auto message = ReadCarrierSwitch(command);
    return message && message->state == CarrierSwitchSwitched &&
           message->carrier == CarrierType_UdpToPartner;
}

void CarrierReceiveOrder::Receive(klhelper::CCommand& command, CarrierType from,
                                  std::uint32_t current, bool routerActive)
{
    if (m_Armed && current != CarrierType_Router)
    {
        // This side moved on: nothing on the Router stream can come first.
        Release(L"carrier switched", klhelper::LogLevelInfo);
    }
    const bool held = m_Armed && from == CarrierType_UdpToPartner && routerActive &&
                      command.GetCommandType() != klhelper::CMD_BANDWIDTH_TEST;
    if (held)
    {
        if (m_Held.empty())
        {
            m_Timer.Start(kHoldLimit, [this](const boost::system::error_code& error)
                          { HandleHoldLimit(error); });
        }
        m_HeldBytes += command.GetLength();
        m_Held.push_back(std::move(command));
        if (m_HeldBytes > kMaxHeldBytes)
        {
            Release(L"too many bytes held", klhelper::LogLevelWarning);
        }
        return;
    }
    const bool marker = from == CarrierType_Router && IsSwitchedMarker(command);
    m_Deliver(command, from);
    if (marker)
    {
        Release(L"partner switched", klhelper::LogLevelInfo);
    }
}

void CarrierReceiveOrder::RouterStreamEnded()
{
    Release(L"Router carrier ended", klhelper::LogLevelInfo);
}

void CarrierReceiveOrder::HandleHoldLimit(const boost::system::error_code& error)
{
    // Also the completion of a timer destroyed with its session: `this` is
    // touched only without an error.
    if (error)
    {
        return;
    }
    Release(L"hold time elapsed", klhelper::LogLevelWarning);
}

void CarrierReceiveOrder::Release(const wchar_t* reason, int level)
{
    if (!m_Armed)
    {
        return;
    }
    m_Armed = false;
    m_Timer.Cancel();
    std::deque<klhelper::CCommand> held;
    held.swap(m_Held);
    m_HeldBytes = 0;
    if (!held.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"CarrierReceiveOrder[%1%]: %2%, delivering %3% held "
                                          L"UDP commands") %
                          m_LogID % reason % held.size(),
                      level);
    }
    for (klhelper::CCommand& command : held)
    {
        m_Deliver(command, CarrierType_UdpToPartner);
    }
}

}  // namespace klasiolib
