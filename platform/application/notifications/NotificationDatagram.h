#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/application/notifications/DistributedNotificationCenter.h"

namespace klplatform
{

// The packet of one notification between processes: "KLDN", version 1,
// name length (u16 LE), payload length (u32 LE), the name, the payload.
// Stateless; any thread.
constexpr std::size_t kNotificationHeaderSize = 4 + 1 + 2 + 4;
constexpr std::size_t kMaxNotificationDatagram = kNotificationHeaderSize +
                                                 DistributedNotificationCenter::kMaxNameLength +
                                                 DistributedNotificationCenter::kMaxPayloadLength;

// 0 for a notification that may be sent; EMSGSIZE for an empty or too long
// name or a too long payload, EINVAL for a name with a zero byte or a name
// or payload that is not UTF-8.
int CheckNotification(const std::string& name, const std::string& payload);

// The packet of a notification that passed CheckNotification.
std::string EncodeNotification(const std::string& name, const std::string& payload);

// Reads a received packet; false for anything that is not exactly one
// packet of this form holding a notification that passes the check.
bool DecodeNotification(const std::uint8_t* bytes, std::size_t size, std::string& name,
                        std::string& payload);

}  // namespace klplatform
