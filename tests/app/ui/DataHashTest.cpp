#include "app/ui/DataHash.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace klui
{
namespace
{

TEST(DataHashTest, Sha1EqualsPythonsHashlibAlsoForEmptyData)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "no python3";
    }
    std::string large;
    for (int index = 0; index < 100000; ++index)
    {
        large.push_back(static_cast<char>(index * 7 + index / 256));
    }
    const std::vector<std::string> inputs = {
        "", "abc", std::string("\0\xff\x80", 3), std::string(55, 'a'), std::string(64, 'b'), large,
    };
    kltest::TempDir dir;
    std::vector<std::string> files;
    for (std::size_t index = 0; index < inputs.size(); ++index)
    {
        files.push_back(dir.File("data" + std::to_string(index)));
        kltest::WriteFile(files.back(), inputs[index]);
    }
    const auto theirs = kltest::RunPython(
        "import hashlib, sys\n"
        "for path in sys.argv[1:]: print(hashlib.sha1(open(path, 'rb').read()).hexdigest())",
        files);
    ASSERT_TRUE(theirs.has_value());
    std::istringstream lines(*theirs);
    for (const std::string& input : inputs)
    {
        std::string expected;
        ASSERT_TRUE(std::getline(lines, expected));
        const std::wstring ours = Sha1(input);
        EXPECT_EQ(ours.size(), 40u);
        EXPECT_EQ(std::string(ours.begin(), ours.end()), expected) << input.size();
    }
    EXPECT_EQ(Sha1(nullptr, 0), Sha1(std::string()));
    EXPECT_EQ(Sha1(std::string()), L"da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

}  // namespace
}  // namespace klui
