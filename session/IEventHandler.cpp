#include "session/IEventHandler.h"

#include <utility>

namespace klshared
{

IEventHandler::IEventHandler(std::shared_ptr<CEventHub> hub) : m_hub(std::move(hub)) {}

IEventHandler::~IEventHandler()
{
    // A failure here cannot be handled: the destructor is noexcept, so it
    // ends the process rather than leave a registration to freed memory.
    m_hub->UnregisterAllEvents(this);
}

}  // namespace klshared
