#include "platform/application/notifications/NotificationDatagram.h"

#include <cerrno>
#include <cstring>

#include "platform/machine/Utf8Validation.h"

namespace klplatform
{
namespace
{

constexpr char kDatagramMagic[4] = {'K', 'L', 'D', 'N'};
constexpr std::uint8_t kDatagramVersion = 1;

}  // namespace

int CheckNotification(const std::string& name, const std::string& payload)
{
    if (name.empty() || name.size() > DistributedNotificationCenter::kMaxNameLength ||
        payload.size() > DistributedNotificationCenter::kMaxPayloadLength)
    {
        return EMSGSIZE;
    }
    if (name.find('\0') != std::string::npos || !klplatform::IsValidUtf8(name) ||
        !klplatform::IsValidUtf8(payload))
    {
        return EINVAL;
    }
    return 0;
}

std::string EncodeNotification(const std::string& name, const std::string& payload)
{
    std::string datagram(kDatagramMagic, sizeof(kDatagramMagic));
    datagram.push_back(static_cast<char>(kDatagramVersion));
    datagram.push_back(static_cast<char>(name.size() & 0xFF));
    datagram.push_back(static_cast<char>((name.size() >> 8) & 0xFF));
    for (int shift = 0; shift < 32; shift += 8)
    {
        datagram.push_back(static_cast<char>((payload.size() >> shift) & 0xFF));
    }
    return datagram + name + payload;
}

bool DecodeNotification(const std::uint8_t* bytes, std::size_t size, std::string& name,
                        std::string& payload)
{
    if (size < kNotificationHeaderSize ||
        std::memcmp(bytes, kDatagramMagic, sizeof(kDatagramMagic)) != 0 ||
        bytes[4] != kDatagramVersion)
    {
        return false;
    }
    const std::size_t nameLength = bytes[5] | (static_cast<std::size_t>(bytes[6]) << 8);
    std::size_t payloadLength = 0;
    for (int k = 0; k < 4; ++k)
    {
        payloadLength |= static_cast<std::size_t>(bytes[7 + k]) << (8 * k);
    }
    if (nameLength > DistributedNotificationCenter::kMaxNameLength ||
        payloadLength > DistributedNotificationCenter::kMaxPayloadLength ||
        kNotificationHeaderSize + nameLength + payloadLength != size)
    {
        return false;
    }
    name.assign(reinterpret_cast<const char*>(bytes + kNotificationHeaderSize), nameLength);
    payload.assign(reinterpret_cast<const char*>(bytes + kNotificationHeaderSize + nameLength),
                   payloadLength);
    return CheckNotification(name, payload) == 0;
}

}  // namespace klplatform
