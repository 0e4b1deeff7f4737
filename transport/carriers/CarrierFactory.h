#pragma once

#include <cstdint>
#include <memory>

#include "transport/sessions/SessionTypes.h"

namespace klasiolib
{

class Carrier;
class CUdpConnection;
class IConnection;
class RemoteSession;
class UdpCarrier;

// Creates the carrier for a connection by its kind: a TCP carrier for kinds
// 1 and 5, an HTTP carrier for kinds 2 and 4, a UDP carrier for kind 6 (the
// carrier type, 2 or 3, and the set-up's flag with it). Other kinds throw the
// klhelper::CException "RemoteSession::CreateRemoteSession(): Wrong Type of
// ConnectionPtr". Stateless; any thread (the carrier is then used on the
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
    // Type 0 throws "CarrierFactory::CreateUdpCarrier: resulting carrier is
    // ambiguous", any type but 2 and 3 "...: incompatible connection". The
    // carrier shares the connection's buffers, has its heartbeat wired and
    // the flag stored, and the connection's transmission starts.
    static std::shared_ptr<UdpCarrier> CreateUdpCarrier(
        const std::shared_ptr<RemoteSession>& session,
        const std::shared_ptr<CUdpConnection>& connection, CarrierType carrierType, bool flag);
    static std::shared_ptr<Carrier> CreateTcpCarrier(const std::shared_ptr<RemoteSession>& session);
    static std::shared_ptr<Carrier> CreateHttpCarrier(
        const std::shared_ptr<RemoteSession>& session);
};

}  // namespace klasiolib
