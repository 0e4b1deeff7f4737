#include <fstream>

#include "platform/files/DownloadFolder.h"
#include "platform/files/Paths.h"

namespace klplatform
{
namespace
{

// The folder of one `XDG_DOWNLOAD_DIR="..."` line, with "$HOME" expanded;
// empty when the line is not such an entry or names a relative folder.
std::string DownloadEntryOf(const std::string& line, const std::string& home)
{
    static const std::string key = "XDG_DOWNLOAD_DIR=\"";
    if (line.compare(0, key.size(), key) != 0 || line.size() < key.size() + 1 || line.back() != '"')
    {
        return std::string();
    }
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    static const std::string homeVariable = "$HOME";
    if (value.compare(0, homeVariable.size(), homeVariable) == 0 &&
        (value.size() == homeVariable.size() || value[homeVariable.size()] == '/'))
    {
        value = home + value.substr(homeVariable.size());
    }
    if (value.empty() || value.front() != '/' || value.find('"') != std::string::npos)
    {
        return std::string();
    }
    while (value.size() > 1 && value.back() == '/')
    {
        value.pop_back();
    }
    return value;
}

std::string XdgDownloadFolder(const std::string& home)
{
    const std::string configHome = XdgBaseFolder("XDG_CONFIG_HOME", home + "/.config");
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::string line;
    std::string folder;
    while (std::getline(file, line))
    {
        const std::string entry = DownloadEntryOf(line, home);
        if (!entry.empty())
        {
            folder = entry;  // the last entry wins, as for the shell that reads the file
        }
    }
    return folder;
}

}  // namespace

std::string DownloadFolder()
{
    std::string home = HomeRoot();
    if (home == "/")
    {
        home.clear();  // so that the folders below read "/Downloads", not "//Downloads"
    }
    if (!KlHome().empty())
    {
        return home + "/Downloads";
    }
    const std::string xdgFolder = XdgDownloadFolder(home);
    return xdgFolder.empty() ? home + "/Downloads" : xdgFolder;
}

}  // namespace klplatform
