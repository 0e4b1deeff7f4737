#include <unistd.h>

#include <cerrno>

#include "platform/files/ContainedReplacementFile.h"
#include "platform/files/FileAccess.h"
#include "platform/files/PathComponents.h"

namespace klplatform
{

bool HasReadWriteAccess(const std::string& path)
{
    return access(path.c_str(), R_OK | W_OK) == 0;
}

std::FILE* CreateReplacementFile(const std::string& target, std::string& temporaryPath, int& error)
{
    // One way to make a replacement: beside the target, never through a link.
    const std::string folder = ParentFolderOf(target);
    return CreateReplacementFileBelowFolder(folder.empty() ? "." : folder, LastComponentOf(target),
                                            temporaryPath, error);
}

int ReplaceFile(const std::string& source, const std::string& target)
{
    return rename(source.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace klplatform
