#pragma once

#include <memory>

#include "session/CEventHub.h"

namespace klshared
{

// The base of every receiver of hub events. Holds the hub it registers on,
// so the hub outlives it; its destructor removes all its registrations.
// Receivers register through a shared pointer to themselves (the hub keeps
// only a weak reference), so they are owned by shared pointers.
class IEventHandler
{
public:
    explicit IEventHandler(std::shared_ptr<CEventHub> hub = CEventHub::GetInstance());
    virtual ~IEventHandler();
    IEventHandler(const IEventHandler&) = delete;
    IEventHandler& operator=(const IEventHandler&) = delete;

    // Called on the raising thread for every event type the handler is
    // registered for; `properties` may be empty.
    virtual void HandleEvent(eEventType type, std::shared_ptr<CEventProperties> properties) = 0;

protected:
    const std::shared_ptr<CEventHub>& GetHub() const { return m_hub; }

private:
    const std::shared_ptr<CEventHub> m_hub;
};

}  // namespace klshared
