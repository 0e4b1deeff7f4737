#pragma once

#include <cstdint>
#include <memory>

#include "transport/sessions/SessionTypes.h"

namespace klasiolib
{

class Carrier;
class IConnection;
class RemoteSession;

// Creates the carrier for a connection by its kind: a TCP carrier for kinds
// 1 and 5, an HTTP carrier for kinds 2 and 4. UDP carriers (kind 6) come with
// the UDP transport; until then kind 6 is refused like any other kind, with
// the klhelper::CException "RemoteSession::CreateRemoteSession(): Wrong Type
// of ConnectionPtr". Stateless; any thread (the carrier is then used on the
// session's strand).
class CarrierFactory
{
public:
    CarrierFactory() = delete;

    // The carrier with the connection added (with the read size).
    static std::shared_ptr<Carrier> CreateCarrier(const std::shared_ptr<IConnection>& connection,
                                                  const std::shared_ptr<RemoteSession>& session,
                                                  std::uint32_t readSize, CarrierType carrierType,
                                                  bool flag);
    static std::shared_ptr<Carrier> CreateTcpCarrier(const std::shared_ptr<RemoteSession>& session);
    static std::shared_ptr<Carrier> CreateHttpCarrier(
        const std::shared_ptr<RemoteSession>& session);
};

}  // namespace klasiolib
