/*
 * Creates a uniquely named directory and deletes it with the object.
 */
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>

namespace kltest
{

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kltest-XXXXXX").string();
    // Replaces the X characters in place, so the buffer must be writable.
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

}  // namespace kltest
