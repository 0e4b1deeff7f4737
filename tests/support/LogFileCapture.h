#pragma once

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace kltest
{

// Points the process-wide logger at a temporary home (KL_HOME) with logging
// on at the given level, and reads back the lines written while it lives.
// Restores logging off and KL_HOME unset when it goes away.
class LogFileCapture
{
public:
    explicit LogFileCapture(int level = 100);
    ~LogFileCapture();
    LogFileCapture(const LogFileCapture&) = delete;
    LogFileCapture& operator=(const LogFileCapture&) = delete;

    std::vector<std::string> Lines() const;
    // The number of lines that contain `text`.
    std::size_t CountContaining(const std::string& text) const;

private:
    TempDir m_home;
    std::string m_path;
};

}  // namespace kltest
