/*
 * Checks notifications that travel between centers through a shared private folder and local
 * sockets, within one process and from Python processes. Center::Post needs only the folder: it
 * delivers to the centers with an entry there and reports how many it reached. A center that
 * receives a packet queues a unit on the executor it was given, and observers are called only when
 * the test runs that unit. The tests therefore wait with RunNext or Pending before they look at
 * results. Centers are created inside the test bodies, so they go before the fixture's executor
 * and folder.
 */
#include "platform/application/notifications/DistributedNotificationCenter.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/files/PrivateFolders.h"
#include "tests/support/BackgroundProcess.h"
#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/QueueExecutor.h"
#include "tests/support/ScopedEnvironment.h"

namespace klplatform
{
namespace
{

using namespace std::chrono_literals;
using Center = DistributedNotificationCenter;
using Received = std::vector<std::pair<std::string, std::string>>;

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a dangling link counts as existing. Any failure, not just a
    // missing file, gives false.
    struct stat status
    {
    };
    return lstat(path.c_str(), &status) == 0;
}

class DistributedNotificationCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int error = 0;
        // The folder is asked for after m_root has been built, which places it in the temporary
        // runtime folder instead of the user's real one.
        m_folder = Center::DefaultFolder(error);
        ASSERT_FALSE(m_folder.empty()) << error;
    }

    std::unique_ptr<Center> MakeCenter()
    {
        int error = 0;
        auto center = Center::Create(m_folder, m_loop.Executor(), error);
        EXPECT_NE(center, nullptr) << error;
        return center;
    }

    bool Post(const std::string& name, const std::string& payload, std::size_t* delivered)
    {
        int error = 0;
        const bool posted = Center::Post(m_folder, name, payload, error, delivered);
        // Success must leave the error at 0. On failure the comparison holds by itself, and the
        // caller judges the returned false.
        EXPECT_EQ(error, posted ? 0 : error);
        return posted;
    }

    kltest::PrivateTemporaryRoot m_root;
    kltest::QueueExecutor m_loop;
    std::string m_folder;
};

TEST_F(DistributedNotificationCenterTest, FolderIsPrivateInTheRuntimeFolder)
{
    EXPECT_EQ(m_folder, m_root.RuntimeFolder() + "/KolmarinthNotifications");
    EXPECT_TRUE(IsPrivateFolder(m_folder));
}

TEST_F(DistributedNotificationCenterTest, PostReachesTheObserversOfTheNameInEveryCenter)
{
    auto first = MakeCenter();
    auto second = MakeCenter();
    Received atFirst;
    Received atSecond;
    first->AddObserver("greeting", [&](const std::string& n, const std::string& p)
                       { atFirst.emplace_back(n, p); });
    second->AddObserver("greeting", [&](const std::string& n, const std::string& p)
                        { atSecond.emplace_back(n, p); });
    // This observer sits in the same center under a different name, so a post of "greeting" that
    // ignored names would show up as a second entry in atSecond.
    second->AddObserver(
        "other", [&](const std::string& n, const std::string& p) { atSecond.emplace_back(n, p); });

    std::size_t delivered = 0;
    const std::string payload = "kl://join?name=J\xC3\xBCrgen&x=\xF0\x9F\x98\x80";
    ASSERT_TRUE(Post("greeting", payload, &delivered));
    // The count is of centers, not observers: two centers share the folder, and three observers
    // are registered in all.
    EXPECT_EQ(delivered, 2u);
    ASSERT_TRUE(m_loop.RunNext(5s));
    ASSERT_TRUE(m_loop.RunNext(5s));
    EXPECT_EQ(atFirst, (Received{{"greeting", payload}}));
    EXPECT_EQ(atSecond, (Received{{"greeting", payload}}));

    // An empty payload and the largest one travel too.
    const std::string largest(Center::kMaxPayloadLength, 'x');
    ASSERT_TRUE(Post("other", "", &delivered));
    ASSERT_TRUE(Post("other", largest, &delivered));
    // Two posts to two centers make four units. The first center queues its two as well, although
    // it has no observer of "other".
    ASSERT_TRUE(m_loop.RunNext(5s) && m_loop.RunNext(5s) && m_loop.RunNext(5s) &&
                m_loop.RunNext(5s));
    // One "greeting" and the two "other" posts, in posting order.
    ASSERT_EQ(atSecond.size(), 3u);
    EXPECT_EQ(atSecond[1], (std::pair<std::string, std::string>("other", "")));
    EXPECT_EQ(atSecond[2].second, largest);
}

TEST_F(DistributedNotificationCenterTest, NothingIsCalledAfterRemovalOrDestruction)
{
    auto center = MakeCenter();
    int calls = 0;
    const auto id =
        center->AddObserver("n", [&](const std::string&, const std::string&) { ++calls; });
    ASSERT_TRUE(Post("n", "1", nullptr));
    ASSERT_TRUE(Post("n", "2", nullptr));
    // Both deliveries are queued on the loop before the observer goes.
    for (int i = 0; i < 500 && m_loop.Pending() < 2; ++i)
    {
        // Deliveries arrive asynchronously, so the test polls for up to 500 * 2 ms = 1 s. It only
        // counts the units and does not run them, because the observer must be removed while both
        // are still queued.
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(m_loop.Pending(), 2u);
    center->RemoveObserver(id);
    // The queued units still run here; they have to find out at that moment that their observer is
    // gone.
    m_loop.RunAll();
    EXPECT_EQ(calls, 0);

    center->AddObserver("n", [&](const std::string&, const std::string&) { ++calls; });
    ASSERT_TRUE(Post("n", "3", nullptr));
    for (int i = 0; i < 500 && m_loop.Pending() < 1; ++i)
    {
        std::this_thread::sleep_for(2ms);
    }
    // The path is copied first because the center is destroyed before the entry is looked for
    // again.
    const std::string entry = center->EntryPath();
    ASSERT_TRUE(Exists(entry));
    center.reset();
    EXPECT_FALSE(Exists(entry));
    // The queued unit outlives its center and must neither touch it nor call the observer.
    m_loop.RunAll();
    EXPECT_EQ(calls, 0);
}

TEST_F(DistributedNotificationCenterTest, OutOfBoundsOrMalformedTextIsNotPosted)
{
    auto center = MakeCenter();
    struct Case
    {
        const char* label;
        std::string name;
        std::string payload;
        int error;
    };
    // Lengths are tried one byte over the limit and give EMSGSIZE, as does an empty name; bad
    // content gives EINVAL. The last name is built with an explicit length, since a plain literal
    // would end at its zero byte and become the valid name "a".
    const Case cases[] = {
        {"empty name", "", "x", EMSGSIZE},
        {"long name", std::string(Center::kMaxNameLength + 1, 'n'), "x", EMSGSIZE},
        {"long payload", "n", std::string(Center::kMaxPayloadLength + 1, 'p'), EMSGSIZE},
        {"name not UTF-8", "n\xFF", "x", EINVAL},
        {"payload not UTF-8", "n", "\xC3", EINVAL},
        {"overlong encoding", "n", "\xC0\xAF", EINVAL},
        {"surrogate", "n", "\xED\xA0\x80", EINVAL},
        {"zero in name", std::string("a\0b", 3), "x", EINVAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        int error = 0;
        // A start value other than 0 shows that Post resets the count even when it refuses.
        std::size_t delivered = 7;
        EXPECT_FALSE(Center::Post(m_folder, c.name, c.payload, error, &delivered));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(delivered, 0u);
    }
    EXPECT_EQ(m_loop.RunAll(), 0);
}

TEST_F(DistributedNotificationCenterTest, AFolderOthersMayEnterIsRefused)
{
    kltest::TempDir open;
    // chmod sets the mode exactly, whereas a mode given to mkdir would be reduced by the umask.
    ASSERT_EQ(chmod(open.Path().c_str(), 0777), 0);
    int error = 0;
    EXPECT_EQ(Center::Create(open.Path(), m_loop.Executor(), error), nullptr);
    EXPECT_EQ(error, EPERM);
    EXPECT_FALSE(Center::Post(open.Path(), "n", "p", error));
    EXPECT_EQ(error, EPERM);
    // The folder is the good one this time, so only the missing executor can be the cause of
    // EINVAL.
    EXPECT_EQ(Center::Create(m_folder, nullptr, error), nullptr);
    EXPECT_EQ(error, EINVAL);
}

// Local socket paths hold at most 107 bytes; the notification folder lies
// deep inside the home.
TEST_F(DistributedNotificationCenterTest, ALongHomeStillCarriesNotifications)
{
    // The slash and the filler bring the path to 120 characters: a root of 20 gets 1 + 99 more.
    // The root must be shorter than 119, since the unsigned subtraction would wrap around
    // otherwise.
    const std::string longFolder =
        m_root.Path() + "/" + std::string(119 - m_root.Path().size(), 't');
    ASSERT_EQ(longFolder.size(), 120u);
    ASSERT_EQ(mkdir(longFolder.c_str(), 0700), 0);
    kltest::ScopedEnvironment home("KL_HOME", longFolder);
    int error = 0;
    const std::string folder = Center::DefaultFolder(error);
    ASSERT_EQ(folder.compare(0, longFolder.size(), longFolder), 0) << folder;

    std::vector<std::unique_ptr<Center>> centers;
    Received received;
    for (int i = 0; i < 2; ++i)
    {
        centers.push_back(Center::Create(folder, m_loop.Executor(), error));
        ASSERT_NE(centers.back(), nullptr) << error;
        centers.back()->AddObserver(
            "n", [&](const std::string& n, const std::string& p) { received.emplace_back(n, p); });
    }
    std::size_t delivered = 0;
    ASSERT_TRUE(Center::Post(folder, "n", "to the front", error, &delivered)) << error;
    // Both centers must be reached, so their socket names have to differ even when the folder path
    // alone exceeds the limit.
    EXPECT_EQ(delivered, 2u);
    ASSERT_TRUE(m_loop.RunNext(5s) && m_loop.RunNext(5s));
    EXPECT_EQ(received, (Received{{"n", "to the front"}, {"n", "to the front"}}));
}

// Another process of the user: the entry of a center that ended without
// removing it, things in the folder that are no entries, and packets it
// sends itself, of which only the well-formed one may arrive.
TEST_F(DistributedNotificationCenterTest, AnotherProcessIsHeardAndItsLeftoversAreCleanedUp)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    std::string stale;
    {
        auto ended = MakeCenter();
        stale = ended->EntryPath();
    }
    std::ofstream(stale).close();  // as if its process had been killed
    // One name looks like an entry but belongs to a directory, the other belongs to a plain file
    // but has a different form. Cleaning up must leave both alone.
    const std::string folderLookalike = m_folder + "/dn-2-0000000000000002";
    const std::string oddName = m_folder + "/dn-3-3.sock";
    ASSERT_EQ(mkdir(folderLookalike.c_str(), 0700), 0);
    std::ofstream(oddName).close();

    auto center = MakeCenter();
    Received received;
    center->AddObserver(
        "n", [&](const std::string& n, const std::string& p) { received.emplace_back(n, p); });
    std::size_t delivered = 0;
    ASSERT_TRUE(Post("n", "own", &delivered));
    // Only the living center counts; the stale entry is not a delivery, and it is gone afterwards.
    EXPECT_EQ(delivered, 1u);
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(folderLookalike));
    EXPECT_TRUE(Exists(oddName));
    ASSERT_TRUE(m_loop.RunNext(5s));

    // One connection per packet; one that closes without a packet too.
    ASSERT_TRUE(kltest::RunPython(R"(
import socket, struct, sys
def packet(name, payload, magic=b"KLDN", version=1, extra=b""):
    return magic + bytes([version]) + struct.pack("<HI", len(name), len(payload)) + name + payload + extra
for p in [packet(b"n", b"x", magic=b"KLDX"), packet(b"n", b"x", version=2),
          packet(b"n", b"x", extra=b"!"), packet(b"n", b"\xff"), b"KL",
          packet(b"n", b"x" * 20000), None, packet(b"n", b"from python")]:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.connect(b"\0" + sys.argv[1].encode())
    if p is not None:
        s.send(p)
    s.close()
)",
                                  {center->SocketName()}));
    ASSERT_TRUE(m_loop.RunNext(5s));
    // Refused packets do not even queue a unit: the valid one was taken above and nothing else
    // turns up.
    EXPECT_FALSE(m_loop.RunNext(50ms));
    EXPECT_EQ(received, (Received{{"n", "own"}, {"n", "from python"}}));
}

// Anyone may bind a name in the abstract namespace: a center hears no other
// user, and nothing is posted to another user who took the name of a center
// that has ended.
TEST_F(DistributedNotificationCenterTest, AnotherUserIsNeitherHeardNorSentTo)
{
    if (!kltest::PythonAvailable() || geteuid() != 0)
    {
        GTEST_SKIP() << "acting as another user needs python3 and root";
    }
    // The modules are loaded first: the interpreter's own files need not be
    // readable by that user. The center may refuse the connection before the
    // other user's send, which then fails.
    const std::string asNobody =
        "import os, socket, struct, sys\nos.setgid(65534)\nos.setuid(65534)\n";

    auto center = MakeCenter();
    Received received;
    center->AddObserver(
        "n", [&](const std::string& n, const std::string& p) { received.emplace_back(n, p); });
    // The group is changed before the user, because without root's rights the process could no
    // longer change its group.
    ASSERT_TRUE(kltest::RunPython(asNobody + R"(
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.connect(b"\0" + sys.argv[1].encode())
payload = b"from nobody"
try:
    s.send(b"KLDN" + bytes([1]) + struct.pack("<HI", 1, len(payload)) + b"n" + payload)
except OSError:
    pass  # the center may have closed the connection already
)",
                                  {center->SocketName()}));
    std::size_t delivered = 0;
    // A delivery of the user's own shows that the center still works after the foreign connection,
    // so the missing packet is not just a dead center.
    ASSERT_TRUE(Post("n", "own", &delivered));
    EXPECT_EQ(delivered, 1u);
    ASSERT_TRUE(m_loop.RunNext(5s));
    EXPECT_FALSE(m_loop.RunNext(50ms));
    EXPECT_EQ(received, (Received{{"n", "own"}}));
    center.reset();

    std::string entry;
    std::string socketName;
    {
        auto ended = MakeCenter();
        entry = ended->EntryPath();
        socketName = ended->SocketName();
    }
    // The ended center removed its entry and gave up its socket name. Putting the file back makes
    // Post try that name, which the other user's process is about to hold.
    std::ofstream(entry).close();
    // The script waits for a line on its input before it accepts, so any connection made by Post
    // is already waiting. It prints 0 bytes both when nobody connected and when the connection
    // closed without data.
    kltest::BackgroundProcess squatter({kltest::PythonProgram(), "-c", asNobody + R"(
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.bind(b"\0" + sys.argv[1].encode())
s.listen(4)
print("listening", flush=True)
sys.stdin.readline()
s.setblocking(False)
got = b""
try:
    c, _ = s.accept()
    c.settimeout(1)
    got = c.recv(100000)
except OSError:
    pass
print("received %d bytes" % len(got), flush=True)
)",
                                        socketName});
    // Posting before the name is taken would find no listener, and the test would pass without
    // trying the check of the user.
    ASSERT_EQ(squatter.ReadLine(10s), std::optional<std::string>("listening"));
    ASSERT_TRUE(Post("n", "secret", &delivered));
    EXPECT_EQ(delivered, 0u);
    // An entry whose name is held by another user is removed like that of any ended center.
    EXPECT_FALSE(Exists(entry));
    ASSERT_TRUE(squatter.WriteLine(""));
    EXPECT_EQ(squatter.ReadLine(10s), std::optional<std::string>("received 0 bytes"));
}

}  // namespace
}  // namespace klplatform
