/*
 * Downloads files from a local nginx over HTTPS and checks the events, the final state, the stored
 * bytes and the folder afterwards. DownloadUrl is the path all tests share: it runs the main loop,
 * starts one download inside it, collects the reports in an Outcome and returns once the end was
 * reported or the time limit struck. The server and its files live for the whole suite, while the
 * main loop and the target folder belong to one test. The refusal test adds two more listeners
 * that must not be contacted.
 */
#include "datatransfer/gui/cloudstorage/CloudStorageFileDownloadImpl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <filesystem>

#include "core/text/TextConversion.h"
#include "datatransfer/cloudstorage/CloudStorageFileInfo.h"
#include "platform/files/FileDescriptor.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/support/FileDigest.h"
#include "tests/support/FileTree.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/http/NginxServer.h"
#include "tests/transport/TransportTestEnvironment.h"

namespace klgui
{
namespace CloudStorage
{
namespace
{
using kldatatransceiver::CloudStorage::CloudStorageFileInfo;
using kldatatransceiver::CloudStorage::DownloadEvent;

// What a download reported, in order: "started", "progress 12", "finished",
// "canceled".
struct Outcome
{
    std::vector<std::string> events;
    std::vector<int> progress;
    // The tests expect 3 after a finished download and 1 after a canceled one.
    std::uint32_t state = 0;
    std::string localPath;
};

// One nginx serves the cloud files for the suite.
class CloudStorageFileDownloadImplTest : public ::testing::Test
{
protected:
    // A failed start leaves its reason in s_failure, and SetUp then fails every test with that
    // text. The random engine has a fixed seed, so three.bin holds the same 3145728 bytes in each
    // run.
    static void SetUpTestSuite()
    {
        s_nginx = new kltest::NginxServer();
        if (!s_nginx->Start(s_failure))
        {
            return;
        }
        std::ofstream(s_nginx->Root() + "/empty.bin", std::ios::binary).flush();
        std::mt19937 random(5);
        std::string bytes(3 * 1048576, '\0');
        for (char& byte : bytes)
        {
            byte = static_cast<char>(random());
        }
        std::ofstream(s_nginx->Root() + "/three.bin", std::ios::binary) << bytes;
    }
    static void TearDownTestSuite()
    {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_failure.empty()) << s_failure;
        SetMainThreadCall(m_main.call);
    }
    // The main thread's loop lives as long as the test: a report the I/O
    // thread posts late must find it.
    void TearDown() override { SetMainThreadCall(nullptr); }

    // Downloads the path from the HTTPS server into the folder under `name`
    // and waits for the end.
    Outcome Download(const std::string& path, std::uint64_t size, const std::string& name)
    {
        return DownloadUrl(s_nginx->TlsUrl(path), size, name);
    }
    Outcome DownloadUrl(const std::string& url, std::uint64_t size, const std::string& name)
    {
        // The event callback compares each reported id with the id of this object, which is also
        // where the final state and path are read from.
        auto file = std::make_shared<CloudStorageFileInfo>(klhelper::Utf8ToWString(name), size,
                                                           klhelper::Utf8ToWString(url),
                                                           klhelper::ParticipantIdentifier(1, 1));
        Outcome outcome;
        kltest::MainThreadTestLoop& main = m_main;
        CloudStorageFileDownloadFactoryImpl factory([] { return nullptr; },
                                                    s_nginx->CaCertificate());
        // Declared outside the function given to the loop, because the event callback asks it for
        // its progress through a reference.
        std::shared_ptr<kldatatransceiver::CloudStorage::CloudStorageFileDownload> download;
        // Shared with the time limit, which may fire in a later run.
        const auto running = std::make_shared<bool>(true);
        bool ended = false;
        // The delayed call cannot be taken back and stays queued when the download ends early. As
        // m_main serves several downloads in one test, it checks its own flag first; without that,
        // the limit of a first download could stop the loop under a second one. It holds the flag
        // by shared pointer because this function has long returned by then.
        main.loop->PostDelayed(std::chrono::seconds(30),
                               [&main, running]
                               {
                                   if (*running)
                                   {
                                       main.loop->Stop(1);
                                   }
                               });
        const int result = main.RunWith(
            [&]
            {
                download = factory.CreateDownload(file);
                // The callback refers to locals of this function, so they must stay alive until
                // the last report has been handled.
                download->SetEventCallback(
                    [&](std::uint32_t id, DownloadEvent event)
                    {
                        EXPECT_EQ(id, file->GetId());
                        switch (event)
                        {
                            case DownloadEvent::Started:
                                outcome.events.push_back("started");
                                break;
                            case DownloadEvent::Progress:
                                // The percentage is asked for at the time of the event, so the
                                // list shows what a listener would read then.
                                outcome.progress.push_back(download->GetProgress());
                                break;
                            case DownloadEvent::Finished:
                                outcome.events.push_back("finished");
                                ended = true;
                                break;
                            case DownloadEvent::Canceled:
                                outcome.events.push_back("canceled");
                                ended = true;
                                break;
                        }
                    });
                download->Download(std::filesystem::path(m_folder.Path()) / name);
                // Keeps handling posted calls inside the running one until Finished or Canceled
                // sets the flag; only then is the outer loop stopped with 0, the result checked
                // below.
                main.loop->RunUntil([&ended] { return ended; });
                main.loop->Stop(0);
            });
        *running = false;
        // The I/O thread may still be inside the report it just posted.
        kltest::WaitForIOWorker(1);
        EXPECT_EQ(result, 0) << "the download did not end in time";
        outcome.state = file->GetState();
        outcome.localPath = file->GetLocalFilePath();
        // Released after the wait for the I/O worker and while the locals used by the callback
        // still exist.
        download.reset();
        return outcome;
    }

    static kltest::NginxServer* s_nginx;
    static std::string s_failure;
    kltest::MainThreadTestLoop m_main;
    kltest::TempDir m_folder;
};

kltest::NginxServer* CloudStorageFileDownloadImplTest::s_nginx = nullptr;
std::string CloudStorageFileDownloadImplTest::s_failure;

TEST_F(CloudStorageFileDownloadImplTest, AFileArrivesWhole)
{
    const Outcome three = Download("/three.bin", 3 * 1048576, "three.bin");
    EXPECT_EQ(three.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(three.state, 3u);
    EXPECT_EQ(kltest::Sha256OfFile(three.localPath),
              kltest::Sha256OfFile(s_nginx->Root() + "/three.bin"));
    ASSERT_FALSE(three.progress.empty());
    // The comparison is strict, so a repeated value such as 12, 12 fails just as a step back does.
    for (std::size_t i = 1; i < three.progress.size(); ++i)
    {
        EXPECT_LT(three.progress[i - 1], three.progress[i]) << "progress only grows";
    }
    EXPECT_LE(three.progress.back(), 100);

    // A file of 0 bytes reports no progress and ends at 100.
    const Outcome empty = Download("/empty.bin", 0, "empty.bin");
    EXPECT_EQ(empty.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_TRUE(empty.progress.empty());
    EXPECT_EQ(empty.state, 3u);
    EXPECT_EQ(std::filesystem::file_size(empty.localPath), 0u);
}

TEST_F(CloudStorageFileDownloadImplTest, OneRedirectIsFollowedAndFailuresLeaveNoFile)
{
    const Outcome once = Download("/redirect/1", 7, "once");
    EXPECT_EQ(once.events, (std::vector<std::string>{"started", "finished"}));

    const kltest::LogFileCapture log;
    struct Case
    {
        const char* path;
        const char* name;
    };
    // Both cases end alike for the user: canceled, state 1, no local path and no file under the
    // target name. They differ only in the log, where the missing file leaves no line and the
    // second redirect exactly one.
    for (const Case& c : {Case{"/missing", "missing"}, Case{"/redirect/2", "twice"}})
    {
        SCOPED_TRACE(c.path);
        const Outcome failed = Download(c.path, 7, c.name);
        EXPECT_EQ(failed.events, (std::vector<std::string>{"started", "canceled"}));
        EXPECT_EQ(failed.state, 1u);
        EXPECT_EQ(failed.localPath, "");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m_folder.Path()) / c.name));
    }
    // A 404 is an answer, not a failure of the transfer: nothing is logged.
    EXPECT_EQ(log.CountContaining("FileName: missing"), 0u) << log.Text();
    EXPECT_EQ(log.CountContaining("CloudStorageFileDownload: Download(FileName: twice"), 1u);
}

// A listening socket that is never served: a connection made to it waits
// in its queue, where the test can see it.
struct SilentListener
{
    // The port in the address is 0, so the system picks a free one and getsockname reads it back.
    // The member port stays 0 unless bind, listen and getsockname all succeed, which is what the
    // test checks before it relies on the listener.
    SilentListener()
    {
        socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(socket.Get(), 8) == 0 &&
            ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        {
            port = ntohs(address.sin_port);
        }
    }
    // The socket does not block, so an empty queue makes accept4 return at once with -1 and the
    // descriptor is invalid. A waiting connection is taken off the queue by the call, so a second
    // call would not see it again.
    bool WasConnected() const
    {
        const klplatform::FileDescriptor connection(
            ::accept4(socket.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        return connection.IsValid();
    }
    klplatform::FileDescriptor socket;
    std::uint16_t port = 0;
};

// The address is the sharing participant's choice: only HTTPS is fetched,
// and a redirect cannot leave it either. Nothing is read, nothing written.
TEST_F(CloudStorageFileDownloadImplTest, OnlyHttpsIsFetchedAndARedirectCannotLeaveIt)
{
    kltest::LoopbackHttpServer plain;
    ASSERT_TRUE(plain.IsRunning());
    // The answer is 6 bytes long, the size announced for each download below, so a wrong size
    // cannot be what makes this address fail.
    plain.SetAnswer("/secret", {200, "secret"});
    const SilentListener silent;
    ASSERT_NE(silent.port, 0);
    // The file really exists beside the server's root; a file address that was followed would find
    // something to read.
    std::ofstream(s_nginx->Root() + "/../local.txt") << "local";
    const std::string port = std::to_string(silent.port);
    const std::string refused[] = {
        plain.Url("/secret"),
        "file://" + s_nginx->Root() + "/../local.txt",
        "ftp://127.0.0.1:" + port + "/secret",
        "gopher://127.0.0.1:" + port + "/secret",
        "dict://127.0.0.1:" + port + "/secret",
        "telnet://127.0.0.1:" + port,
        s_nginx->TlsUrl("/to-plain"),
        s_nginx->TlsUrl("/x\nforged line"),
    };
    const kltest::LogFileCapture log;
    for (const std::string& url : refused)
    {
        SCOPED_TRACE(url);
        // Comparing the whole tree, and not just taken.txt, also catches a partial file left under
        // another name.
        const std::string before = kltest::ListTree(m_folder.Path());
        const Outcome outcome = DownloadUrl(url, 6, "taken.txt");
        EXPECT_EQ(outcome.events, (std::vector<std::string>{"started", "canceled"}));
        EXPECT_TRUE(outcome.progress.empty()) << "nothing is read";
        EXPECT_EQ(outcome.state, 1u);
        EXPECT_EQ(before, kltest::ListTree(m_folder.Path()));
    }
    EXPECT_EQ(plain.RequestCount(), 0);
    // The ftp, gopher, dict and telnet addresses share this one port, so a single look after the
    // loop covers all four.
    EXPECT_FALSE(silent.WasConnected());
    // Each failure is logged once, the address escaped.
    EXPECT_EQ(log.CountContaining("CloudStorageFileDownload: Download(FileName: taken.txt"),
              std::size(refused))
        << log.Text();
    // The line break in the address must appear as a backslash and an n within the one log line.
    EXPECT_EQ(log.CountContaining("/x\\nforged line"), 1u) << log.Text();
    for (const std::string& line : log.Lines())
    {
        // Fails only for a line that begins with the text, which is what an unescaped line break
        // would produce; the text inside a longer line is fine.
        EXPECT_NE(line.find("forged line"), 0u) << "a line of its own";
    }
}

// A link where the file goes is replaced by the downloaded file, never
// written through.
TEST_F(CloudStorageFileDownloadImplTest, ALinkInTheTargetsPlaceIsReplacedNotWrittenThrough)
{
    const kltest::TempDir outside;
    std::ofstream(outside.File("victim")) << "mine";
    // Nothing of the link's target is taken over, its permissions neither.
    std::filesystem::permissions(outside.File("victim"), std::filesystem::perms(0755));
    // Two kinds of link are tried: one to an existing file, which could be overwritten, and one to
    // a missing file, which could be created.
    std::filesystem::create_symlink(outside.File("victim"), m_folder.File("three.bin"));
    std::filesystem::create_symlink(outside.File("absent"), m_folder.File("dangling.bin"));
    for (const char* name : {"three.bin", "dangling.bin"})
    {
        SCOPED_TRACE(name);
        const Outcome outcome = Download("/three.bin", 3 * 1048576, name);
        EXPECT_EQ(outcome.events, (std::vector<std::string>{"started", "finished"}));
        EXPECT_EQ(kltest::Sha256OfFile(m_folder.File(name)),
                  kltest::Sha256OfFile(s_nginx->Root() + "/three.bin"));
        // status follows links, so the execute bit of the victim's 0755 would show up here both if
        // the link were still in place and if its target's permissions had been copied.
        EXPECT_EQ(std::filesystem::status(m_folder.File(name)).permissions() &
                      std::filesystem::perms::owner_exec,
                  std::filesystem::perms::none);
    }
    // 3 * 1048576 is 3145728. The exact listing also shows that no temporary file stays behind.
    EXPECT_EQ("dangling.bin 3145728\nthree.bin 3145728\n", kltest::ListTree(m_folder.Path()));
    // The victim keeps the 4 bytes of "mine", and no file "absent" was created through the
    // dangling link.
    EXPECT_EQ("victim 4\n", kltest::ListTree(outside.Path()));
}

}  // namespace
}  // namespace CloudStorage
}  // namespace klgui
