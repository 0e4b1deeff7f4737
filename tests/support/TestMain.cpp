// The entry point of every test binary.
//
// Every test process runs under a home of its own (KL_HOME): CTest gives each
// entry one, and a binary started by hand gets a fresh temporary folder here,
// removed again at the end, so that no test reads or writes the machine's or
// the user's real folders (as root, those are /etc/kolmarinth and
// /var/log/kolmarinth).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    std::string ownHome;
    const char* given = std::getenv("KL_HOME");
    if (given == nullptr || *given == '\0')
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kl-test-home-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr || setenv("KL_HOME", pattern.c_str(), 1) != 0)
        {
            return 1;
        }
        ownHome = pattern;
    }
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!ownHome.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(ownHome, ignored);
    }
    return result;
}
