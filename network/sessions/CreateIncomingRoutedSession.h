#pragma once

#include <cstdint>
#include <optional>

#include "core/bytes/ByteArrayTuple.h"
#include "network/sessions/PartnerAccessRecord.h"

namespace klnetwork
{

// Builds the passive session for a partner that the master sent to a router:
// a new session record, the connection to the router and the incoming start
// on the session control. `requestRecord` is the 48-byte connect request as
// the keep-alive server delivered it.
//
// Threads: the I/O worker, from the keep-alive client's command handling.
void CreateIncomingRoutedSession(const klhelper::ByteArrayTuple& requestRecord, std::uint32_t ownID,
                                 std::uint32_t partnerID, const PartnerAccessRecord& partnerAccess,
                                 const klhelper::ByteArrayTuple& sessionControlBlock,
                                 const klhelper::ByteArrayTuple& sessionInformationBlock,
                                 std::optional<std::uint32_t> sessionControlValue,
                                 std::uint32_t connectionNumber);

}  // namespace klnetwork
