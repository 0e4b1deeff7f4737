#pragma once

#include <functional>

namespace klgui
{

// How the incoming side moves work to the main thread: through the
// interface's main-thread dispatcher, unless a poster was installed (tests
// install a queue they run themselves). Any thread.
using ServerMainThreadPoster = std::function<void(std::function<void()>)>;
void PostToServerMainThread(std::function<void()> work);
// Empty restores the dispatcher.
void SetServerMainThreadPoster(ServerMainThreadPoster poster);

}  // namespace klgui
