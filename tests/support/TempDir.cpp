#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <boost/filesystem.hpp>
#include <stdexcept>

namespace kltest
{

TempDir::TempDir()
{
    std::string pattern = (boost::filesystem::temp_directory_path() / "kltest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    boost::system::error_code ignored;
    boost::filesystem::remove_all(m_path, ignored);
}

}  // namespace kltest
