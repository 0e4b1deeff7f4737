#pragma once

#include <functional>
#include <string>

namespace klplatform
{

// What the desktop view reports about the desktop it meets (no tray, a
// paste that got nothing), written to the application's log through the
// sink the application installs; without one, to standard error. The
// platform layer lies below the logger, hence the sink. Any thread; the sink
// is called outside any lock of this file.
enum class DesktopLogLevel
{
    Info,
    Warning,
};

using DesktopLogSink = std::function<void(DesktopLogLevel level, const std::string& message)>;
void SetDesktopLogSink(DesktopLogSink sink);
void WriteDesktopLog(DesktopLogLevel level, const std::string& message);

}  // namespace klplatform
