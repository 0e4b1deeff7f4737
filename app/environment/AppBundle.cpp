#include "app/environment/AppBundle.h"

#include <filesystem>

#include "platform/files/FileSystem.h"

std::string AppBundle::AppBundlePathFrom(const std::string& path)
{
    std::filesystem::path current = std::filesystem::path(path).lexically_normal();
    if (current.has_filename() == false && current.has_parent_path() &&
        current != current.root_path())
    {
        current = current.parent_path();  // a trailing "/"
    }
    while (!current.empty() && current != current.root_path() && current.extension() != ".app")
    {
        current = current.parent_path();
    }
    return current.string();
}

std::string AppBundle::AppBundlePath()
{
    const std::string folder = klplatform::ExecutableDirectory();
    return AppBundlePathFrom(folder.empty() ? "/" : folder);
}
