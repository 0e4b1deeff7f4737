#include "platform/files/PrivateFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace
{

unsigned ModeOf(const std::string& path)
{
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

std::string UserFolderName()
{
    return "kolmarinth-" + std::to_string(geteuid());
}

// A private folder made for the test (TempDir's mode depends on the umask).
std::string MakePrivate(const std::string& path)
{
    mkdir(path.c_str(), 0700);
    chmod(path.c_str(), 0700);
    return path;
}

// Each case starts with KL_HOME, XDG_RUNTIME_DIR and TMPDIR as it says and
// no notice left over from an earlier case.
class PrivateFoldersTest : public ::testing::Test
{
protected:
    PrivateFoldersTest() { klplatform::TakeUntrustedFolderNotices(); }

    kltest::TempDir m_root;
    kltest::ScopedEnvironment m_home{"KL_HOME", std::nullopt};
    kltest::ScopedEnvironment m_runtime{"XDG_RUNTIME_DIR", std::nullopt};
    kltest::ScopedEnvironment m_tmpdir{"TMPDIR", std::nullopt};
};

// With a home, both folders lie in it, whatever the runtime and temporary
// folders are, so that two instances with two homes never meet; the home
// and its "tmp" are made when missing.
TEST_F(PrivateFoldersTest, WithAHomeBothFoldersLieInIt)
{
    const std::string home = m_root.Path() + "/not/yet/there";
    m_home.Set(home);
    m_runtime.Set(MakePrivate(m_root.File("runtime")));
    m_tmpdir.Set(MakePrivate(m_root.File("tmp")));
    int error = -1;
    const std::string user = klplatform::PerUserTemporaryFolder(error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(user, home + "/tmp/" + UserFolderName());
    EXPECT_EQ(klplatform::PrivateRuntimeFolder(error), user + "/runtime");
    EXPECT_EQ(ModeOf(user), 0700u);
    EXPECT_EQ(ModeOf(user + "/runtime"), 0700u);
    EXPECT_TRUE(klplatform::TakeUntrustedFolderNotices().empty());
}

TEST_F(PrivateFoldersTest, WithoutAHomeTheRuntimeFolderComesFirstThenTheTemporaryFolder)
{
    const std::string runtime = MakePrivate(m_root.File("runtime"));
    const std::string tmpdir = MakePrivate(m_root.File("tmp"));
    const std::string open = m_root.File("open");
    mkdir(open.c_str(), 0755);
    chmod(open.c_str(), 0755);
    struct Case
    {
        const char* name;
        std::optional<std::string> runtime;
        std::string user;
        std::string runtimeFolder;
        std::size_t notices;
    };
    const Case cases[] = {
        {"a private runtime folder", runtime, runtime + "/" + UserFolderName(), runtime, 0},
        {"no runtime folder", std::nullopt, tmpdir + "/" + UserFolderName(),
         tmpdir + "/" + UserFolderName() + "/runtime", 0},
        {"a relative runtime folder counts as none", std::string("run"),
         tmpdir + "/" + UserFolderName(), tmpdir + "/" + UserFolderName() + "/runtime", 0},
        {"a runtime folder that others may enter is passed over", open,
         tmpdir + "/" + UserFolderName(), tmpdir + "/" + UserFolderName() + "/runtime", 1},
    };
    m_tmpdir.Set(tmpdir);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_runtime.Set(c.runtime);
        int error = -1;
        EXPECT_EQ(klplatform::PerUserTemporaryFolder(error), c.user);
        EXPECT_EQ(klplatform::PrivateRuntimeFolder(error), c.runtimeFolder);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(klplatform::TakeUntrustedFolderNotices().size(), c.notices);
    }
}

// A folder of the expected name that another account made, that others may
// enter or that is not a folder of ours at all is never used: a private
// folder of that name in the account's cache folder takes its place, the
// same for every process of the account (so that its locks still keep one
// instance), and that is said once. What lies in or behind the untrusted folder stays as it was.
TEST_F(PrivateFoldersTest, AnUntrustedFolderIsReplacedByANewPrivateOneAndSaidOnce)
{
    const passwd* nobody = getpwnam("nobody");
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path, const std::string& elsewhere)> make;
        const char* why;
        bool needsRoot;
    };
    const Case cases[] = {
        {"open to group and others",
         [](const std::string& path, const std::string&)
         {
             mkdir(path.c_str(), 0755);
             chmod(path.c_str(), 0755);
         },
         "its mode is 0755, not 0700", false},
        {"writable by others",
         [](const std::string& path, const std::string&)
         { mkdir(path.c_str(), 01777), chmod(path.c_str(), 01777); },
         "its mode is 1777, not 0700", false},
        {"a link to a private folder",
         [](const std::string& path, const std::string& elsewhere)
         { symlink(MakePrivate(elsewhere).c_str(), path.c_str()); },
         "it is a symbolic link", false},
        {"a file", [](const std::string& path, const std::string&) { std::ofstream(path) << "x"; },
         "it is not a folder", false},
        {"made by another account",
         [nobody](const std::string& path, const std::string&)
         {
             MakePrivate(path);
             chown(path.c_str(), nobody->pw_uid, nobody->pw_gid);
         },
         nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && (geteuid() != 0 || nobody == nullptr))
        {
            continue;  // only root can give a folder away to "nobody"
        }
        kltest::TempDir home;
        m_home.Set(home.Path());
        ASSERT_EQ(mkdir(home.File("tmp").c_str(), 0700), 0);
        const std::string path = home.File("tmp/" + UserFolderName());
        c.make(path, home.File("elsewhere"));
        const unsigned modeBefore = ModeOf(path);

        int error = -1;
        const std::string replacement = klplatform::PerUserTemporaryFolder(error);
        EXPECT_EQ(error, 0);
        // One place for every process of the account: below its home.
        EXPECT_EQ(replacement, home.Path() + "/.cache/kolmarinth/" + UserFolderName());
        EXPECT_TRUE(klplatform::IsPrivateFolder(replacement));
        EXPECT_EQ(klplatform::PrivateRuntimeFolder(error), replacement + "/runtime");
        EXPECT_EQ(klplatform::PerUserTemporaryFolder(error), replacement) << "for the process";

        const auto notices = klplatform::TakeUntrustedFolderNotices();
        ASSERT_EQ(notices.size(), 1u);
        const std::string why = c.why != nullptr
                                    ? std::string(c.why)
                                    : "it belongs to user id " + std::to_string(nobody->pw_uid);
        EXPECT_EQ(notices[0], "the folder \"" + path + "\" is not trusted (" + why + "); \"" +
                                  replacement + "\" is used instead");
        klplatform::PerUserTemporaryFolder(error);
        EXPECT_TRUE(klplatform::TakeUntrustedFolderNotices().empty()) << "said once";

        EXPECT_EQ(ModeOf(path), modeBefore);
        EXPECT_EQ(ModeOf(home.File("elsewhere/runtime")), 0u) << "nothing made behind a link";
    }
}

// Where the replacement is no private folder either, there is none: the
// caller learns it (and refuses to run without its lock).
TEST_F(PrivateFoldersTest, AnUntrustedReplacementLeavesNoFolder)
{
    kltest::TempDir home;
    m_home.Set(home.Path());
    ASSERT_EQ(mkdir(home.File("tmp").c_str(), 0700), 0);
    const std::string path = home.File("tmp/" + UserFolderName());
    mkdir(path.c_str(), 0755);
    chmod(path.c_str(), 0755);
    int error = 0;
    ASSERT_TRUE(klplatform::MakeUserOnlyFolder(home.File(".cache/kolmarinth"), error));
    const std::string replacement = home.File(".cache/kolmarinth/" + UserFolderName());
    mkdir(replacement.c_str(), 0777);
    chmod(replacement.c_str(), 0777);

    EXPECT_EQ(klplatform::PerUserTemporaryFolder(error), "");
    EXPECT_EQ(error, EACCES);
    EXPECT_EQ(klplatform::PrivateRuntimeFolder(error), "");
    const auto notices = klplatform::TakeUntrustedFolderNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "the folder \"" + path +
                              "\" is not trusted (its mode is 0755, not 0700) and neither is its "
                              "replacement \"" +
                              replacement + "\" (its mode is 0777, not 0700)");
    EXPECT_EQ(ModeOf(replacement), 0777u);
}

TEST_F(PrivateFoldersTest, ASubfolderNameIsOneComponent)
{
    const std::string parent = MakePrivate(m_root.File("parent"));
    int error = 0;
    for (const char* name : {"", ".", "..", "a/b"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(klplatform::PrivateSubfolder(parent, name, error), "");
        EXPECT_EQ(error, EINVAL);
    }
    EXPECT_EQ(klplatform::PrivateSubfolder(parent, "a", error), parent + "/a");
    EXPECT_EQ(ModeOf(parent + "/a"), 0700u);
}

// The user's own folders of the product (logs, data): made with mode 0700,
// missing parents included, and an existing one of the user loses the rights
// of others; another account's folder is left as it is.
TEST_F(PrivateFoldersTest, AUserOnlyFolderIsMadeOrTightenedTo0700)
{
    int error = -1;
    const std::string made = m_root.Path() + "/a/b/kolmarinth";
    ASSERT_TRUE(klplatform::MakeUserOnlyFolder(made + "/", error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_EQ(ModeOf(m_root.Path() + "/a/b"), 0700u);

    const std::string existing = m_root.File("existing");
    mkdir(existing.c_str(), 0755);
    chmod(existing.c_str(), 0755);
    ASSERT_TRUE(klplatform::MakeUserOnlyFolder(existing, error));
    EXPECT_EQ(ModeOf(existing), 0700u);

    std::ofstream(m_root.File("file")) << "x";
    EXPECT_FALSE(klplatform::MakeUserOnlyFolder(m_root.File("file") + "/below", error));
    EXPECT_EQ(error, ENOTDIR);

    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && nobody != nullptr)
    {
        const std::string others = m_root.File("others");
        mkdir(others.c_str(), 0755);
        chmod(others.c_str(), 0755);
        ASSERT_EQ(chown(others.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_TRUE(klplatform::MakeUserOnlyFolder(others, error));
        EXPECT_EQ(ModeOf(others), 0755u) << "not the user's to change";
    }
}

}  // namespace
