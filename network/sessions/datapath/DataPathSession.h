#pragma once

#include <cstdint>

#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/registry/SessionSetup.h"

namespace klnetwork
{

// Whether the session's data packets travel encrypted: the key exchange has
// finished (status 1 or 2) and the cipher is in place.
inline bool IsSessionEncryptionReady(const KLSessionInformation& session)
{
    return (session.encryptionStatus == 1 || session.encryptionStatus == 2) &&
           session.sessionEncryption != nullptr;
}

// The number the data path's log lines name the session by.
inline std::uint64_t TransportLogNumber(const KLSessionInformation& session)
{
    return session.setup ? session.setup->transportNumber : 0;
}

}  // namespace klnetwork
