#include "app/ui/SystemChecks.h"

#include <set>
#include <sstream>

#include "app/utilities/system/ShellTask.h"

namespace klui
{

bool CanLayer()
{
    return true;
}

int CountLoggedInUsers(const std::string& whoOutput)
{
    std::set<std::string> users;
    std::istringstream lines(whoOutput);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string user;
        if (words >> user)
        {
            users.insert(user);
        }
    }
    return static_cast<int>(users.size());
}

std::optional<int> LoggedInUserCount()
{
    const std::optional<std::string> output = ShellTask::RunCommand({"who", "-s"});
    if (!output)
    {
        return std::nullopt;
    }
    return CountLoggedInUsers(*output);
}

}  // namespace klui
