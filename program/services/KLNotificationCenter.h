#pragma once

#include <memory>
#include <mutex>

#include "app/boxes/KLSingleton.h"
#include "program/KLMacEventHandler.h"

// Keeps the bridge from the event hub to the default notification centre
// alive: the shared instance (made at launch) owns a KLMacEventHandler that
// is registered for every event type the bridge posts, until the singleton
// table is reset. Any thread; the bridge itself runs on the raising threads.
class KLNotificationCenter : public KLSingleton<KLNotificationCenter>
{
public:
    // Use SharedInstance(); public only so that the singleton table can make it.
    KLNotificationCenter();
    ~KLNotificationCenter();

    std::shared_ptr<klgui::KLMacEventHandler> GetEventHubHandler() const;
    void SetEventHubHandler(std::shared_ptr<klgui::KLMacEventHandler> handler);

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<klgui::KLMacEventHandler> m_eventHubHandler;
};
