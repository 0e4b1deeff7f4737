#pragma once

#include <memory>

namespace klplatform
{

class QtWindowView;

// The "keystroke <window> <key>" line: a key as a person types it on a
// shown window of the desktop view, pressed and released at the widget
// that has the window's focus (or the window), so that Qt handles it as it
// handles the keyboard: Tab and Shift-Tab ("backtab") move the focus,
// Return presses the default button, Escape the cancel one, the arrow keys
// move in a list. Keys: tab, backtab, return, escape, up, down, left,
// right, space. An empty `view` refuses every line with the reason; a later
// call replaces the verb. Main thread, like the lines.
void RegisterKeystrokeVerb(std::weak_ptr<QtWindowView> view);

}  // namespace klplatform
