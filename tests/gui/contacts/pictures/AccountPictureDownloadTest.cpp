/*
 * Drives AccountPictureDownload against a real nginx, in one test also through a real squid, and
 * checks when downloads complete and which state follows. Results are recorded by Completions on
 * the I/O thread; a test waits for their number and then looks them up by name. The first attempt
 * decides the path: an answer from the server leads to ProxyKnown, a refused connection to
 * WaitingForProxy, where downloads queue until a proxy is reported or thirty seconds pass. Both
 * events are in the test's hands, through SilentProxyListener and ManualTimerSource.
 */
#include "gui/contacts/pictures/AccountPictureDownload.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/logging/Logging.h"
#include "gui/mainwindow/dialogs/proxy/WorkingProxy.h"
#include "platform/files/FileDescriptor.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/http/NginxServer.h"
#include "tests/support/http/ProxyServers.h"

namespace klgui
{
namespace
{
using State = AccountPictureDownload::State;

// The adjacent literals join into one string. It has to match the logged text exactly: with a
// wrong text, the checks that the line is absent would pass for nothing.
constexpr const char* kTimeoutLine =
    "AccountPictureDownload::InternalState::ProxyTimeoutCallback: time out on wait for proxy "
    "setting";

// A working-proxy listener that answers only when the test says so.
class SilentProxyListener : public klclientbase::WorkingProxy::Listener
{
public:
    // Drops the response function, so no answer can come this way; a test reports a proxy by
    // calling SetWorkingProxy on the listener.
    void SendWorkingProxyRequest(ResponseFunction) override {}
};

struct Result
{
    // The name given to Completions::For, which ties a result to its download.
    std::string name;
    bool success = false;
    std::string body;
    std::string contentType;
};

// The completions of a test, in the order they came (on the I/O thread).
class Completions
{
public:
    // The returned callback keeps a pointer to this object, so the object must outlive the
    // downloads. As a fixture member it does: a downloader local to a test body is destroyed
    // before the fixture.
    PictureDownloadCompletion For(const std::string& name)
    {
        return [this, name](bool success, const klhelper::ByteArrayTuple& data,
                            const std::string& contentType)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The body is built from pointer and length, because picture bytes may contain zeros,
            // and it is a copy that stays good after the callback returns.
            m_results.push_back(
                {name, success,
                 std::string(reinterpret_cast<const char*>(data.Data()), data.Length()),
                 contentType});
            m_changed.notify_all();
        };
    }

    // Waits until `count` completions came; false after kPatience.
    bool WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count is the total since the test began, not the number still to come: WaitFor(3)
        // after WaitFor(1) waits for two more. The predicate is checked before the first wait, so
        // completions that came earlier are not missed.
        return m_changed.wait_for(lock, kltest::kPatience,
                                  [&] { return m_results.size() >= count; });
    }

    // Returns a copy made under the lock, which the caller can read while the I/O thread records
    // more.
    std::vector<Result> Results() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_results;
    }

    // Gives null if nothing of that name has completed, so wait first. The pointer goes into
    // m_results and holds only until the next completion is recorded; read it before starting
    // another download.
    const Result* Find(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const Result& result : m_results)
        {
            if (result.name == name)
            {
                return &result;
            }
        }
        return nullptr;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Result> m_results;
};

// A loopback port that refuses connections: bound, never listening, and
// kept so that no one else takes it.
class RefusingPort
{
public:
    // If a socket call fails, the port stays 0, which a test can check through Port().
    RefusingPort()
    {
        // Close-on-exec keeps the socket out of programs started while it is open.
        m_socket.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The address asks for port 0, so the kernel picks a free port at bind; getsockname then
        // reads back which one it was.
        if (::bind(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(m_socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        {
            m_port = ntohs(address.sin_port);
        }
    }
    std::string Url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::uint16_t Port() const { return m_port; }

private:
    // Keeps the port bound as long as the object lives, so a test must hold the object until its
    // last request to this address is over.
    klplatform::FileDescriptor m_socket;
    std::uint16_t m_port = 0;
};

// The format is Pillow's name for it, such as JPEG or PNG. The script prints the picture as hex,
// so the bytes pass through standard output as plain text.
std::string Picture(const std::string& format)
{
    // Pillow makes real files of both kinds; without it the bytes stand in.
    const auto out = kltest::RunPython(
        "import io, sys\n"
        "from PIL import Image\n"
        "buffer = io.BytesIO()\n"
        "Image.new('RGB', (64, 64), (200, 30, 90)).save(buffer, sys.argv[1])\n"
        "sys.stdout.write(buffer.getvalue().hex())\n",
        {format});
    std::string bytes;
    if (out)
    {
        // Two hex digits make one byte: "ffd8" becomes 0xFF and 0xD8. The bound of index + 1 keeps
        // to whole pairs, so a single character left at the end is ignored.
        for (std::size_t index = 0; index + 1 < out->size(); index += 2)
        {
            bytes.push_back(static_cast<char>(std::stoi(out->substr(index, 2), nullptr, 16)));
        }
    }
    return bytes.empty() ? format + " picture" : bytes;
}

std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" occurs
    // twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    {
        ++count;
    }
    return count;
}

// One nginx serves the pictures for the suite, under "[size]"-style paths.
class AccountPictureDownloadTest : public ::testing::Test
{
protected:
    // Runs once before the tests of the suite. If nginx does not start, the pictures stay null and
    // s_failure has the reason; SetUp then stops each test before its body uses them.
    static void SetUpTestSuite()
    {
        s_nginx = new kltest::NginxServer();
        if (!s_nginx->Start(s_failure))
        {
            return;
        }
        s_jpeg = new std::string(Picture("JPEG"));
        s_png = new std::string(Picture("PNG"));
        const std::string folder = s_nginx->Root() + "/pictures/64";
        kltest::RunProcess({"mkdir", "-p", folder});
        // The temporary stream is closed at the end of the statement, so the whole file is on disk
        // before a test asks for it.
        std::ofstream(folder + "/a.jpg", std::ios::binary) << *s_jpeg;
        std::ofstream(folder + "/b.png", std::ios::binary) << *s_png;
    }
    static void TearDownTestSuite()
    {
        delete s_nginx;
        delete s_jpeg;
        delete s_png;
        s_nginx = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_failure.empty()) << s_failure; }

    AccountPictureDownload::Environment Environment()
    {
        AccountPictureDownload::Environment environment;
        const auto listener = m_listener;
        // The listener is captured as a shared pointer, so it lives as long as the source does.
        // Each WorkingProxy made here hangs on that one listener, which is how SetWorkingProxy in
        // a test reaches the downloader.
        environment.proxySource = [listener]
        { return std::make_shared<klclientbase::WorkingProxy>(listener); };
        environment.timers = m_timers;
        // The TlsUrl addresses need this: the test server's certificate is checked against this CA
        // file.
        environment.caCertificateFile = s_nginx->CaCertificate();
        return environment;
    }

    // Polls, because the state changes on another thread and may do so shortly after the
    // completion was called.
    static bool WaitForState(const AccountPictureDownload& download, State state)
    {
        return kltest::WaitUntil([&] { return download.GetState() == state; });
    }

    static kltest::NginxServer* s_nginx;
    static std::string* s_jpeg;
    static std::string* s_png;
    // Empty as long as nothing went wrong; SetUp takes any text here as a failed start.
    static std::string s_failure;

    const std::shared_ptr<SilentProxyListener> m_listener = std::make_shared<SilentProxyListener>();
    // Time moves only through Advance, so the thirty-second wait costs a test no real time.
    const std::shared_ptr<kltest::ManualTimerSource> m_timers =
        std::make_shared<kltest::ManualTimerSource>();
    Completions m_completions;
};

kltest::NginxServer* AccountPictureDownloadTest::s_nginx = nullptr;
std::string* AccountPictureDownloadTest::s_jpeg = nullptr;
std::string* AccountPictureDownloadTest::s_png = nullptr;
std::string AccountPictureDownloadTest::s_failure;

TEST_F(AccountPictureDownloadTest, WithoutProxyPicturesArriveAtOnceWithTheirTypes)
{
    // Declared outside the inner block, so the capture also covers the destruction of the
    // downloader.
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    {
        AccountPictureDownload download(Environment());
        EXPECT_EQ(State::Direct, download.GetState());
        download.DownloadPicture(s_nginx->TlsUrl("/pictures/64/a.jpg"), m_completions.For("jpeg"));
        // Waiting here lets the first download finish alone, so the second one starts from
        // ProxyKnown and not from Direct.
        ASSERT_TRUE(m_completions.WaitFor(1));
        // The queue is processed right after the completion.
        EXPECT_TRUE(WaitForState(download, State::ProxyKnown));
        download.DownloadPicture(s_nginx->TlsUrl("/pictures/64/b.png"), m_completions.For("png"));
        // An empty address fails at once, on the calling thread.
        download.DownloadPicture("", m_completions.For("empty"));
        ASSERT_TRUE(m_completions.WaitFor(3));
        // No proxy came and the wait has not ended: the downloader did not
        // wait for either.
        EXPECT_EQ(1u, m_timers->Pending());
    }
    const Result* jpeg = m_completions.Find("jpeg");
    const Result* png = m_completions.Find("png");
    const Result* empty = m_completions.Find("empty");
    // Stops the test before a null pointer would be read below.
    ASSERT_TRUE(jpeg && png && empty);
    EXPECT_TRUE(jpeg->success);
    EXPECT_EQ(*s_jpeg, jpeg->body);
    EXPECT_EQ("image/jpeg", jpeg->contentType);
    EXPECT_TRUE(png->success);
    EXPECT_EQ(*s_png, png->body);
    EXPECT_EQ("image/png", png->contentType);
    EXPECT_FALSE(empty->success);
    EXPECT_EQ("", empty->body);
    EXPECT_FALSE(log.Contains(kTimeoutLine));
}

TEST_F(AccountPictureDownloadTest, ErrorAnswersFailAtOnceAndAreNotRetried)
{
    AccountPictureDownload download(Environment());
    struct Case
    {
        const char* name;
        std::string url;
        bool success;
    };
    // The order matters: the first case runs while the state is still Direct, and the later ones
    // after it has become ProxyKnown.
    const Case cases[] = {
        {"404 while direct", s_nginx->TlsUrl("/pictures/64/gone.jpg"), false},
        {"404 once known", s_nginx->TlsUrl("/pictures/16/gone.jpg"), false},
        // Redirects are not followed: the answer is the 302 itself.
        {"redirect", s_nginx->TlsUrl("/redirect/1"), false},
        // Any 2xx is a success, also one without a body.
        {"no content", s_nginx->TlsUrl("/nocontent"), true},
    };
    std::size_t done = 0;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        download.DownloadPicture(test.url, m_completions.For(test.name));
        // Results pile up over the loop, so the awaited total grows by one with each case, from 1
        // to 4.
        ASSERT_TRUE(m_completions.WaitFor(++done));
        const Result* result = m_completions.Find(test.name);
        ASSERT_TRUE(result);
        EXPECT_EQ(test.success, result->success);
        // A failed download hands on neither the error page nor its type, only the failure.
        EXPECT_EQ("", result->body);
        EXPECT_EQ("", result->contentType);
        EXPECT_TRUE(WaitForState(download, State::ProxyKnown));
    }
    // nginx writes its line after the answer went out: wait for it.
    for (const char* request : {"GET /pictures/64/gone.jpg", "GET /pictures/16/gone.jpg"})
    {
        ASSERT_TRUE(
            kltest::WaitUntil([&] { return Occurrences(s_nginx->AccessLog(), request) != 0; }));
    }
    // Taken once both lines are there. A retried request would show up here as a count of 2.
    const std::string access = s_nginx->AccessLog();
    EXPECT_EQ(1u, Occurrences(access, "GET /pictures/64/gone.jpg")) << access;
    EXPECT_EQ(1u, Occurrences(access, "GET /pictures/16/gone.jpg")) << access;
    // A followed redirect would have asked for this path. The space after the 0 ends the path, so
    // longer paths starting the same way do not count.
    EXPECT_EQ(0u, Occurrences(access, "GET /redirect/0 ")) << access;
}

TEST_F(AccountPictureDownloadTest, AFailedFirstAttemptWaitsAndRestartsThroughTheReportedProxy)
{
    kltest::SquidProxy squid;
    kltest::ProxyRules rules;
    // The proxy passes requests on to nginx, so an address with the refusing port still yields the
    // pictures once it goes through squid.
    rules.originPort = s_nginx->Port();
    std::string failure;
    if (!squid.Start(rules, failure))
    {
        GTEST_SKIP() << failure;
    }
    // Directly the host refuses; the proxy reaches it.
    const RefusingPort host;
    // Port 0 means that no port was bound, and then the refusal below would prove nothing.
    ASSERT_NE(0, host.Port());
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    AccountPictureDownload download(Environment());
    download.DownloadPicture(host.Url("/pictures/64/a.jpg"), m_completions.For("first"));
    ASSERT_TRUE(WaitForState(download, State::WaitingForProxy));
    download.DownloadPicture(host.Url("/pictures/64/b.png"), m_completions.For("queued"));
    // The refused first attempt is not reported as a failure; it is kept and queued ahead of the
    // second download.
    EXPECT_TRUE(m_completions.Results().empty());

    klclientbase::ProxyInfo proxy;
    proxy.type = klclientbase::ProxyTypeManual;
    proxy.host = L"127.0.0.1";
    proxy.port = squid.Port();
    // Reporting the proxy ends the wait and starts both queued downloads.
    m_listener->SetWorkingProxy(proxy, false);

    ASSERT_TRUE(m_completions.WaitFor(2));
    const Result* first = m_completions.Find("first");
    const Result* queued = m_completions.Find("queued");
    ASSERT_TRUE(first && queued);
    EXPECT_TRUE(first->success);
    EXPECT_EQ(*s_jpeg, first->body);
    EXPECT_EQ("image/jpeg", first->contentType);
    EXPECT_TRUE(queued->success);
    EXPECT_EQ(*s_png, queued->body);
    // Read without polling, so the state must have changed before the restarted downloads
    // completed.
    EXPECT_EQ(State::ProxyKnown, download.GetState());
    // squid writes its line when it closes the transaction, which may be
    // after the client had its answer.
    for (const char* path : {"/pictures/64/a.jpg", "/pictures/64/b.png"})
    {
        EXPECT_TRUE(kltest::WaitUntil(
            [&] { return squid.AccessLog().find(host.Url(path)) != std::string::npos; }))
            << path << "\n"
            << squid.AccessLog();
    }
    // The proxy's answer ended the wait: the timer is gone.
    EXPECT_EQ(0u, m_timers->Pending());
    EXPECT_FALSE(log.Contains(kTimeoutLine));
}

TEST_F(AccountPictureDownloadTest, WithoutProxyReportQueuedDownloadsStartAfterThirtySeconds)
{
    const RefusingPort host;
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    AccountPictureDownload download(Environment());
    download.DownloadPicture(host.Url("/pictures/64/a.jpg"), m_completions.For("refused"));
    ASSERT_TRUE(WaitForState(download, State::WaitingForProxy));
    download.DownloadPicture(s_nginx->TlsUrl("/pictures/64/a.jpg"), m_completions.For("reachable"));

    // One second short of the limit nothing may happen; the next Advance makes it thirty.
    m_timers->Advance(std::chrono::seconds(29));
    EXPECT_EQ(1u, m_timers->Pending());
    EXPECT_EQ(State::WaitingForProxy, download.GetState());
    m_timers->Advance(std::chrono::seconds(1));

    ASSERT_TRUE(m_completions.WaitFor(2));
    const Result* refused = m_completions.Find("refused");
    const Result* reachable = m_completions.Find("reachable");
    ASSERT_TRUE(refused && reachable);
    // Started once more without proxy and not again after that.
    EXPECT_FALSE(refused->success);
    EXPECT_TRUE(reachable->success);
    EXPECT_EQ(*s_jpeg, reachable->body);
    EXPECT_EQ(State::ProxyKnown, download.GetState());
    // Two downloads were queued, yet the line is written once for the wait and not once for each
    // download.
    EXPECT_EQ(1u, log.CountContaining(kTimeoutLine)) << log.Text();

    // A late proxy answer still sets the proxy and changes nothing else.
    klclientbase::ProxyInfo proxy;
    proxy.type = klclientbase::ProxyTypeDirect;
    m_listener->SetWorkingProxy(proxy, true);
    download.DownloadPicture(s_nginx->TlsUrl("/pictures/64/b.png"), m_completions.For("later"));
    ASSERT_TRUE(m_completions.WaitFor(3));
    EXPECT_TRUE(m_completions.Find("later")->success);
    EXPECT_EQ(1u, log.CountContaining(kTimeoutLine));
}

TEST_F(AccountPictureDownloadTest, TheWaitEndingWithNothingQueuedWritesNoLine)
{
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    AccountPictureDownload download(Environment());
    // No download was started, so the state goes from Direct to ProxyKnown by the timer alone.
    m_timers->Advance(std::chrono::seconds(30));
    ASSERT_TRUE(WaitForState(download, State::ProxyKnown));
    EXPECT_FALSE(log.Contains(kTimeoutLine)) << log.Text();
}

TEST_F(AccountPictureDownloadTest, DestructionFailsTheQueuedDownloadsInQueueOrder)
{
    const RefusingPort host;
    // Held by a pointer so that the test can destroy it while downloads are queued.
    auto download = std::make_unique<AccountPictureDownload>(Environment());
    download->DownloadPicture(host.Url("/pictures/64/a.jpg"), m_completions.For("first"));
    ASSERT_TRUE(WaitForState(*download, State::WaitingForProxy));
    for (const char* name : {"one", "two", "three"})
    {
        // These addresses could be reached, so a failure can only come from the destruction and
        // not from the connection.
        download->DownloadPicture(s_nginx->TlsUrl("/pictures/64/a.jpg"), m_completions.For(name));
    }
    download.reset();
    ASSERT_TRUE(m_completions.WaitFor(4));
    const std::vector<Result> results = m_completions.Results();
    // Also keeps the index below within the four names of the order array.
    ASSERT_EQ(4u, results.size());
    const char* const order[] = {"first", "one", "two", "three"};
    for (std::size_t index = 0; index < results.size(); ++index)
    {
        EXPECT_EQ(order[index], results[index].name);
        EXPECT_FALSE(results[index].success);
        EXPECT_EQ("", results[index].body);
    }
    // The wait was cancelled with the downloader.
    EXPECT_EQ(0u, m_timers->Pending());
}

}  // namespace
}  // namespace klgui
