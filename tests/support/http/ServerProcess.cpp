#include "tests/support/http/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace kltest
{
namespace
{

// A descriptor closed when the scope ends.
struct Descriptor
{
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor()
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

sockaddr_in LoopbackAddress(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool WaitForExit(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        int status = 0;
        const pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid || (waited < 0 && errno != EINTR))
        {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

ServerProcess::~ServerProcess()
{
    Stop();
}

bool ServerProcess::Start(const std::vector<std::string>& argv, const std::string& logPath)
{
    if (argv.empty() || m_pid > 0)
    {
        return false;
    }
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& word : words)
    {
        args.push_back(word.data());
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        return false;
    }
    m_pid = pid;
    return true;
}

void ServerProcess::Stop(std::chrono::milliseconds grace)
{
    if (m_pid <= 0)
    {
        return;
    }
    kill(m_pid, SIGTERM);
    if (!WaitForExit(m_pid, grace))
    {
        kill(-m_pid, SIGKILL);
        WaitForExit(m_pid, std::chrono::seconds(5));
    }
    // Helpers the server started (squid's authenticator) go with it.
    kill(-m_pid, SIGKILL);
    m_pid = -1;
}

std::string FindProgram(const std::string& name)
{
    std::string folders = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin";
    std::stringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':'))
    {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
    }
    return std::string();
}

std::uint16_t FindFreeLoopbackPort()
{
    Descriptor socketFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socketFd.fd < 0)
    {
        return 0;
    }
    sockaddr_in address = LoopbackAddress(0);
    if (bind(socketFd.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        return 0;
    }
    socklen_t length = sizeof(address);
    if (getsockname(socketFd.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        return 0;
    }
    return ntohs(address.sin_port);
}

bool WaitForLoopbackPort(std::uint16_t port, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        Descriptor socketFd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address = LoopbackAddress(port);
        if (socketFd.fd >= 0 &&
            connect(socketFd.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
        {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string ReadTextFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file.flush());
}

std::string HttpSupportFolder()
{
    if (const char* source = std::getenv("KL_TEST_SOURCE_DIR"))
    {
        return std::string(source) + "/tests/support/http";
    }
    return std::filesystem::path(__FILE__).parent_path().string();
}

bool RunningAsRoot()
{
    return geteuid() == 0;
}

void OpenFolderToServers(const std::string& folder)
{
    if (!RunningAsRoot())
    {
        return;
    }
    std::error_code error;
    std::filesystem::permissions(folder, std::filesystem::perms::all, error);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    {
        const auto permissions = entry.is_directory() ? std::filesystem::perms::all
                                                      : std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write |
                                                            std::filesystem::perms::group_read |
                                                            std::filesystem::perms::others_read;
        std::filesystem::permissions(entry.path(), permissions, error);
    }
}

}  // namespace kltest
