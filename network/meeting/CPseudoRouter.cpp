#include "network/meeting/CPseudoRouter.h"

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "network/meeting/CMeetingControl.h"

namespace klnetwork
{

CPseudoRouter::CPseudoRouter(std::uint64_t logNumber, LoopbackSender loopback, RelaySender relay)
    : m_logNumber(logNumber), m_loopback(std::move(loopback)), m_relay(std::move(relay))
{
}

bool CPseudoRouter::IsActive() const
{
    if (m_forced.load())
    {
        return true;
    }
    const auto control = GetMeetingControl();
    return control && !control->HasEnded();
}

void CPseudoRouter::Start(std::uint32_t clientValue, int mode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_control || m_control->HasEnded())
        {
            m_control = std::make_shared<klasiolib::CMeetingControl>();
        }
    }
    // Further participants would reach this meeting through the meeting
    // network's distribution, which this program does not have.
    klhelper::Log(klhelper::LogFormat(L"CPseudoRouter[%1%]::Start(): client %2%, mode %3%: only "
                                      L"the session's partner is served") %
                      m_logNumber % clientValue % mode,
                  klhelper::LogLevelWarning);
}

std::shared_ptr<klasiolib::CMeetingControl> CPseudoRouter::GetMeetingControl() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_control;
}

void CPseudoRouter::SetMeetingControl(std::shared_ptr<klasiolib::CMeetingControl> control)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_control = std::move(control);
}

void CPseudoRouter::RoutePartnerCommand(const klhelper::CCommand& command)
{
    if (m_loopback)
    {
        m_loopback(command);
    }
}

void CPseudoRouter::RouteLocalCommand(const klhelper::CCommand& command, Completion sent,
                                      Completion acknowledged)
{
    if (m_relay)
    {
        m_relay(command, std::move(sent), std::move(acknowledged));
    }
}

}  // namespace klnetwork
