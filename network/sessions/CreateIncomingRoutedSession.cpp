#include "network/sessions/CreateIncomingRoutedSession.h"

#include <string>

#include "core/logging/Logging.h"

namespace klnetwork
{

// The session registry and the routing handler are not linked yet: the
// request is logged and no session is made.
void CreateIncomingRoutedSession(const klhelper::ByteArrayTuple& requestRecord, std::uint32_t ownID,
                                 std::uint32_t partnerID, const PartnerAccessRecord&,
                                 const klhelper::ByteArrayTuple&, const klhelper::ByteArrayTuple&,
                                 std::optional<std::uint32_t>, std::uint32_t connectionNumber)
{
    klhelper::Log(L"CreateIncomingRoutedSession(): no session registry, request of " +
                      std::to_wstring(requestRecord.Length()) + L" bytes from " +
                      std::to_wstring(partnerID) + L" to " + std::to_wstring(ownID) +
                      L", connection " + std::to_wstring(connectionNumber) + L" dropped",
                  klhelper::LogLevelWarning);
}

}  // namespace klnetwork
