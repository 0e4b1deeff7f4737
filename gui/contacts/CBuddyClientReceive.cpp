#include "gui/contacts/CBuddyClientReceive.h"

#include <algorithm>

#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klgui
{

void CBuddyClientReceive::AddListener(const std::weak_ptr<BuddyClientReceiveListener>& listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listeners.push_back(listener);
}

void CBuddyClientReceive::ProcessCommand(const klhelper::BCommand& command)
{
    std::vector<std::shared_ptr<BuddyClientReceiveListener>> live;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                         [](const auto& listener) { return listener.expired(); }),
                          m_listeners.end());
        for (const auto& listener : m_listeners)
        {
            if (auto locked = listener.lock())
            {
                live.push_back(std::move(locked));
            }
        }
    }
    if (live.empty())
    {
        klhelper::Log(klhelper::LogFormat(L"CBuddyClientReceive::ProcessCommand(): no contact-list "
                                          L"client, command %1% dropped") %
                          static_cast<int>(command.GetCommandType()),
                      klhelper::LogLevelWarning);
        return;
    }
    for (const auto& listener : live)
    {
        listener->OnBuddyCommand(command);
    }
}

}  // namespace klgui
