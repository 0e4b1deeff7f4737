#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/desktop/wayland/RemoteDesktopSession.h"

struct sd_bus_message;

namespace klplatform
{

// How a portal request ended: the person's answer in its dialog.
enum class PortalAnswer : std::uint32_t
{
    Granted = 0,
    // The person cancelled (or refused) the dialog.
    Cancelled = 1,
    // The dialog ended some other way (closed, or failed in the portal).
    Ended = 2,
};

// The answer of a request's Response signal, read from its first argument;
// a code the portal does not define counts as Ended.
PortalAnswer ReadPortalAnswer(sd_bus_message* response);

// The session object's path from CreateSession's results (the a{sv} after
// the answer); throws std::runtime_error when it holds none.
std::string ReadSessionHandle(sd_bus_message* results);

// What a session's Start gives.
struct PortalStartResults
{
    // Each monitor's stream; a stream the portal gives without a position
    // lies right of the ones before it.
    std::vector<CastStream> streams;
    // The token for the next session's Start without a dialog; empty when
    // the person did not choose to be remembered (or the portal keeps
    // none).
    std::string restoreToken;
    // The input devices the person allowed (1 keyboard, 2 pointer, 4 touch).
    std::uint32_t devices = 0;
};

// Start's results (the a{sv} after the answer); throws std::runtime_error
// when a stream is malformed or the results hold no stream.
PortalStartResults ReadStartResults(sd_bus_message* results);

}  // namespace klplatform
