#include "gui/widgets/audioconference/requests/ConferenceRequestWait.h"

#include <utility>

#include "gui/mainwindow/timers/GuiTimerSource.h"

namespace klgui
{

ConferenceRequestWait::ConferenceRequestWait() = default;

ConferenceRequestWait::~ConferenceRequestWait() = default;

std::uint64_t ConferenceRequestWait::Begin(Way way)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_way = way;
    return ++m_ticket;
}

void ConferenceRequestWait::KeepTimeout(std::uint64_t ticket, Way way,
                                        std::unique_ptr<GuiTimer> timer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ticket == ticket && m_way == way)
    {
        m_timeout = std::move(timer);
    }
}

ConferenceRequestWait::Way ConferenceRequestWait::Finish(std::uint64_t ticket)
{
    std::unique_ptr<GuiTimer> timeout;
    Way way;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (ticket != m_ticket || m_way == Way::None)
        {
            return Way::None;
        }
        way = m_way;
        m_way = Way::None;
        timeout = std::move(m_timeout);
    }
    if (timeout)
    {
        timeout->Cancel();
    }
    return way;
}

void ConferenceRequestWait::EndIfGoing(Way way)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_way == way)
    {
        m_way = Way::None;
        m_timeout.reset();
    }
}

}  // namespace klgui
