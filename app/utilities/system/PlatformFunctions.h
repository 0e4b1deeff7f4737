#pragma once

#include <cstdint>
#include <string>

// What the core code asks of the platform layer about files, memory and the
// user's session. Any thread.

// The user's downloads folder as UTF-8 text.
std::string GetDownloadPathUTF8();
// The user's private temporary folder followed by "/", so that callers
// append file names directly; empty (and logged) when there is none.
std::wstring GetTemporaryDirectory();
// The memory budget of the screen caches is at most a fifth of this.
std::uint64_t GetSystemMemorySize();
// Asks the session manager to lock the session; false when the tool could
// not be started.
bool LockWorkstation();
// This platform has no login-window plug-in; says so in the log.
void RemoveAuthorizationPluginMechanism();
