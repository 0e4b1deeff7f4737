#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/logging/Logging.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace kltest
{

// Points the process-wide logger at a temporary home (KL_HOME) with logging
// on at the given level, and reads back the lines written while it lives;
// lines that earlier tests left buffered in the logger are dropped first.
// Restores logging off (not paused) and KL_HOME as it was when it goes away.
class LogFileCapture
{
public:
    explicit LogFileCapture(int level = klhelper::LogLevelInfo);
    ~LogFileCapture();
    LogFileCapture(const LogFileCapture&) = delete;
    LogFileCapture& operator=(const LogFileCapture&) = delete;

    std::vector<std::string> Lines() const;
    std::string Text() const;
    // The number of lines that contain `text`.
    std::size_t CountContaining(const std::string& text) const;
    bool Contains(const std::string& text) const;
    // Waits (polling, at most `limit`) until a line contains `text`.
    bool WaitForLine(const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

private:
    TempDir m_home;
    std::optional<ScopedEnvironment> m_homeVariable;
    std::string m_path;
};

}  // namespace kltest
