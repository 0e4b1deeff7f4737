#pragma once

#include <functional>
#include <string>

namespace klplatform
{

// What the desktop view reports about the desktop it meets (no tray, a
// paste that got nothing), written to the application's log through the
// sink the application installs. Before there is one, a line goes to
// standard error and is kept (the first few) for the sink, which gets them
// when it is installed: the desktop view starts before the application's
// log. The platform layer lies below the logger, hence the sink. Any
// thread; the sink is called outside any lock of this file.
enum class DesktopLogLevel
{
    Info,
    Warning,
};

using DesktopLogSink = std::function<void(DesktopLogLevel level, const std::string& message)>;
void SetDesktopLogSink(DesktopLogSink sink);
void WriteDesktopLog(DesktopLogLevel level, const std::string& message);

}  // namespace klplatform
