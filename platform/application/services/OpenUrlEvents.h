#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace klplatform
{

// The process's handler of "open this URL" requests from the system: one
// handler at a time, as the system keeps one per event kind. This platform
// sends no such requests by itself; DeliverOpenUrl is how they arrive (the
// launch, for a URL given on the command line, and tests).
//
// Main loop thread only: the handler runs on the thread that delivers.
using OpenUrlHandler = std::function<void(const std::string& urlText)>;
using OpenUrlHandlerToken = std::uint64_t;

// Installs `handler` in place of any other; the token names this
// installation.
OpenUrlHandlerToken InstallOpenUrlHandler(OpenUrlHandler handler);
// Removes the handler of that installation; nothing when another handler has
// replaced it since, so that an owner never removes a successor's handler.
void RemoveOpenUrlHandler(OpenUrlHandlerToken token);
bool HasOpenUrlHandler();
// Hands the text to the installed handler; false when none is installed.
bool DeliverOpenUrl(const std::string& urlText);

}  // namespace klplatform
