#pragma once

#include <memory>
#include <string>

namespace klhelper
{

// Something that may hold a log line back before it is written: a loop that
// fails the same way again and again uses it to write each of its failures
// once instead of every round (network/keepalive/RepeatedFailureLog.h).
//
// Threads: Admit runs on whichever thread logs, outside the logger's lock;
// it must be quick and must not log itself (a line it writes would come back
// to it).
class LogLineFilter
{
public:
    virtual ~LogLineFilter() = default;
    // True: the line is written.
    virtual bool Admit(int level, const std::wstring& text) = 0;
};

// One filter at most for the process; an empty pointer removes it. The
// logger keeps only a weak reference (a filter that went away filters
// nothing) and holds a strong one while it asks. Any thread.
void SetLogLineFilter(const std::shared_ptr<LogLineFilter>& filter);
// Removes the filter only when it is still `filter`.
void ClearLogLineFilter(const LogLineFilter* filter);

}  // namespace klhelper
