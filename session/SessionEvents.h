#pragma once

#include <cstdint>
#include <string>

namespace klgui
{

// Raise the session-start and session-end events on the process's hub, on
// the calling thread, with a property set of their own.
//
// Start: session ID, session mode, session type and the start flag.
void RaiseSessionModeEvent(std::int32_t sessionID, std::int32_t sessionMode,
                           std::int32_t sessionType, bool flag);
// End: session ID, session mode, end reason, direction (1 incoming, 2
// outgoing), the partner's name and the duration text.
void RaiseSessionInfoEvent(std::int32_t sessionID, std::int32_t sessionMode, std::int32_t endReason,
                           std::int32_t direction, const std::wstring& partnerName,
                           const std::wstring& duration);

}  // namespace klgui
