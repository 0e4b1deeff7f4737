#pragma once

#include <exception>
#include <string>
#include <system_error>

#include "core/logging/LogFormat.h"

namespace boost
{
namespace system
{
class error_code;
}
}  // namespace boost

namespace klhelper
{

// Log levels and their marks in a line.
enum LogLevel : int
{
    LogLevelDebug = 50,     // "++ "
    LogLevelVerbose = 70,   // "+  "
    LogLevelInfo = 100,     // three blanks
    LogLevelWarning = 200,  // "!  "
    LogLevelError = 300,    // "!! "
    LogLevelCritical = 400  // "!!!"
};

// Writes the text when `level` is at least the global log level.
void Log(const std::wstring& text, int level);
void Log(const LogFormat& format, int level);

// At level 300: the text, " exception: " and what() of the exception.
void LogException(const std::wstring& text, const std::exception& exception);
void LogException(const LogFormat& format, const std::exception& exception);

// At level 300: the text, " errorcode: ", the code's message and "(value)".
void LogErrorCode(const std::wstring& text, const boost::system::error_code& error);
void LogErrorCode(const LogFormat& format, const boost::system::error_code& error);
void LogErrorCode(const std::wstring& text, const std::error_code& error);

// The level below which messages are dropped; test it before building an
// expensive message.
int GetLogLevel();

std::wstring LogLevelToString(int level);
int GetDefaultMaxLogFileSize();
// The machine-wide log folder, for root ("/var/log/kolmarinth/"; see
// platform/files/Paths.h), with a trailing slash.
std::wstring GetRootLogDirectory();
// The user's log folder ("~/.local/state/kolmarinth/", after XDG_STATE_HOME),
// with a trailing slash; empty when the user has no home folder.
std::wstring GetUserLogDirectory();

}  // namespace klhelper
