#include "ipc/desktop/ScreenOpenings.h"

#include <utility>

namespace klshared
{

bool ScreenOpenings::Begin(std::uint32_t session, std::function<void(const Abandoned&)> open)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped || m_openings.count(session) != 0)
    {
        return false;
    }
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    Opening& opening = m_openings[session];
    opening.abandoned = abandoned;
    opening.thread = std::make_unique<klhelper::CThread>(
        [this, session, abandoned, open = std::move(open)]
        {
            open([abandoned] { return abandoned->load(); });
            // The thread's own CThread goes here (it is joined once ended);
            // one that Stop took is joined there.
            std::lock_guard<std::mutex> ended(m_mutex);
            const auto entry = m_openings.find(session);
            if (entry != m_openings.end() && entry->second.abandoned == abandoned)
            {
                m_openings.erase(entry);
            }
        });
    opening.thread->Start();
    return true;
}

void ScreenOpenings::Abandon(std::uint32_t session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto entry = m_openings.find(session);
    if (entry != m_openings.end())
    {
        entry->second.abandoned->store(true);
    }
}

bool ScreenOpenings::IsOpening(std::uint32_t session) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_openings.count(session) != 0;
}

void ScreenOpenings::Stop()
{
    std::map<std::uint32_t, Opening> openings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        openings.swap(m_openings);
        for (auto& entry : openings)
        {
            entry.second.abandoned->store(true);
        }
    }
    for (auto& entry : openings)
    {
        entry.second.thread->Join();
    }
}

}  // namespace klshared
