#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/process/ChildProcess.h"
#include "platform/process/DescriptorClosing.h"
#include "platform/process/SpawnAttributes.h"
#include "platform/process/SpawnFileActions.h"

extern char** environ;

namespace klplatform
{
namespace
{

std::vector<char*> ArgumentPointers(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
    {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The program's path: argv[0] itself when it has a "/", else the first
// executable of that name on PATH; empty when there is none.
std::string ResolveProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos)
    {
        return program;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size())
    {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

pid_t WaitForChild(pid_t child, int& status)
{
    pid_t result = 0;
    do
    {
        result = waitpid(child, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

// The intermediate child of a detached start, between fork and exec: forks
// the program's process, tells its ID (or the failed fork) through the pipes
// and exits, so that the program is no child of this process (nothing here
// waits for it). Async-signal-safe.
[[noreturn]] void StartDetachedGrandchild(const int report[2], const int identity[2],
                                          const std::string& program, std::vector<char*>& arguments,
                                          int descriptorLimit) noexcept
{
    // Only async-signal-safe calls from here on: the parent may have
    // other threads.
    close(report[0]);
    close(identity[0]);
    const pid_t grandchild = fork();
    if (grandchild != 0)
    {
        if (grandchild < 0)
        {
            const int failure = errno;
            (void)!write(report[1], &failure, sizeof(failure));
        }
        else
        {
            const int started = static_cast<int>(grandchild);
            (void)!write(identity[1], &started, sizeof(started));
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    // The program keeps only the standard descriptors: a listening
    // socket or a session's connection left open in it would outlive
    // this process and hold its ports.
    CloseAllButStandardAnd(report[1], descriptorLimit);
    RestoreChildDefaultSignals();
    execv(program.c_str(), arguments.data());
    const int failure = errno;
    (void)!write(report[1], &failure, sizeof(failure));
    _exit(127);
}

// One number from a pipe, read again when a signal interrupts; what read
// returned.
ssize_t ReadNumber(int descriptor, int& number)
{
    ssize_t count = 0;
    do
    {
        count = read(descriptor, &number, sizeof(number));
    } while (count < 0 && errno == EINTR);
    return count;
}

}  // namespace

bool RunAndCaptureOutput(const std::vector<std::string>& argv, std::string& output, int& exitStatus,
                         int& error, ChildErrorOutput errors, bool inputFromNull)
{
    output.clear();
    exitStatus = -1;
    if (argv.empty() || argv[0].empty())
    {
        error = EINVAL;
        return false;
    }
    int pipeEnds[2] = {-1, -1};
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        error = errno;
        return false;
    }
    pid_t child = 0;
    {
        SpawnFileActions actions;
        posix_spawn_file_actions_adddup2(actions.Get(), pipeEnds[1], STDOUT_FILENO);
        if (errors == ChildErrorOutput::Capture)
        {
            posix_spawn_file_actions_adddup2(actions.Get(), pipeEnds[1], STDERR_FILENO);
        }
        else if (errors == ChildErrorOutput::Discard)
        {
            posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, "/dev/null", O_WRONLY,
                                             0);
        }
        if (inputFromNull)
        {
            posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        }
        std::vector<char*> arguments = ArgumentPointers(argv);
        if (actions.CloseAllButStandard(error))
        {
            const SpawnAttributes attributes;
            error = posix_spawnp(&child, argv[0].c_str(), actions.Get(), attributes.Get(),
                                 arguments.data(), environ);
        }
    }
    close(pipeEnds[1]);
    if (error != 0)
    {
        close(pipeEnds[0]);
        return false;
    }
    char buffer[4096];
    for (;;)
    {
        const ssize_t count = read(pipeEnds[0], buffer, sizeof(buffer));
        if (count > 0)
        {
            output.append(buffer, static_cast<std::size_t>(count));
        }
        else if (count == 0 || errno != EINTR)
        {
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    if (WaitForChild(child, status) == child && WIFEXITED(status))
    {
        exitStatus = WEXITSTATUS(status);
    }
    return true;
}

bool LaunchWithoutWaiting(const std::vector<std::string>& argv, int& error)
{
    int processId = 0;
    return LaunchWithoutWaiting(argv, error, processId);
}

bool LaunchWithoutWaiting(const std::vector<std::string>& argv, int& error, int& processId)
{
    processId = 0;
    if (argv.empty() || argv[0].empty())
    {
        error = EINVAL;
        return false;
    }
    const std::string program = ResolveProgram(argv[0]);
    if (program.empty())
    {
        error = ENOENT;
        return false;
    }
    std::vector<char*> arguments = ArgumentPointers(argv);
    const int descriptorLimit = DescriptorLimit();
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec), which the parent reads as end of file.
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0)
    {
        error = errno;
        return false;
    }
    // The intermediate child tells the grandchild's process ID through this.
    int identity[2] = {-1, -1};
    if (pipe2(identity, O_CLOEXEC) != 0)
    {
        error = errno;
        close(report[0]);
        close(report[1]);
        return false;
    }
    const pid_t child = fork();
    if (child < 0)
    {
        error = errno;
        close(report[0]);
        close(report[1]);
        close(identity[0]);
        close(identity[1]);
        return false;
    }
    if (child == 0)
    {
        StartDetachedGrandchild(report, identity, program, arguments, descriptorLimit);
    }
    close(report[1]);
    close(identity[1]);
    int status = 0;
    WaitForChild(child, status);
    int started = 0;
    const ssize_t identityCount = ReadNumber(identity[0], started);
    close(identity[0]);
    int failure = 0;
    const ssize_t count = ReadNumber(report[0], failure);
    close(report[0]);
    if (count == static_cast<ssize_t>(sizeof(failure)))
    {
        error = failure;
        return false;
    }
    error = 0;
    processId = identityCount == static_cast<ssize_t>(sizeof(started)) ? started : 0;
    return true;
}

int OpenProcessEndDescriptor(int processId, int& error)
{
    // A process descriptor is close-on-exec by itself.
    const long descriptor = syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0u);
    if (descriptor < 0)
    {
        error = errno;
        return -1;
    }
    error = 0;
    return static_cast<int>(descriptor);
}

}  // namespace klplatform
