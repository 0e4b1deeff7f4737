#pragma once

namespace klplatform
{

// Xlib's own handler ends the process on any error the server sends back;
// the desktop process must outlive a refused request (a window gone while
// it was read, a mapping the server would not take). Installed once for the
// process; each thread notes its own errors.
void KeepXErrorsNonFatal();

// Whether the server refused a request of this thread since the last call
// (the caller syncs first); the note is cleared.
bool TakeXError();

}  // namespace klplatform
