#pragma once

#include <cstdint>
#include <string>

namespace klasiolib
{

enum class SessionType : int
{
    SessionType_Unknown = 0,
    SessionType_MainKeepAliveConnection = 1,
    SessionType_KeepAliveConnection = 2,
    SessionType_RoutingSession = 3,
    SessionType_MasterConnect = 4,
    SessionType_Ping = 5,
    SessionType_KeepAliveRequest = 6
};

enum class SessionDirection : int
{
    Dir_Unknown = 0,
    Dir_Incoming = 1,
    Dir_Outgoing = 2
};

// The carrier slots of a session, and the selectors that stand for a slot
// wherever a carrier type is accepted for sending.
enum CarrierType : std::uint32_t
{
    CarrierType_None = 0,
    CarrierType_Router = 1,
    CarrierType_UdpToPartner = 2,
    CarrierType_UdpToRouter = 3,
    CarrierSelector_CurrentCarrier = 1000,
    CarrierSelector_OtherCarrier = 1001,
    CarrierSelector_Transitioning = 1002,
    CarrierSelector_CurrentCarrierForCommand = 1003,
    CarrierSelector_UdpToRouterOrCurrent = 1004
};

// The carrier slots 0 (None) to 3 (UdpToRouter).
constexpr std::uint32_t kCarrierSlotCount = 4;

// Bits of the partner's feature flags that the transport consults.
constexpr std::uint32_t kFeatureLongReconnectWait = 0x02;
constexpr std::uint32_t kFeatureCCmd2 = 0x04;
constexpr std::uint32_t kFeatureStrictCommandNumbers = 0x08;
constexpr std::uint32_t kFeatureRouterCommands = 0x10;

std::wstring SessionTypeToString(SessionType type);
std::wstring DirectionToString(SessionDirection direction);

}  // namespace klasiolib
