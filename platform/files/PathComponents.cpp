#include "platform/files/PathComponents.h"

namespace klplatform
{

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    return path;
}

std::string ParentFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return std::string();
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string LastComponentOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string AppendPathComponent(const std::string& folder, const std::string& name)
{
    if (folder.empty() || name.empty() || folder.back() == '/' || name.front() == '/')
    {
        return folder + name;
    }
    return folder + "/" + name;
}

}  // namespace klplatform
