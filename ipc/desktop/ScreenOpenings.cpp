#include "ipc/desktop/ScreenOpenings.h"

#include <algorithm>
#include <utility>

namespace klshared
{

bool ScreenOpenings::Begin(std::uint32_t session, std::function<void(const Abandoned&)> open)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
    {
        return false;
    }
    const auto earlier = m_openings.find(session);
    if (earlier != m_openings.end())
    {
        if (!earlier->second.abandoned->load())
        {
            return false;
        }
        m_windingDown.push_back(std::move(earlier->second));
        m_openings.erase(earlier);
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
                return;
            }
            const auto aside =
                std::find_if(m_windingDown.begin(), m_windingDown.end(),
                             [&](const Opening& each) { return each.abandoned == abandoned; });
            if (aside != m_windingDown.end())
            {
                m_windingDown.erase(aside);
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
    std::vector<Opening> openings;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        openings.swap(m_windingDown);
        for (auto& entry : m_openings)
        {
            openings.push_back(std::move(entry.second));
        }
        m_openings.clear();
    }
    for (auto& opening : openings)
    {
        opening.abandoned->store(true);
        opening.thread->Join();
    }
}

}  // namespace klshared
