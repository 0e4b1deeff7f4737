#include "tests/support/Python3Script.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace kltest
{

int RunPython3Script(const std::string& script, const std::vector<std::string>& args)
{
    std::vector<std::string> words = {"python3", "-c", script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
    {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, "python3", nullptr, nullptr, argv.data(), environ) != 0)
    {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool HavePython3()
{
    static const bool available = RunPython3Script("import zlib", {}) == 0;
    return available;
}

}  // namespace kltest
