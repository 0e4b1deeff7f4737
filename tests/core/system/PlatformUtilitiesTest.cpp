#include "core/system/PlatformUtilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "core/io/ProcessBase.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"

namespace
{

using kltest::ReadText;

TEST(PlatformUtilitiesTest, UserQueries)
{
    EXPECT_EQ(static_cast<int>(getuid()), klhelper::GetUID());
    EXPECT_EQ(L"root", klhelper::GetUserName(0));
    EXPECT_EQ(L"unknown", klhelper::GetUserName(2147480000)) << "a uid without an account";
    EXPECT_EQ(L"unknown", klhelper::GetUserName(-1));
    const int console = klhelper::GetConsoleUserID();
    EXPECT_TRUE(klhelper::IsConsoleUser(console));
    EXPECT_FALSE(klhelper::IsConsoleUser(console + 1));
}

TEST(PlatformUtilitiesTest, HomeDirectoryEndsWithOneSlash)
{
    kltest::TempDir home;
    const kltest::ScopedEnvironment homeVariable("KL_HOME", home.Path() + "/");
    const std::wstring expected =
        getuid() == 0 ? L"/" : klhelper::Utf8ToWString(home.Path()) + L"/";
    EXPECT_EQ(expected, klhelper::GetHomeDirectory());
}

TEST(PlatformUtilitiesTest, BundlePathIsTheProgramFolder)
{
    const std::wstring bundle = klhelper::GetBundlePath();
    ASSERT_FALSE(bundle.empty());
    EXPECT_EQ(L'/', bundle.back());
    EXPECT_EQ(0, access((klhelper::WStringToUtf8(bundle) + "kl_core_tests").c_str(), X_OK));
}

TEST(PlatformUtilitiesTest, MoveFileExpandsTheTildeAndNeverReplaces)
{
    kltest::TempDir home;
    const kltest::ScopedEnvironment homeVariable("KL_HOME", home.Path());
    std::ofstream(home.File("a")) << "first";
    std::ofstream(home.File("b")) << "second";
    EXPECT_TRUE(klhelper::MoveFile(L"~/a", L"~/c"));
    EXPECT_EQ("first", ReadText(home.File("c")));
    EXPECT_FALSE(klhelper::MoveFile(L"~/b", L"~/c")) << "the target exists";
    EXPECT_EQ("first", ReadText(home.File("c")));
    EXPECT_EQ("second", ReadText(home.File("b")));
    EXPECT_FALSE(klhelper::MoveFile(L"~/missing", L"~/d"));
}

TEST(PlatformUtilitiesTest, ConstantsAndClock)
{
    EXPECT_EQ(L"Mozilla/4.0 (compatible; MSIE 6.0; Quorlix)", klhelper::GetUserAgentString());
    const std::uint64_t first = klhelper::GetTickCount();
    EXPECT_LE(first, klhelper::GetTickCount());
    EXPECT_FALSE(klhelper::GetCPUBrandString().empty());
}

class StartedProcess : public klhelper::ProcessBase
{
public:
    bool Start() override
    {
        SetProcessId(42);
        SetState(true);
        return true;
    }
};

TEST(PlatformUtilitiesTest, ProcessBaseStartsEmpty)
{
    StartedProcess process;
    EXPECT_EQ(0, process.GetProcessId());
    EXPECT_FALSE(process.GetState());
    process.Start();
    EXPECT_EQ(42, process.GetProcessId());
    EXPECT_TRUE(process.GetState());
}

}  // namespace
