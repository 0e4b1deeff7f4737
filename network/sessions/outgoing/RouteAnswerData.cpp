#include "network/sessions/outgoing/RouteAnswerData.h"

#include "core/bytes/ValueSerialization.h"

namespace klnetwork
{
namespace
{
void PutRouteWord(RouteBytes& bytes, std::size_t offset, std::int32_t value)
{
    klhelper::WriteLE32(bytes.data() + offset, static_cast<std::uint32_t>(value));
}
}  // namespace

RouteBytes RouteBytesOf(const CMasterConnectorAsio::RouteAnswer& answer)
{
    RouteBytes bytes{};
    PutRouteWord(bytes, 0, answer.value2);
    PutRouteWord(bytes, 4, answer.value3);
    PutRouteWord(bytes, 8, answer.value11);
    PutRouteWord(bytes, 12, answer.value4);
    bytes[16] = answer.value6;
    return bytes;
}

RouteBytes RouteBytesOf(const CMasterConnectorAsio::ConnectToMeetingResponse& answer)
{
    RouteBytes bytes{};
    PutRouteWord(bytes, 0, answer.value2);
    PutRouteWord(bytes, 4, answer.value8);
    PutRouteWord(bytes, 8, answer.value9);
    PutRouteWord(bytes, 12, answer.value4);
    bytes[16] = answer.value7;
    PutRouteWord(bytes, 24, answer.value12);
    return bytes;
}

}  // namespace klnetwork
