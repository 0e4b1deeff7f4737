#pragma once

#include <string>

#include "platform/desktop/wayland/BusConnection.h"

namespace klplatform
{

// Whether a remote-desktop session that runs was closed by the desktop: its
// session object's Closed signal (the person at the desktop stopped the
// sharing in the desktop's own indicator, or the compositor ended it), or
// the end of the bus connection it lives on.
//
// The bus's thread; the holder serialises it with the bus's other users.
class SessionClosedWatch
{
public:
    SessionClosedWatch() = default;
    // The signal's handler holds this object's address: it stays in place.
    SessionClosedWatch(const SessionClosedWatch&) = delete;
    SessionClosedWatch& operator=(const SessionClosedWatch&) = delete;

    // Watches `interface`'s Closed signal of the session at `path` from
    // `sender`.
    void Watch(BusConnection& bus, const std::string& sender, const std::string& path,
               const std::string& interface);
    // Takes what the bus has brought, waiting for nothing; answers why the
    // session ended, in words, and empty while it runs.
    const std::string& Take(BusConnection& bus);
    bool Closed() const { return !m_ended.empty(); }

private:
    BusMatch m_match;
    std::string m_ended;
};

}  // namespace klplatform
