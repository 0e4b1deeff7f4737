#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace klgui
{

// While an incoming session's partner sees the desktop program's pattern
// screen instead of this desktop, the main window's status says why: the
// desktop program names the reason in the session's information, and the
// session's end takes it back. Process-wide; any thread.

// `text` empty: the session shows the real desktop (or has ended).
void SetPatternScreenNotice(std::uint32_t sessionID, const std::wstring& text);
// The reason of one of the sessions that show the pattern (they all name
// the same desktop); empty when none does.
std::wstring PatternScreenNotice();
// Called (on the setting thread, without a lock held) after each change;
// one watcher, the main window's status. nullptr removes it.
void WatchPatternScreenNotice(std::function<void()> watcher);

}  // namespace klgui
