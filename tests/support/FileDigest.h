#pragma once

#include <cstdio>
#include <string>

namespace kltest
{

// The SHA-256 digest of a file as sha256sum prints it (64 hex digits), so
// that a copy is compared by a tool that none of this code wrote.
inline std::string Sha256OfFile(const std::string& path)
{
    const std::string command = "sha256sum '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return "popen failed";
    }
    char digest[65] = {};
    const std::size_t read = std::fread(digest, 1, 64, pipe);
    pclose(pipe);
    return std::string(digest, read);
}

}  // namespace kltest
