#pragma once

#include <cstdint>

namespace klnetwork
{
// The fields of the instant-support service's commands: the secure
// channel's commands of class 21 between the service and this machine, the
// provider registration inside them, and the network side's messages to
// the interface process that registered a session code.
namespace instantsupportservice
{
// A provider's registration (type 1): the session code's number.
namespace registration
{
constexpr std::uint8_t kParamNumber = 1;
}  // namespace registration

// The interface's request to register a provider (IPC type 72): the
// serialised registration, for the service of this ID.
namespace registrationrequest
{
// Always 0.
constexpr std::uint8_t kParamAlwaysZero = 1;
constexpr std::uint8_t kParamServiceId = 2;
// The serialised registration; the IPC server's form: the session code as
// text.
constexpr std::uint8_t kParamRegistration = 4;
}  // namespace registrationrequest

// A supporter's connection request (type 2).
namespace connectionrequest
{
constexpr std::uint8_t kParamNumber = 1;
constexpr std::uint8_t kParamConnection = 2;
constexpr std::uint8_t kParamRouter = 3;
// A serialised command: the meta data of the request.
constexpr std::uint8_t kParamMetaData = 4;
// 4 bytes, when present.
constexpr std::uint8_t kParamOptionalValue = 5;
}  // namespace connectionrequest

// A notification (type 3): a serialised command for the registered
// interface, which names its case by the instant-support number.
namespace notification
{
constexpr std::uint8_t kParamInner = 1;
}  // namespace notification

// The service refused a registration (type 4); the interface hears it as
// an error (IPC type 77: the code and the text).
namespace registrationerror
{
constexpr std::uint8_t kParamNumber = 1;
constexpr std::uint8_t kParamCode = 2;
constexpr std::uint8_t kParamText = 3;
constexpr std::uint8_t kErrorParamCode = 1;
constexpr std::uint8_t kErrorParamText = 2;
}  // namespace registrationerror

// The network side's messages to the instant-support service process
// (class 19): this service's ID and a registration.
namespace servicemessage
{
constexpr std::uint8_t kParamServiceId = 1;
constexpr std::uint8_t kParamRegistration = 2;
}  // namespace servicemessage
}  // namespace instantsupportservice
}  // namespace klnetwork
