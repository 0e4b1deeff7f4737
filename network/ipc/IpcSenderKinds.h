#pragma once

#include <cstdint>

namespace klnetwork
{

// Which kinds of the product's processes (the process-type bits of the link)
// may send the network side each control command. The link's own steps
// (registration, the digest exchange, echo, leaving) come from any
// connection, registered or not; the queued-commands request, router-time
// subscriptions and the session count from every kind; the
// settings and the requests that change or reveal the machine's state come
// from the interface only, which is the one process that sends them; the
// secure-network relay and provider registrations also serve the external
// API; the incoming login, which runs in the desktop process as well, keeps
// its block records and reports its statistics values from there, and the
// proxy in use is told to the desktop process too (without its password). A
// command type without an entry is the interface's.
std::uint32_t AllowedSenderKinds(std::uint8_t controlType);

// Whether a process of that type may send that control command.
bool IsAllowedSender(std::uint8_t controlType, std::uint32_t processType);

}  // namespace klnetwork
