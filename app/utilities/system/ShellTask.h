#pragma once

#include <optional>
#include <string>
#include <vector>

// Runs a command and returns what it printed on standard output (standard
// error is inherited), or nothing when that is not UTF-8 or the command
// could not be started (logged). Blocks the calling thread until the command
// has closed its output and exited; any thread.
class ShellTask
{
public:
    // "/bin/sh" "-c" `commandLine`: the shell interprets the line, so callers
    // pass fixed command lines only, never text from outside the program.
    static std::optional<std::string> RunShellCommand(const std::string& commandLine);
    // The program with its arguments as they are, no shell: the form for a
    // command that carries variable text.
    static std::optional<std::string> RunCommand(const std::vector<std::string>& argv);
};
