#include "tests/support/ProcessRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>

extern char** environ;

namespace kltest
{

ProcessResult RunProcess(const std::vector<std::string>& argv, ErrorOutput errors)
{
    ProcessResult result;
    if (argv.empty())
    {
        return result;
    }
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words)
    {
        args.push_back(word.data());
    }
    args.push_back(nullptr);

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (errors == ErrorOutput::Capture)
    {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    }
    else
    {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return result;
    }
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))
    {
        if (count > 0)
        {
            result.output.append(buffer, static_cast<std::size_t>(count));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (WIFEXITED(status))
    {
        result.exitStatus = WEXITSTATUS(status);
    }
    return result;
}

ProcessResult RunOpenSsl(const std::vector<std::string>& args, ErrorOutput errors)
{
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, errors);
}

bool ToolAvailable(const std::string& program)
{
    static std::mutex mutex;
    static std::map<std::string, bool> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(program);
    if (it == known.end())
    {
        // `command -v` is a shell builtin; ask the program itself instead.
        const bool python = program.find("python3") != std::string::npos;
        std::vector<std::string> argv = {program, python ? "-c" : "version"};
        if (python)
        {
            argv.push_back("pass");
        }
        it = known.emplace(program, RunProcess(argv).exitStatus == 0).first;
    }
    return it->second;
}

namespace
{
// The distribution's interpreter starts in a few milliseconds; a version
// manager's shim on PATH can take seconds per start.
std::string PythonProgram()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}
}  // namespace

bool PythonAvailable()
{
    return ToolAvailable(PythonProgram());
}

std::optional<std::string> RunPython(const std::string& script,
                                     const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {PythonProgram(), "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessResult result = RunProcess(argv);
    if (result.exitStatus != 0)
    {
        return std::nullopt;
    }
    return std::move(result.output);
}

}  // namespace kltest
