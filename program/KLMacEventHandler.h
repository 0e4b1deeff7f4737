#pragma once

#include <cstdint>
#include <memory>

#include "app/events/NotificationCenter.h"
#include "session/IEventHandler.h"

namespace klgui
{

// Bridges the event hub to the default notification centre: for each event
// type of its table it re-posts a raised event as the matching "KLEvent…"
// notification, with the event's properties as user information under their
// keys (see KLEventNotifications.h for the names).
//
// HandleEvent runs on the thread that raised the event and posts there,
// synchronously; the handler keeps no state, so concurrent events need no
// lock. Owned by a shared pointer (the hub holds it weakly); an observer of
// a posted notification may release it, the hub keeps it alive until the
// call returns.
class KLMacEventHandler : public klshared::IEventHandler,
                          public std::enable_shared_from_this<KLMacEventHandler>
{
public:
    explicit KLMacEventHandler(
        std::shared_ptr<klshared::CEventHub> hub = klshared::CEventHub::GetInstance());

    // Registers on the hub through the shared pointer that owns the handler;
    // throws std::bad_weak_ptr while none does.
    void RegisterEvent(klshared::eEventType type);
    // Every event type of the table, registered or quietly unregistered.
    void RegisterEvents();
    void UnregisterEvents();

    void HandleEvent(klshared::eEventType type,
                     std::shared_ptr<klshared::CEventProperties> properties) override;

    // The user-information key of a property number; null for a number the
    // bridge does not map.
    static const char* GetUserInfoKey(std::int32_t propertyNumber);
    // Adds the property's value under its key: bool, std::int32_t,
    // std::int64_t, float, std::wstring, klhelper::ByteArrayTuple or
    // std::uint32_t, by the value's kind. Adds nothing for an unmapped
    // number, a missing property or a value of another kind.
    static void AddParameterToUserInfo(NotificationUserInfo& userInfo,
                                       const klshared::CEventProperties& properties,
                                       std::int32_t propertyNumber);
};

}  // namespace klgui
