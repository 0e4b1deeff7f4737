// Datagrams of the notifications between processes, as any process of the
// user may send them. A datagram that reads must be the one the writer makes
// of its notification.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/application/notifications/NotificationDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    std::string name;
    std::string payload;
    if (!klplatform::DecodeNotification(data, size, name, payload))
    {
        return 0;
    }
    Require(klplatform::CheckNotification(name, payload) == 0);
    const std::string datagram = klplatform::EncodeNotification(name, payload);
    Require(datagram.size() == size && std::memcmp(datagram.data(), data, size) == 0);
    return 0;
}
