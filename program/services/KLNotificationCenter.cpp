#include "program/services/KLNotificationCenter.h"

#include <utility>

KLNotificationCenter::KLNotificationCenter()
    : m_eventHubHandler(std::make_shared<klgui::KLMacEventHandler>())
{
    m_eventHubHandler->RegisterEvents();
}

KLNotificationCenter::~KLNotificationCenter()
{
    if (m_eventHubHandler)
    {
        m_eventHubHandler->UnregisterEvents();
    }
}

std::shared_ptr<klgui::KLMacEventHandler> KLNotificationCenter::GetEventHubHandler() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_eventHubHandler;
}

void KLNotificationCenter::SetEventHubHandler(std::shared_ptr<klgui::KLMacEventHandler> handler)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_eventHubHandler.swap(handler);
    }
    // The previous handler, when this was its last owner, goes away here,
    // outside the lock; its destructor removes its registrations.
}
