#pragma once

#include <functional>
#include <memory>

#include "core/threads/SignalConnectionDeclarations.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"

namespace klshared
{

class IEventHandler;

// The process-wide publish-and-subscribe bus of the interface process. A
// raised event reaches every handler registered for its type at that moment,
// synchronously, on the raising thread, in the order of registration.
//
// Any thread may register, unregister and raise. No lock of the hub is held
// while a handler runs, so a handler may register, unregister or raise from
// inside HandleEvent. The hub holds handlers weakly: a handler whose last
// owner has gone is no longer called, and a call that has begun keeps its
// handler alive until it returns.
class CEventHub
{
public:
    // The process-wide hub, made on the first call.
    static std::shared_ptr<CEventHub> GetInstance();

    // A hub of its own (tests); the process uses GetInstance().
    CEventHub();
    ~CEventHub();
    CEventHub(const CEventHub&) = delete;
    CEventHub& operator=(const CEventHub&) = delete;

    // Connects the handler's HandleEvent for the type; false, and no second
    // connection, when the handler is already registered for it.
    bool RegisterEvent(eEventType type, const std::shared_ptr<IEventHandler>& handler);
    // Removes the registration; logs when there was none.
    void UnregisterEvent(eEventType type, const IEventHandler* handler);
    // Removes the registration without a log line; false when there was none.
    bool TryUnregisterEvent(eEventType type, const IEventHandler* handler);
    bool IsRegistered(eEventType type, const IEventHandler* handler) const;
    // Removes every registration of the handler.
    void UnregisterAllEvents(const IEventHandler* handler);

    using EventFunction = std::function<void(eEventType, const std::shared_ptr<CEventProperties>&)>;
    // Connects a function object to the type's signal; the hub keeps no
    // record of it, so only DisconnectEvent (or the connection) ends it.
    boost::signals2::connection ConnectEvent(eEventType type, const EventFunction& function);
    // The type is not needed; it is taken for symmetry with ConnectEvent.
    void DisconnectEvent(eEventType type, boost::signals2::connection& connection);

    // Calls every handler registered for the type before returning. The
    // properties pointer may be empty.
    void RaiseEvent(eEventType type, const std::shared_ptr<CEventProperties>& properties);

private:
    struct Tables;
    const std::unique_ptr<Tables> m_tables;
};

}  // namespace klshared
