#pragma once

#include <cstdint>
#include <list>
#include <mutex>

#include "core/master/RSResponseToRequestMap.h"

namespace klremotesupport
{

// The requests a session sent and the partner has not answered yet, in
// sending order. A teardown waits until this list is empty.
class RSPendingRequests
{
public:
    void Add(std::uint8_t requestType);

    // Removes the first pending request that a received command of this type
    // answers. Answers whether the type answers a request at all, whether or
    // not one was pending.
    bool RemoveAnsweredBy(std::uint8_t receivedType);

    bool Empty() const;

private:
    const klhelper::RSResponseToRequestMap m_responses;
    mutable std::mutex m_mutex;
    std::list<std::uint8_t> m_pending;
};

}  // namespace klremotesupport
