#include "tests/support/BackgroundProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace kltest
{

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv)
{
    if (argv.empty())
    {
        return;
    }
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words)
    {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
    {
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0)
    {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0)
    {
        close(toChild[1]);
        close(fromChild[0]);
        return;
    }
    m_pid = pid;
    m_input = toChild[1];
    m_output = fromChild[0];
}

BackgroundProcess::~BackgroundProcess()
{
    Finish();
    if (m_output >= 0)
    {
        close(m_output);
    }
}

std::optional<std::string> BackgroundProcess::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos)
        {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (m_output < 0 || left.count() <= 0)
        {
            return std::nullopt;
        }
        pollfd descriptor{m_output, POLLIN, 0};
        if (poll(&descriptor, 1, static_cast<int>(left.count())) <= 0)
        {
            continue;
        }
        char buffer[512];
        const ssize_t count = read(m_output, buffer, sizeof(buffer));
        if (count <= 0)
        {
            if (count < 0 && errno == EINTR)
            {
                continue;
            }
            return std::nullopt;
        }
        m_pending.append(buffer, static_cast<std::size_t>(count));
    }
}

bool BackgroundProcess::WriteLine(const std::string& line)
{
    const std::string text = line + "\n";
    return m_input >= 0 &&
           write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int BackgroundProcess::Finish()
{
    if (m_input >= 0)
    {
        close(m_input);
        m_input = -1;
    }
    if (m_pid <= 0)
    {
        return m_exitStatus;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    pid_t waited = 0;
    while ((waited = waitpid(m_pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (waited == 0)
    {
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        status = -1;
    }
    m_exitStatus = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
    return m_exitStatus;
}

}  // namespace kltest
