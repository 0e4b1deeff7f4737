#pragma once

#include <optional>
#include <string>
#include <vector>

// Unpacking a zip archive with the system's unzip tool. The calling thread
// waits for the tool.
class ZipTask
{
public:
    // Unpacks the archive into the folder (made with its parents when
    // missing) and answers the names of the folder's entries afterwards,
    // those that were there before included, sorted. Nothing when either
    // path is empty, when the folder cannot be listed, when unzip failed
    // (exit status 2 or more) or when the archive was refused: it is listed
    // first, and an archive that cannot be listed or holds a name that is
    // absolute, has a ".." component or is a symbolic link is not unpacked
    // at all (logged).
    static std::optional<std::vector<std::string>> UnzipFileAtPath(const std::string& archivePath,
                                                                   const std::string& folderPath);

    static constexpr const char* kUnzipProgram = "/usr/bin/unzip";
    static constexpr const char* kZipInfoProgram = "/usr/bin/zipinfo";
};
