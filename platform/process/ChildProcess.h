#pragma once

#include <string>
#include <vector>

namespace klplatform
{

// Programs started with an argument vector, never through a shell unless the
// caller names one. argv[0] is the program: a path with a "/", or a name
// searched on PATH. A started program holds standard input, output and error
// and no other descriptor of this process (no listening socket or connection
// of ours outlives it there). Any thread.

// What becomes of a child's standard error.
enum class ChildErrorOutput
{
    Inherit,
    Discard,
    Capture,  // into the captured output, interleaved with standard output
};

// Runs the program with its standard output connected to a pipe, reads the
// pipe to its end and waits for the program to exit. Standard error is
// handled as asked; standard input is inherited, or /dev/null when
// `inputFromNull`. False with `error` set when it could not be started; then
// `output` is empty. `exitStatus` receives the exit code, or -1 when the
// program did not exit normally.
bool RunAndCaptureOutput(const std::vector<std::string>& argv, std::string& output, int& exitStatus,
                         int& error, ChildErrorOutput errors = ChildErrorOutput::Inherit,
                         bool inputFromNull = false);

// Starts the program and returns as soon as it runs, without waiting for it
// to end; it is not left as a child of this process, so nothing has to reap
// it. False with `error` set when it could not be started.
bool LaunchWithoutWaiting(const std::vector<std::string>& argv, int& error);
// The same; `processId` receives the started program's process ID.
bool LaunchWithoutWaiting(const std::vector<std::string>& argv, int& error, int& processId);

// A descriptor (close-on-exec) that becomes readable once the process of
// this ID has ended, whether or not it is a child of this process; the
// caller closes it. -1 with `error` set where there is none: ESRCH when the
// process has already gone, ENOSYS on a kernel without process descriptors.
int OpenProcessEndDescriptor(int processId, int& error);

}  // namespace klplatform
