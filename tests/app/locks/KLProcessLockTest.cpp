#include "app/locks/KLProcessLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <fstream>

#include "platform/files/PrivateFolders.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/ProcessRunner.h"

namespace
{

using namespace std::chrono_literals;

// Another process holding a flock on the file until told to let go.
const char* const kHolderScript = R"(
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o600)
try:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    print("busy", flush=True)
    sys.exit(0)
print("locked", flush=True)
sys.stdin.readline()
fcntl.flock(fd, fcntl.LOCK_UN)
print("released", flush=True)
sys.stdin.readline()
)";

bool Exists(const std::string& path)
{
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0;
}

unsigned ModeOf(const std::string& path)
{
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

class KLProcessLockTest : public ::testing::Test
{
protected:
    kltest::PrivateTemporaryRoot m_root;
};

TEST_F(KLProcessLockTest, EachScopeLocksItsOwnFileInAPrivateFolder)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<KLProcessLock> (*make)();
        std::string expectedPath;
    };
    const Case cases[] = {
        {"global", &KLProcessLock::GlobalLock, m_root.UserFolder() + "/.Kolmarinth.lock"},
        {"user", &KLProcessLock::UserLock, m_root.RuntimeFolder() + "/.Kolmarinth.lock"},
    };
    std::vector<std::unique_ptr<KLProcessLock>> held;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        held.push_back(c.make());
        EXPECT_TRUE(held.back()->IsLocked());
        EXPECT_EQ(held.back()->LockName(), c.expectedPath);
        EXPECT_EQ(ModeOf(c.expectedPath), 0600u);
        EXPECT_EQ(ModeOf(c.expectedPath.substr(0, c.expectedPath.rfind('/'))), 0700u);
    }
    // Holding both at once works: they are different files.
    EXPECT_TRUE(held[0]->IsLocked() && held[1]->IsLocked());
}

// A folder of the lock's name that is not private to the user (another
// user's, open to others, a link) is never used, and with it no other
// instance: the lock is taken in a private folder of that name in the
// account's cache folder instead, the one place every process of the
// account takes, and the log says so once however often the folder is
// asked for.
TEST_F(KLProcessLockTest, AnUntrustedFolderIsReplacedByANewPrivateOneAndSaidOnce)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    const kltest::ScopedEnvironment home("KL_HOME", m_root.Path());
    klplatform::TakeUntrustedFolderNotices();  // what earlier cases left
    ASSERT_EQ(mkdir((m_root.Path() + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_root.UserFolder().c_str(), 0777), 0);
    ASSERT_EQ(chmod(m_root.UserFolder().c_str(), 0777), 0);

    const auto global = KLProcessLock::GlobalLock();
    const auto user = KLProcessLock::UserLock();
    EXPECT_TRUE(global->IsLocked());
    EXPECT_TRUE(user->IsLocked());
    const std::string replacement = global->LockName().substr(0, global->LockName().rfind('/'));
    EXPECT_EQ(replacement,
              m_root.Path() + "/.cache/kolmarinth/kolmarinth-" + std::to_string(geteuid()));
    EXPECT_EQ(ModeOf(replacement), 0700u);
    EXPECT_EQ(user->LockName(), replacement + "/runtime/.Kolmarinth.lock");
    EXPECT_FALSE(Exists(m_root.UserFolder() + "/.Kolmarinth.lock"));
    EXPECT_FALSE(Exists(m_root.UserFolder() + "/runtime"));
    EXPECT_EQ(log.CountContaining("is not trusted"), 1u) << log.Text();
    EXPECT_EQ(log.CountContaining("\"" + m_root.UserFolder() +
                                  "\" is not trusted (its mode is "
                                  "0777, not 0700); \"" +
                                  replacement + "\" is used instead"),
              1u)
        << log.Text();
}

TEST_F(KLProcessLockTest, ALinkInPlaceOfTheFileIsNotFollowed)
{
    KLProcessLock probe(KLProcessLock::ScopeGlobal, false);
    const std::string target = m_root.Path() + "/elsewhere";
    {
        std::ofstream(target) << "keep";
    }
    const unsigned targetMode = ModeOf(target);
    ASSERT_EQ(symlink(target.c_str(), probe.LockName().c_str()), 0);
    probe.Lock();
    EXPECT_FALSE(probe.IsLocked());
    std::string content;
    std::getline(std::ifstream(target), content);
    EXPECT_EQ(content, "keep");
    EXPECT_EQ(ModeOf(target), targetMode);
}

TEST_F(KLProcessLockTest, TwoObjectsInOneProcessCompeteAndReleaseRemovesTheFile)
{
    auto first = KLProcessLock::UserLock();
    ASSERT_TRUE(first->IsLocked());
    const std::string path = first->LockName();
    {
        std::ofstream(path) << "content";
    }

    KLProcessLock second(KLProcessLock::ScopeUser, true);
    EXPECT_FALSE(second.IsLocked());
    second.Unlock();  // a failed lock removes nothing
    EXPECT_TRUE(Exists(path));
    second.Lock();  // opened again, still held by the first
    EXPECT_FALSE(second.IsLocked());
    std::string content;
    std::getline(std::ifstream(path), content);
    EXPECT_EQ(content, "content") << "the lock file is never truncated";

    first.reset();
    EXPECT_FALSE(Exists(path));
    second.Lock();  // the stale descriptor of the removed file is not trusted
    EXPECT_TRUE(second.IsLocked());
    EXPECT_TRUE(Exists(path));
}

TEST_F(KLProcessLockTest, AnotherProcessHoldingTheFileIsAnotherInstance)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string path = KLProcessLock::LockPathForScope(KLProcessLock::ScopeUser);
    kltest::BackgroundProcess holder({kltest::PythonProgram(), "-c", kHolderScript, path});
    ASSERT_EQ(holder.ReadLine(10s), std::optional<std::string>("locked"));

    auto lock = KLProcessLock::UserLock();
    EXPECT_FALSE(lock->IsLocked());
    lock.reset();  // releasing the failed lock leaves the holder's file alone
    EXPECT_TRUE(Exists(path));

    ASSERT_TRUE(holder.WriteLine("release"));
    ASSERT_EQ(holder.ReadLine(10s), std::optional<std::string>("released"));
    lock = KLProcessLock::UserLock();
    EXPECT_TRUE(lock->IsLocked());
    EXPECT_EQ(holder.Finish(), 0);
}

TEST_F(KLProcessLockTest, AHeldLockIsSeenByAnotherProcess)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const auto lock = KLProcessLock::UserLock();
    ASSERT_TRUE(lock->IsLocked());
    kltest::BackgroundProcess prober(
        {kltest::PythonProgram(), "-c", kHolderScript, lock->LockName()});
    EXPECT_EQ(prober.ReadLine(10s), std::optional<std::string>("busy"));
    EXPECT_EQ(prober.Finish(), 0);
}

}  // namespace
