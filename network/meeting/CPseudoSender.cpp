#include "network/meeting/CPseudoSender.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"

namespace klnetwork
{

CPseudoSender::CPseudoSender(std::uint64_t number, std::wstring name, Deliver deliver, Ender ender,
                             Describer describer)
    : m_number(number),
      m_name(std::move(name)),
      m_deliver(std::move(deliver)),
      m_ender(std::move(ender)),
      m_describer(std::move(describer))
{
}

void CPseudoSender::SendCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                            std::uint32_t)
{
    if (m_deliver)
    {
        m_deliver(command, std::move(handler), std::move(ackHandler));
        return;
    }
    klasiolib::PostCompletion(handler, boost::system::error_code());
    klasiolib::PostCompletion(ackHandler, boost::system::error_code());
}

void CPseudoSender::SendSharedCmds(const std::vector<klasiolib::SharedCommand>& commands,
                                   Handler handler, Handler ackHandler, std::uint32_t carrierType)
{
    // The batch's handlers travel with its last packet: they report the
    // whole batch.
    for (std::size_t i = 0; i + 1 < commands.size(); ++i)
    {
        SendCmd(*commands[i], {}, {}, carrierType);
    }
    if (commands.empty())
    {
        klasiolib::PostCompletion(handler, boost::system::error_code());
        klasiolib::PostCompletion(ackHandler, boost::system::error_code());
        return;
    }
    SendCmd(*commands.back(), std::move(handler), std::move(ackHandler), carrierType);
}

void CPseudoSender::PostCmd(const klhelper::CCommand& command, Handler handler, Handler ackHandler,
                            std::uint32_t carrierType)
{
    SendCmd(command, std::move(handler), std::move(ackHandler), carrierType);
}

void CPseudoSender::EndSession(std::uint32_t reason)
{
    if (m_ender)
    {
        m_ender(reason);
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CPseudoSender[%1%]::EndSession(): the %2% side has no "
                                      L"session to end, reason %3%") %
                      m_number % m_name % reason,
                  klhelper::LogLevelInfo);
}

std::wstring CPseudoSender::Describe() const
{
    return m_describer ? m_describer() : std::wstring();
}

}  // namespace klnetwork
