/*
 * Picks the process's home once and removes it only if it was created here.
 */
#include "tests/support/TestHome.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kltest
{

TestHome::TestHome()
{
    const char* given = std::getenv("KL_HOME");
    if (given != nullptr && *given != '\0')
    {
        // m_own stays empty here, which keeps the destructor from deleting a folder the caller
        // supplied.
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "kl-test-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || setenv("KL_HOME", pattern.c_str(), 1) != 0)
    {
        m_ready = false;
        return;
    }
    m_own = pattern;
}

TestHome::~TestHome()
{
    if (!m_own.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_own, ignored);
    }
}

}  // namespace kltest
