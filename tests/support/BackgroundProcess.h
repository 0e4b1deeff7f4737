#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace kltest
{

// A program found on PATH, started without a shell, that runs beside the
// test: the test writes lines to its standard input and reads lines from its
// standard output. The destructor closes its input, and kills it when it has
// not exited within a second.
class BackgroundProcess
{
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // The next line of its output (without the line break); nothing when the
    // output ended or no line came within the time-out.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
    bool WriteLine(const std::string& line);
    // Closes its input and waits for the exit status (-1: killed or not
    // started).
    int Finish();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
    int m_exitStatus = -1;
};

}  // namespace kltest
