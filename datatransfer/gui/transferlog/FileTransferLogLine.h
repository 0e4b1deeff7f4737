#pragma once

#include <ctime>
#include <string>

namespace klgui
{

// A line of a file-transfer log: "hh:mm:ss " of the local time `now`, the
// text and a line feed.
std::wstring TimeStampedLogLine(const std::wstring& text, std::time_t now);
// The line as a log window's label shows it: UTF-8, without its line end.
std::string LogLineLabel(const std::wstring& line);

}  // namespace klgui
