#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace kltest
{

// Every entry below `folder`, links not followed, one sorted line each:
// the relative path, then "/" for a folder, "@" for a link, " <size>" for a
// regular file. For checking that an operation left a folder as it was.
inline std::string ListTree(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::set<std::string> lines;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
    {
        const fs::file_status status = it->symlink_status(error);
        std::string line = fs::relative(it->path(), folder, error).string();
        if (fs::is_directory(status))
        {
            line += "/";
        }
        else if (fs::is_symlink(status))
        {
            line += "@";
        }
        else if (fs::is_regular_file(status))
        {
            line += " " + std::to_string(it->file_size(error));
        }
        lines.insert(line);
    }
    std::string listing;
    for (const std::string& line : lines)
    {
        listing += line + "\n";
    }
    return listing;
}

}  // namespace kltest
