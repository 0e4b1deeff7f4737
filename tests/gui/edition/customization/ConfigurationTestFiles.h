#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kltest
{

// Whole-file writes (parent folders created) and reads of the configuration
// tests.
inline void WriteWholeFile(const std::string& path, const std::string& content)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace kltest
