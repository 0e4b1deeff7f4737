/*
 * Exercises the notification center over real Unix datagram sockets in a private temporary folder.
 * Each center owns a socket in that folder, and a post, which needs no center of its own, sends
 * one datagram to each live socket it finds. What arrives is queued on the test's loop, and
 * observers run only when a test runs that loop, so received values need no locking. Tests must
 * therefore run the queue before they look at results.
 */
#include "platform/application/DistributedNotificationCenter.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/files/PrivateFolders.h"
#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/QueueExecutor.h"

namespace klplatform
{
namespace
{

using namespace std::chrono_literals;
using Center = DistributedNotificationCenter;
using Received = std::vector<std::pair<std::string, std::string>>;

// Uses lstat, so a symbolic link counts as itself, even if its target is gone. A failure of any
// kind reads as absent.
bool Exists(const std::string& path)
{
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
        // Depends on m_root, which is constructed before SetUp runs: the folder lies inside its
        // runtime folder. If the assertion fails, the test body is skipped.
        m_folder = Center::DefaultFolder(error);
        ASSERT_FALSE(m_folder.empty()) << error;
    }

    // All centers share one loop. The check is not a fatal one because fatal assertions need a
    // function that returns void.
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
        // Only a successful post constrains the error here, which then has to be 0. Tests that
        // expect a certain error call Center::Post themselves.
        EXPECT_EQ(error, posted ? 0 : error);
        return posted;
    }

    // Declared first and so destroyed last, after the loop.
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
    second->AddObserver(
        "other", [&](const std::string& n, const std::string& p) { atSecond.emplace_back(n, p); });

    std::size_t delivered = 0;
    const std::string payload = "kl://join?name=J\xC3\xBCrgen&x=\xF0\x9F\x98\x80";
    ASSERT_TRUE(Post("greeting", payload, &delivered));
    // Counts the centers reached, not the observers called.
    EXPECT_EQ(delivered, 2u);
    // Both deliveries are run before anything is compared, so it does not matter which center's
    // comes first.
    ASSERT_TRUE(m_loop.RunNext(5s));
    ASSERT_TRUE(m_loop.RunNext(5s));
    EXPECT_EQ(atFirst, (Received{{"greeting", payload}}));
    EXPECT_EQ(atSecond, (Received{{"greeting", payload}}));

    // An empty payload and the largest one travel too.
    const std::string largest(Center::kMaxPayloadLength, 'x');
    ASSERT_TRUE(Post("other", "", &delivered));
    ASSERT_TRUE(Post("other", largest, &delivered));
    // Two posts to two centers make four queued deliveries, although the first center has no
    // observer for this name. The second then holds 1 + 2 = 3 entries.
    ASSERT_TRUE(m_loop.RunNext(5s) && m_loop.RunNext(5s) && m_loop.RunNext(5s) &&
                m_loop.RunNext(5s));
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
        // Datagrams arrive asynchronously, so the queue is polled, for about one second at most
        // (500 times 2 ms).
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_EQ(m_loop.Pending(), 2u);
    // Removal has to hold for deliveries that are already queued, so the observer may not be fixed
    // at the time of arrival.
    center->RemoveObserver(id);
    m_loop.RunAll();
    EXPECT_EQ(calls, 0);

    center->AddObserver("n", [&](const std::string&, const std::string&) { ++calls; });
    ASSERT_TRUE(Post("n", "3", nullptr));
    for (int i = 0; i < 500 && m_loop.Pending() < 1; ++i)
    {
        std::this_thread::sleep_for(2ms);
    }
    // Copied now, because the center is gone when the path is checked.
    const std::string socket = center->SocketPath();
    // One delivery is still queued here; running it afterwards must not touch the destroyed
    // center.
    center.reset();
    EXPECT_FALSE(Exists(socket));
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
    // Exceeding a length limit gives EMSGSIZE, bad text gives EINVAL. The byte FF never occurs in
    // UTF-8, C3 lacks its second byte, C0 AF is a two-byte form of the slash, and ED A0 80 encodes
    // the surrogate U+D800. The name with a zero needs its explicit length, or the string would
    // end after the first letter.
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
        // Starts at a value other than 0, so that the check below proves that a failed post resets
        // it.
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
    // Set by chmod because a mode given at creation would be reduced by the umask.
    ASSERT_EQ(chmod(open.Path().c_str(), 0777), 0);
    int error = 0;
    EXPECT_EQ(Center::Create(open.Path(), m_loop.Executor(), error), nullptr);
    EXPECT_EQ(error, EPERM);
    EXPECT_FALSE(Center::Post(open.Path(), "n", "p", error));
    EXPECT_EQ(error, EPERM);
    // The folder is acceptable here, so the error comes from the missing executor alone.
    EXPECT_EQ(Center::Create(m_folder, nullptr, error), nullptr);
    EXPECT_EQ(error, EINVAL);
}

// Another process of the user: a socket it left behind when it ended, a file
// that only looks like a socket, and datagrams it sends itself, of which only
// the well-formed one may arrive.
TEST_F(DistributedNotificationCenterTest, AnotherProcessIsHeardAndItsLeftoversAreCleanedUp)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string stale = m_folder + "/dn-1-1.sock";
    const std::string lookalike = m_folder + "/dn-2-2.sock";
    {
        // The temporary stream closes at the end of the statement, leaving an ordinary file under
        // a socket's name.
        std::ofstream(lookalike) << "not a socket";
    }
    // Closing a bound Unix socket does not remove its path, so the file outlives the script.
    ASSERT_TRUE(kltest::RunPython(R"(
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind(sys.argv[1])
)",
                                  {stale}));
    ASSERT_TRUE(Exists(stale));

    auto center = MakeCenter();
    Received received;
    center->AddObserver(
        "n", [&](const std::string& n, const std::string& p) { received.emplace_back(n, p); });
    std::size_t delivered = 0;
    ASSERT_TRUE(Post("n", "own", &delivered));
    // Only the live center counts; the abandoned socket is not reached and is gone afterwards. The
    // ordinary file stays, so a matching name alone is not enough for removal.
    EXPECT_EQ(delivered, 1u);
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(lookalike));
    ASSERT_TRUE(m_loop.RunNext(5s));

    // A datagram is four magic bytes, a version byte, a little-endian 16-bit name length and a
    // 32-bit payload length, 11 bytes in all, followed by name and payload. The five bad ones
    // differ in magic, version, a surplus byte, invalid UTF-8 and truncation. The good one goes
    // last, so the others have been read by the time it arrives.
    ASSERT_TRUE(kltest::RunPython(R"(
import socket, struct, sys
def datagram(name, payload, magic=b"KLDN", version=1, extra=b""):
    return magic + bytes([version]) + struct.pack("<HI", len(name), len(payload)) + name + payload + extra
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
for d in [datagram(b"n", b"x", magic=b"KLDX"), datagram(b"n", b"x", version=2),
          datagram(b"n", b"x", extra=b"!"), datagram(b"n", b"\xff"), b"KL",
          datagram(b"n", b"from python")]:
    s.sendto(d, sys.argv[1])
)",
                                  {center->SocketPath()}));
    ASSERT_TRUE(m_loop.RunNext(5s));
    // The bad datagrams are dropped before they reach the loop, so nothing else is queued.
    EXPECT_FALSE(m_loop.RunNext(50ms));
    EXPECT_EQ(received, (Received{{"n", "own"}, {"n", "from python"}}));
}

}  // namespace
}  // namespace klplatform
