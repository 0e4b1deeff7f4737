#pragma once

#include <functional>
#include <memory>

#include "network/master/MasterRequest.h"
#include "network/securenetwork/neighbours/NetworkSideNeighbours.h"

namespace klnetwork
{

// The secure channel's requests for a partner's legacy keys, sent to the
// master. Each request takes the route of its start.
//
// Threads: any thread; the handlers run once, on the request session's strand.
class MasterKeyRequests : public IMasterKeyRequests
{
public:
    using RouteSource = std::function<MasterRoute()>;

    // The route of a request started now (CurrentMasterRoute with the
    // transport's settings) when `route` is empty.
    explicit MasterKeyRequests(RouteSource route = nullptr);

    void RequestPublicKey(std::uint32_t clientID, Handler handler) override;
    void RequestSignatureKey(std::uint32_t clientID, Handler handler) override;

private:
    MasterRoute Route() const;

    const RouteSource m_route;
};

}  // namespace klnetwork
