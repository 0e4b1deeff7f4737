#include "platform/desktop/SharedDisplay.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

namespace klplatform
{
namespace
{

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// logind's state files: KEY=VALUE lines.
std::map<std::string, std::string> ReadKeyValues(const std::string& path)
{
    std::map<std::string, std::string> values;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
    {
        const auto equals = line.find('=');
        if (equals != std::string::npos && equals > 0)
        {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

std::string Value(const std::map<std::string, std::string>& values, const std::string& key)
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : found->second;
}

// ":0" or ":0.0" -> "0"; empty for a display on another host or none.
std::string LocalDisplayNumber(const std::string& display)
{
    if (display.size() < 2 || display[0] != ':')
    {
        return std::string();
    }
    const std::string number = display.substr(1, display.find('.') - 1);
    return number.find_first_not_of("0123456789") == std::string::npos ? number : std::string();
}

std::string AuthorityOfUser(const std::string& uid)
{
    if (uid.empty() || uid.find_first_not_of("0123456789") != std::string::npos)
    {
        return std::string();
    }
    const passwd* user = getpwuid(static_cast<uid_t>(std::strtoul(uid.c_str(), nullptr, 10)));
    if (user == nullptr || user->pw_dir == nullptr)
    {
        return std::string();
    }
    const std::string path = std::string(user->pw_dir) + "/.Xauthority";
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

}  // namespace

DisplayFindingInputs DisplayFindingInputs::OfThisProcess()
{
    DisplayFindingInputs inputs;
    inputs.display = Environment("DISPLAY");
    inputs.authority = Environment("XAUTHORITY");
    inputs.sessionType = Environment("XDG_SESSION_TYPE");
    inputs.waylandDisplay = Environment("WAYLAND_DISPLAY");
    return inputs;
}

SharedDisplay FindSharedDisplay(const DisplayFindingInputs& inputs)
{
    const auto seat = ReadKeyValues(inputs.logindFolder + "/seats/seat0");
    const std::string active = Value(seat, "ACTIVE");
    if (!active.empty() && active.find('/') == std::string::npos)
    {
        const auto session = ReadKeyValues(inputs.logindFolder + "/sessions/" + active);
        const std::string type = Value(session, "TYPE");
        if (type == "wayland")
        {
            return {SharedDisplay::Kind::Wayland, std::string(), std::string()};
        }
        const std::string display = Value(session, "DISPLAY");
        const std::string number = LocalDisplayNumber(display);
        if (type == "x11" && !number.empty() &&
            access((inputs.socketFolder + "/X" + number).c_str(), F_OK) == 0)
        {
            return {SharedDisplay::Kind::X11, display, AuthorityOfUser(Value(session, "UID"))};
        }
    }
    if (inputs.sessionType == "wayland" || !inputs.waylandDisplay.empty())
    {
        return {SharedDisplay::Kind::Wayland, std::string(), std::string()};
    }
    if (!inputs.display.empty())
    {
        return {SharedDisplay::Kind::X11, inputs.display, inputs.authority};
    }
    return {};
}

}  // namespace klplatform
