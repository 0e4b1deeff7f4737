#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process/ChildProcess.h"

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    if (errors == ChildErrorOutput::Capture)
    {
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    }
    else if (errors == ChildErrorOutput::Discard)
    {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (inputFromNull)
    {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    std::vector<char*> arguments = ArgumentPointers(argv);
    pid_t child = 0;
    error = posix_spawnp(&child, argv[0].c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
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
        execv(program.c_str(), arguments.data());
        const int failure = errno;
        (void)!write(report[1], &failure, sizeof(failure));
        _exit(127);
    }
    close(report[1]);
    close(identity[1]);
    int status = 0;
    WaitForChild(child, status);
    int started = 0;
    ssize_t identityCount = 0;
    do
    {
        identityCount = read(identity[0], &started, sizeof(started));
    } while (identityCount < 0 && errno == EINTR);
    close(identity[0]);
    int failure = 0;
    ssize_t count = 0;
    do
    {
        count = read(report[0], &failure, sizeof(failure));
    } while (count < 0 && errno == EINTR);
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

}  // namespace klplatform
