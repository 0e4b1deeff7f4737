#pragma once

#include <cstdint>

namespace klclientbase
{

class CTimedCallback;

// The group of the commands sent over the IPC link.
constexpr std::int32_t kIpcCallbackGroup = 2;

// Cancels the pending IPC answers (group 2) of `registry` whose command went
// to a process in `processMask` (the destination mask shares a bit with it):
// each is taken out and hears OnCancel, without the registry's lock. Entries
// sent only to other processes stay. Any thread.
void CancelCommandCallbacks(CTimedCallback& registry, std::uint32_t processMask);
// The same on the process-wide registry.
void CancelCommandCallbacks(std::uint32_t processMask);

}  // namespace klclientbase
