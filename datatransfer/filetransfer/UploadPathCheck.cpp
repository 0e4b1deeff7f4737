#include "datatransfer/filetransfer/UploadPathCheck.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace kldatatransceiver
{

bool IsInsideUploadFolder(const std::string& target, const std::string& path, bool folderItself)
{
    namespace fs = std::filesystem;
    const fs::path normal = fs::path(path).lexically_normal();
    for (const auto& part : normal)
    {
        if (part == "..")
        {
            return false;
        }
    }
    if (target.empty() || !normal.is_absolute())
    {
        return false;
    }
    const fs::path relative = normal.lexically_relative(fs::path(target).lexically_normal());
    if (relative.empty() || *relative.begin() == "..")
    {
        return false;
    }
    return folderItself || relative != ".";
}

}  // namespace kldatatransceiver
