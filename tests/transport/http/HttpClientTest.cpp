#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>

#include "core/io/IOStrand.h"
#include "core/net/UnknownHostNames.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/http/NginxServer.h"
#include "tests/support/http/ScriptedHttpServer.h"
#include "tests/transport/http/HttpTestSupport.h"
#include "transport/http/HttpClient.h"

namespace
{

using klasiolib::HttpRequestStatus;
using kltest::RequestRecord;

// One nginx for the whole suite: starting it costs a certificate authority.
class HttpClientNginxTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_nginx = new kltest::NginxServer();
        if (!s_nginx->Start(s_failure))
        {
            return;
        }
        kltest::WriteTextFile(s_nginx->Root() + "/hello.txt", "hello from nginx\n");
        std::string large;
        for (int i = 0; i < 40000; ++i)
        {
            large += "line " + std::to_string(i) + "\n";
        }
        kltest::WriteTextFile(s_nginx->Root() + "/large.txt", large);
    }
    static void TearDownTestSuite()
    {
        delete s_nginx;
        s_nginx = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_failure.empty()) << s_failure; }
    void TearDown() override { kltest::DrainIoService(); }

    static kltest::NginxServer& Nginx() { return *s_nginx; }

    static kltest::NginxServer* s_nginx;
    static std::string s_failure;
};

kltest::NginxServer* HttpClientNginxTest::s_nginx = nullptr;
std::string HttpClientNginxTest::s_failure;

std::shared_ptr<RequestRecord> StartGet(klasiolib::HttpRequest& request, const std::string& url,
                                        const klasiolib::HttpHeaders& headers = {})
{
    auto record = std::make_shared<RequestRecord>();
    record->request = &request;
    request.Get(url, kltest::RecordingCallbacks(record), headers);
    return record;
}

TEST_F(HttpClientNginxTest, GetDeliversBodyHeadersAndCountsOnce)
{
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest();
    EXPECT_EQ(request.GetStatus(), HttpRequestStatus::Inactive);
    auto record = StartGet(request, Nginx().Url("/large.txt"));
    ASSERT_TRUE(record->WaitForFinished());

    const std::string served = kltest::ReadTextFile(Nginx().Root() + "/large.txt");
    EXPECT_EQ(record->Body(), served);
    EXPECT_EQ(record->headersReceived, 1);
    EXPECT_EQ(record->bodyAtHeaders, 0u) << "headersReceived runs before the first chunk";
    const kltest::FinishedCall call = record->LastFinished();
    EXPECT_EQ(call.status, HttpRequestStatus::Finished);
    EXPECT_EQ(call.responseCode, 200);
    EXPECT_EQ(call.downloaded, served.size());
    EXPECT_FALSE(call.retryPossible) << "the default retry window offers none";
    EXPECT_TRUE(call.errorText.empty());
    EXPECT_EQ(request.GetResponseHeader("content-length"),
              std::vector<std::string>{std::to_string(served.size())});
    EXPECT_EQ(record->FinishedCount(), 1u);
}

TEST_F(HttpClientNginxTest, RedirectsAreFollowedUpToTheLimitWithOnlyTheLastHeaders)
{
    struct Case
    {
        std::int32_t maxRedirects;
        std::int32_t expectedCode;
        std::string expectedBody;
        bool failed;
    };
    const Case cases[] = {
        {0, 302, "", false},         // not followed: the first answer
        {5, 200, "arrived", false},  // three hops fit
        {2, 0, "", true},            // one hop too many: libcurl's error
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxRedirects);
        klasiolib::HttpClientParameters parameters = kltest::LoopbackClientParameters();
        parameters.maxRedirects = c.maxRedirects;
        klasiolib::HttpClient client = kltest::LoopbackClient(parameters);
        klasiolib::HttpRequest request = client.CreateRequest();
        auto record = StartGet(request, Nginx().Url("/redirect/3"));
        ASSERT_TRUE(record->WaitForFinished());
        const kltest::FinishedCall call = record->LastFinished();
        EXPECT_EQ(call.status, c.failed ? HttpRequestStatus::Failed : HttpRequestStatus::Finished);
        if (c.failed)
        {
            EXPECT_FALSE(call.errorText.empty());
            continue;
        }
        EXPECT_EQ(call.responseCode, c.expectedCode);
        // nginx's own body of a 302 is HTML; only the final answer is checked.
        if (!c.expectedBody.empty())
        {
            EXPECT_EQ(record->Body(), c.expectedBody);
        }
        EXPECT_EQ(record->headersReceived, 1);
        const std::vector<std::string> hop = request.GetResponseHeader("X-Hop");
        if (c.maxRedirects == 0)
        {
            EXPECT_EQ(hop, std::vector<std::string>{"3"});
        }
        else
        {
            EXPECT_TRUE(hop.empty()) << "headers of an earlier answer survived the redirect";
        }
    }
}

TEST_F(HttpClientNginxTest, OnlyTheClientsSchemesAreFetchedRedirectsIncluded)
{
    struct Case
    {
        const char* protocols;
        std::string url;
        bool fetched;
    };
    const Case cases[] = {
        {"http,https", Nginx().Url("/hello.txt"), true},
        {"http,https", Nginx().TlsUrl("/hello.txt"), true},
        {"http,https", "file://" + Nginx().Root() + "/hello.txt", false},
        {"https", Nginx().TlsUrl("/hello.txt"), true},
        {"https", Nginx().Url("/hello.txt"), false},
        // A redirect of the HTTPS port to the plain one.
        {"https", Nginx().TlsUrl("/to-plain"), false},
        {"http,https", Nginx().TlsUrl("/to-plain"), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.protocols) + " " + c.url);
        klasiolib::HttpClientParameters parameters = kltest::LoopbackClientParameters();
        parameters.verifyPeer = false;
        parameters.maxRedirects = 2;
        parameters.protocols = c.protocols;
        klasiolib::HttpClient client = kltest::LoopbackClient(parameters);
        klasiolib::HttpRequest request = client.CreateRequest();
        auto record = StartGet(request, c.url);
        ASSERT_TRUE(record->WaitForFinished());
        const kltest::FinishedCall call = record->LastFinished();
        if (c.fetched)
        {
            EXPECT_EQ(call.status, HttpRequestStatus::Finished);
            EXPECT_EQ(call.responseCode, 200);
            EXPECT_FALSE(record->Body().empty());
            continue;
        }
        EXPECT_EQ(call.status, HttpRequestStatus::Failed);
        EXPECT_NE(call.errorText.find(L"rotocol"), std::wstring::npos) << call.errorText;
        EXPECT_TRUE(record->Body().empty());
    }
}

TEST_F(HttpClientNginxTest, NoContentAnswerCallsHeadersReceivedOnceFromFinish)
{
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest();
    auto record = StartGet(request, Nginx().Url("/nocontent"));
    ASSERT_TRUE(record->WaitForFinished());
    EXPECT_EQ(record->LastFinished().responseCode, 204);
    EXPECT_EQ(record->LastFinished().status, HttpRequestStatus::Finished);
    EXPECT_EQ(record->headersReceived, 1);
    EXPECT_TRUE(record->Body().empty());
}

TEST_F(HttpClientNginxTest, ErrorStatusFinishesWithTheStatus)
{
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest();
    auto record = StartGet(request, Nginx().Url("/missing"));
    ASSERT_TRUE(record->WaitForFinished());
    EXPECT_EQ(record->LastFinished().status, HttpRequestStatus::Finished);
    EXPECT_EQ(record->LastFinished().responseCode, 404);
    EXPECT_EQ(record->Body(), "not here");
}

TEST_F(HttpClientNginxTest, PeerVerificationRefusesTheTestCaAndOffAcceptsIt)
{
    for (const bool verify : {true, false})
    {
        SCOPED_TRACE(verify);
        klasiolib::HttpClientParameters parameters = kltest::LoopbackClientParameters();
        parameters.verifyPeer = verify;
        klasiolib::HttpClient client = kltest::LoopbackClient(parameters);
        klasiolib::HttpRequest request = client.CreateRequest();
        auto record = StartGet(request, Nginx().TlsUrl("/hello.txt"));
        ASSERT_TRUE(record->WaitForFinished());
        const kltest::FinishedCall call = record->LastFinished();
        if (verify)
        {
            EXPECT_EQ(call.status, HttpRequestStatus::Failed);
            EXPECT_NE(call.errorText.find(L"certificate"), std::wstring::npos) << call.errorText;
            EXPECT_TRUE(record->Body().empty());
        }
        else
        {
            EXPECT_EQ(call.status, HttpRequestStatus::Finished);
            EXPECT_EQ(record->Body(), "hello from nginx\n");
        }
    }
}

TEST_F(HttpClientNginxTest, LimitOfOneRunsRequestsInStartOrder)
{
    // The client's own strand: the three requests are started from one of
    // its handlers, so B and C start while A runs (A's network events reach
    // the strand only after the starts queued before them).
    const auto strand = std::make_shared<klhelper::IOStrand>();
    klasiolib::HttpClient client =
        klasiolib::HttpClient::Create(strand, kltest::LoopbackClientParameters(1));
    auto changes = std::make_shared<std::vector<klasiolib::HttpClient::Change>>();
    auto changesMutex = std::make_shared<std::mutex>();
    client.ObserveChanges(
        [changes, changesMutex](klasiolib::HttpClient::Change change)
        {
            std::lock_guard<std::mutex> lock(*changesMutex);
            changes->push_back(change);
        });
    auto order = std::make_shared<std::vector<char>>();
    auto orderMutex = std::make_shared<std::mutex>();
    std::vector<klasiolib::HttpRequest> requests;
    std::vector<std::shared_ptr<RequestRecord>> records;
    std::vector<klasiolib::HttpRequestCallbacks> callbacksOf;
    for (const char name : {'A', 'B', 'C'})
    {
        requests.push_back(client.CreateRequest());
        auto record = std::make_shared<RequestRecord>();
        klasiolib::HttpRequestCallbacks callbacks = kltest::RecordingCallbacks(record);
        const auto recordFinished = callbacks.finished;
        callbacks.finished =
            [=](std::uint64_t d, std::uint64_t u, bool p, bool& r, const std::wstring& t)
        {
            {
                std::lock_guard<std::mutex> lock(*orderMutex);
                order->push_back(name);
            }
            recordFinished(d, u, p, r, t);
        };
        callbacksOf.push_back(callbacks);
        records.push_back(record);
    }
    std::promise<void> started;
    strand->Post(
        [&]
        {
            for (std::size_t index = 0; index < requests.size(); ++index)
            {
                requests[index].Get(Nginx().Url("/large.txt"), callbacksOf[index]);
            }
            started.set_value();
        });
    started.get_future().wait();
    for (auto& record : records)
    {
        ASSERT_TRUE(record->WaitForFinished());
    }
    EXPECT_EQ(*order, (std::vector<char>{'A', 'B', 'C'}));
    using Change = klasiolib::HttpClient::Change;
    std::lock_guard<std::mutex> lock(*changesMutex);
    // B and C wait for A; every queued request leaves the queue once, never
    // before it entered it.
    int waiting = 0;
    int queued = 0;
    for (const Change change : *changes)
    {
        waiting += change == Change::RequestQueued ? 1 : -1;
        queued += change == Change::RequestQueued ? 1 : 0;
        EXPECT_GE(waiting, 0);
    }
    EXPECT_EQ(waiting, 0);
    EXPECT_EQ(queued, 2);
}

TEST_F(HttpClientNginxTest, StartingTwiceOrAfterCancelIsRefusedWithoutChangingTheRequest)
{
    kltest::LogFileCapture log(300);
    klasiolib::HttpClient client = kltest::LoopbackClient();

    // A second start: its own `finished` hears (0, 0, false), the first runs on.
    klasiolib::HttpRequest twice = client.CreateRequest();
    auto first = StartGet(twice, Nginx().Url("/hello.txt"));
    auto second = StartGet(twice, Nginx().Url("/hello.txt"));
    ASSERT_TRUE(first->WaitForFinished());
    ASSERT_TRUE(second->WaitForFinished());
    EXPECT_EQ(first->Body(), "hello from nginx\n");
    EXPECT_EQ(second->LastFinished().downloaded, 0u);
    EXPECT_FALSE(second->LastFinished().retryPossible);
    EXPECT_TRUE(second->Body().empty());

    // Cancel before the start: Cancelled without a callback, then refused.
    klasiolib::HttpRequest cancelled = client.CreateRequest();
    cancelled.Cancel();
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return cancelled.GetStatus() == HttpRequestStatus::Cancelled; }));
    auto late = StartGet(cancelled, Nginx().Url("/hello.txt"));
    ASSERT_TRUE(late->WaitForFinished());
    EXPECT_EQ(late->LastFinished().status, HttpRequestStatus::Cancelled);
    EXPECT_TRUE(late->Body().empty());
    EXPECT_TRUE(
        log.WaitForLine("HttpRequestImpl::Enqueue: request was already cancelled (or "
                        "started more than once), status = Cancelled"));
}

TEST_F(HttpClientNginxTest, ATransferThatCannotBeSetUpFailsHard)
{
    kltest::LogFileCapture log(300);
    klasiolib::HttpRequestParameters parameters;
    parameters.timeout = boost::posix_time::seconds(-1);  // libcurl refuses it
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest(parameters);
    auto record = StartGet(request, Nginx().Url("/hello.txt"));
    ASSERT_TRUE(record->WaitForFinished());
    EXPECT_EQ(record->LastFinished().status, HttpRequestStatus::HardFailed);
    EXPECT_FALSE(record->LastFinished().retryPossible);
    EXPECT_TRUE(log.WaitForLine("CurlEasy::Setup(): curl_easy_setopt(CURLOPT_TIMEOUT) failed"));
    EXPECT_TRUE(log.WaitForLine("HttpRequestImpl::InternalStart: CurlEasy::Setup failed"));
}

// --- Against the scripted server

class HttpClientScriptedTest : public ::testing::Test
{
protected:
    void StartServer(const std::string& routes)
    {
        std::string failure;
        ASSERT_TRUE(m_server.Start(routes, failure)) << failure;
    }
    void TearDown() override { kltest::DrainIoService(); }

    std::vector<Json::Value> Requests() const
    {
        std::vector<Json::Value> requests;
        for (const std::string& line : m_server.Requests())
        {
            requests.push_back(kltest::ParseJson(line));
        }
        return requests;
    }

    kltest::ScriptedHttpServer m_server;
};

TEST_F(HttpClientScriptedTest, PostCopiesTheBodyAndPostBufferAndPostSharedSendTheirsInPlace)
{
    StartServer(R"({"/echo": [{"echo": true}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpHeaders headers;
    headers.Add("Content-Type", "application/octet-stream");
    headers.Add("X-Test", "one");

    std::string bytes("binary\0body\xff", 12);
    klasiolib::HttpRequest post = client.CreateRequest();
    auto postRecord = std::make_shared<RequestRecord>();
    post.Post(m_server.Url("/echo"), kltest::RecordingCallbacks(postRecord),
              boost::asio::buffer(bytes), headers);
    bytes.assign("overwritten!");  // the body was copied at the call

    auto streambuf = std::make_shared<boost::asio::streambuf>();
    std::ostream(streambuf.get()) << "from a streambuf";
    klasiolib::HttpRequest postBuffer = client.CreateRequest();
    auto bufferRecord = std::make_shared<RequestRecord>();
    postBuffer.PostBuffer(m_server.Url("/echo"), kltest::RecordingCallbacks(bufferRecord),
                          streambuf, headers);

    // Bytes that only their owner keeps: the request holds the owner, so
    // the bytes outlive the caller's reference (AddressSanitizer sees any
    // read after they are gone).
    auto owner = std::make_shared<std::vector<char>>(20000, 'S');
    owner->front() = '<';
    owner->back() = '>';
    klasiolib::HttpRequest postShared = client.CreateRequest();
    auto sharedRecord = std::make_shared<RequestRecord>();
    postShared.PostShared(m_server.Url("/echo"), kltest::RecordingCallbacks(sharedRecord),
                          boost::asio::buffer(*owner), owner, headers);
    const std::weak_ptr<std::vector<char>> watched = owner;
    owner.reset();
    EXPECT_FALSE(watched.expired());

    ASSERT_TRUE(postRecord->WaitForFinished());
    ASSERT_TRUE(bufferRecord->WaitForFinished());
    ASSERT_TRUE(sharedRecord->WaitForFinished());
    const Json::Value echoed = kltest::ParseJson(postRecord->Body());
    EXPECT_EQ(echoed["method"].asString(), "POST");
    EXPECT_EQ(kltest::TextFromHex(echoed["body"].asString()), std::string("binary\0body\xff", 12));
    EXPECT_EQ(kltest::RecordedHeader(echoed, "X-Test"), std::vector<std::string>{"one"});
    EXPECT_TRUE(kltest::RecordedHeader(echoed, "Expect").empty())
        << "libcurl must not wait for 100 Continue";
    EXPECT_EQ(kltest::RecordedHeader(echoed, "User-Agent"),
              std::vector<std::string>{"Mozilla/4.0 (compatible; MSIE 6.0; Quorlix)"});
    EXPECT_EQ(postRecord->LastFinished().uploaded, 12u);

    const Json::Value fromBuffer = kltest::ParseJson(bufferRecord->Body());
    EXPECT_EQ(kltest::TextFromHex(fromBuffer["body"].asString()), "from a streambuf");

    const Json::Value fromShared = kltest::ParseJson(sharedRecord->Body());
    EXPECT_EQ(kltest::TextFromHex(fromShared["body"].asString()),
              "<" + std::string(19998, 'S') + ">");
    EXPECT_EQ(sharedRecord->LastFinished().uploaded, 20000u);
}

// Bodies past libcurl's default upload buffer, and past the largest the
// client gives it, leave in several fills of that buffer: each arrives
// whole and in order.
TEST_F(HttpClientScriptedTest, BodiesLargerThanTheUploadBufferArriveWhole)
{
    StartServer(R"({"/echo": [{"echo": true}, {"echo": true}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();
    for (const std::size_t size : {std::size_t{64 * 1024 + 1}, std::size_t{2 * 1024 * 1024 + 4099}})
    {
        SCOPED_TRACE(size);
        auto owner = std::make_shared<std::vector<char>>(size);
        for (std::size_t i = 0; i < size; ++i)
        {
            (*owner)[i] = static_cast<char>(i * 31 + i / 65536);
        }
        klasiolib::HttpRequest request = client.CreateRequest();
        auto record = std::make_shared<RequestRecord>();
        request.PostShared(m_server.Url("/echo"), kltest::RecordingCallbacks(record),
                           boost::asio::buffer(*owner), owner, klasiolib::HttpHeaders());
        ASSERT_TRUE(record->WaitForFinished());
        const Json::Value echoed = kltest::ParseJson(record->Body());
        EXPECT_TRUE(kltest::TextFromHex(echoed["body"].asString()) ==
                    std::string(owner->begin(), owner->end()));
        EXPECT_EQ(record->LastFinished().uploaded, size);
    }
}

TEST_F(HttpClientScriptedTest, CallersExpectHeaderIsSentInsteadOfTheEmptyOne)
{
    StartServer(R"({"/echo": [{"echo": true}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpHeaders headers;
    headers.Add("expect", "100-continue");
    klasiolib::HttpRequest post = client.CreateRequest();
    auto record = std::make_shared<RequestRecord>();
    const std::string body = "short";
    post.Post(m_server.Url("/echo"), kltest::RecordingCallbacks(record), boost::asio::buffer(body),
              headers);
    ASSERT_TRUE(record->WaitForFinished());
    const Json::Value echoed = kltest::ParseJson(record->Body());
    EXPECT_EQ(kltest::RecordedHeader(echoed, "Expect"), std::vector<std::string>{"100-continue"});
    EXPECT_EQ(kltest::TextFromHex(echoed["body"].asString()), "short");
}

TEST_F(HttpClientScriptedTest, ChunkedBodyArrivesWholeAndInOrder)
{
    StartServer(R"({"/chunked": [{"chunks": ["first,", "second,", "third"], "chunkDelayMs": 30,
                    "headers": [["X-Empty", ""], ["X-Padded", "  value  "]]}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest();
    auto record = StartGet(request, m_server.Url("/chunked"));
    ASSERT_TRUE(record->WaitForFinished());
    EXPECT_EQ(record->Body(), "first,second,third");
    EXPECT_GE(record->chunkSizes.size(), 2u) << "the delays keep the chunks apart";
    EXPECT_EQ(record->headersReceived, 1);
    EXPECT_EQ(request.GetResponseHeader("x-empty"), std::vector<std::string>{""});
    EXPECT_EQ(request.GetResponseHeader("X-PADDED"), std::vector<std::string>{"value"});
    EXPECT_EQ(request.GetResponseHeader("transfer-encoding"), std::vector<std::string>{"chunked"});
}

// A streamed body in three pieces with a pause before the second; the
// reader counts its rewinds.
struct StreamedBody
{
    explicit StreamedBody(std::vector<std::string> pieces) : parts(std::move(pieces)) {}

    std::vector<std::string> parts;
    std::size_t next = 0;
    bool pauseBeforeSecond = true;
    bool rewindSucceeds = true;
    std::atomic<int> pauses{0};
    std::atomic<int> rewinds{0};

    std::uint64_t Length() const
    {
        std::uint64_t length = 0;
        for (const auto& part : parts)
        {
            length += part.size();
        }
        return length;
    }
    klasiolib::HttpRequest::RequestReadResponse Read(boost::asio::mutable_buffer buffer)
    {
        using Response = klasiolib::HttpRequest::RequestReadResponse;
        if (next == 1 && pauseBeforeSecond)
        {
            pauseBeforeSecond = false;
            ++pauses;
            return Response{0, Response::Pause};
        }
        if (next >= parts.size())
        {
            return Response{0, Response::End};
        }
        const std::string& part = parts[next++];
        const std::size_t size = std::min(part.size(), buffer.size());
        std::memcpy(buffer.data(), part.data(), size);
        return Response{size, Response::Data};
    }
    bool Rewind()
    {
        ++rewinds;
        next = 0;
        return rewindSucceeds;
    }
};

// Request parameters that offer a retry at any age, after 50 ms.
klasiolib::HttpRequestParameters QuickRetryParameters()
{
    klasiolib::HttpRequestParameters parameters;
    parameters.timeout = boost::posix_time::seconds(15);
    parameters.retryWindow = boost::posix_time::pos_infin;
    parameters.retryDelay = boost::posix_time::milliseconds(50);
    return parameters;
}

void StartStreamedPost(klasiolib::HttpRequest& request, const std::string& url,
                       const std::shared_ptr<RequestRecord>& record,
                       const std::shared_ptr<StreamedBody>& body)
{
    record->request = &request;
    request.PostStream(
        url, kltest::RecordingCallbacks(record), body->Length(),
        [body](boost::asio::mutable_buffer buffer) { return body->Read(buffer); },
        [body]() { return body->Rewind(); });
}

TEST_F(HttpClientScriptedTest, PostStreamPausesUntilBodiesAreResumed)
{
    StartServer(R"({"/echo": [{"echo": true}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();
    auto body =
        std::make_shared<StreamedBody>(std::vector<std::string>{"alpha-", "beta-", "gamma"});
    klasiolib::HttpRequest request = client.CreateRequest();
    auto record = std::make_shared<RequestRecord>();
    StartStreamedPost(request, m_server.Url("/echo"), record, body);
    ASSERT_TRUE(kltest::WaitUntil([&] { return body->pauses.load() == 1; }));
    // Paused: nothing ends until the bodies are resumed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(record->FinishedCount(), 0u);
    EXPECT_EQ(request.GetStatus(), HttpRequestStatus::Running);
    client.ResumeRequestBodies();
    ASSERT_TRUE(record->WaitForFinished());
    const Json::Value echoed = kltest::ParseJson(record->Body());
    EXPECT_EQ(kltest::TextFromHex(echoed["body"].asString()), "alpha-beta-gamma");
    EXPECT_EQ(kltest::RecordedHeader(echoed, "Content-Length"), std::vector<std::string>{"16"});
    EXPECT_TRUE(kltest::RecordedHeader(echoed, "Transfer-Encoding").empty())
        << "a body with a Content-Length must not be sent chunked as well";
    EXPECT_EQ(record->LastFinished().uploaded, 16u);
    EXPECT_EQ(body->rewinds.load(), 0);
}

TEST_F(HttpClientScriptedTest, ANameWhoseLookupFailedAMomentAgoFailsAtOnceUntilForgotten)
{
    StartServer(R"({"/hello": [{"status": 200, "body": "hi"}]})");
    // libcurl answers "localhost" itself, with the server's 127.0.0.1.
    const std::string url = "http://localhost:" + std::to_string(m_server.Port()) + "/hello";
    klasiolib::HttpClient client = kltest::LoopbackClient();
    // Whatever this test ends with, later tests find no name remembered.
    struct Forget
    {
        ~Forget() { klhelper::UnknownHostNames::ForgetAll(); }
    } forget;
    // The same path on another host first: each request's own host is
    // checked, never one read from an earlier URL.
    klasiolib::HttpRequest byAddress = client.CreateRequest();
    auto answered = StartGet(byAddress, m_server.Url("/hello"));
    ASSERT_TRUE(answered->WaitForFinished());
    EXPECT_EQ(answered->LastFinished().status, HttpRequestStatus::Finished);
    const std::size_t answeredCount = m_server.Requests().size();
    klhelper::UnknownHostNames::Remember("localhost");
    const std::string withLogin =
        "http://user:secret@localhost:" + std::to_string(m_server.Port()) + "/hello";
    for (const std::string& refusedUrl : {url, url + "?again", url + "#part", withLogin + "?again"})
    {
        SCOPED_TRACE(refusedUrl);
        klasiolib::HttpRequest failing = client.CreateRequest();
        auto refused = StartGet(failing, refusedUrl);
        ASSERT_TRUE(refused->WaitForFinished());
        EXPECT_EQ(refused->LastFinished().status, HttpRequestStatus::Failed);
        EXPECT_EQ(refused->LastFinished().errorText, L"Could not resolve host: localhost");
    }
    EXPECT_EQ(m_server.Requests().size(), answeredCount);

    klhelper::UnknownHostNames::ForgetAll();
    klasiolib::HttpRequest request = client.CreateRequest();
    auto record = StartGet(request, url);
    ASSERT_TRUE(record->WaitForFinished());
    EXPECT_EQ(record->LastFinished().status, HttpRequestStatus::Finished);
    EXPECT_EQ(record->Body(), "hi");
}

TEST_F(HttpClientScriptedTest, ServiceUnavailableIsRetriedAfterTheBodyWasRewound)
{
    StartServer(R"({"/busy": [{"status": 503, "body": "busy"}, {"echo": true}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest(QuickRetryParameters());
    auto body = std::make_shared<StreamedBody>(std::vector<std::string>{"once-", "again"});
    body->pauseBeforeSecond = false;
    auto record = std::make_shared<RequestRecord>();
    record->wantRetry = [](const kltest::FinishedCall& call) { return call.responseCode == 503; };
    std::atomic<std::int32_t> codeAfterScheduling{-1};
    StartStreamedPost(request, m_server.Url("/busy"), record, body);
    ASSERT_TRUE(record->WaitForFinished(1));
    if (request.GetStatus() == HttpRequestStatus::WaitForRetry)
    {
        codeAfterScheduling = request.GetResponseCode();
    }
    ASSERT_TRUE(record->WaitForFinished(2));
    std::lock_guard<std::mutex> lock(record->mutex);
    ASSERT_EQ(record->finished.size(), 2u);
    EXPECT_EQ(record->finished[0].responseCode, 503);
    EXPECT_TRUE(record->finished[0].retryPossible);
    EXPECT_EQ(record->finished[1].responseCode, 200);
    EXPECT_EQ(record->finished[1].status, HttpRequestStatus::Finished);
    EXPECT_EQ(body->rewinds.load(), 1) << "the body is rewound once, before the retry";
    EXPECT_TRUE(codeAfterScheduling == -1 || codeAfterScheduling == 0);
    // Both attempts sent the whole body; the second answer echoes it.
    const std::string last = record->body.substr(record->body.find('{'));
    EXPECT_EQ(kltest::TextFromHex(kltest::ParseJson(last)["body"].asString()), "once-again");
    EXPECT_EQ(request.GetStatus(), HttpRequestStatus::Finished);
}

TEST_F(HttpClientScriptedTest, FailedRewindEndsTheRequestFailedWithoutRetry)
{
    StartServer(R"({"/busy": [{"status": 503, "body": "busy"}, {"status": 200, "body": "ok"}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest(QuickRetryParameters());
    auto body = std::make_shared<StreamedBody>(std::vector<std::string>{"cannot-", "repeat"});
    body->pauseBeforeSecond = false;
    body->rewindSucceeds = false;
    auto record = std::make_shared<RequestRecord>();
    record->wantRetry = [](const kltest::FinishedCall&) { return true; };
    StartStreamedPost(request, m_server.Url("/busy"), record, body);
    ASSERT_TRUE(record->WaitForFinished(2));
    kltest::DrainIoService();
    std::lock_guard<std::mutex> lock(record->mutex);
    ASSERT_EQ(record->finished.size(), 2u);
    EXPECT_TRUE(record->finished[0].retryPossible);
    EXPECT_FALSE(record->finished[1].retryPossible);
    EXPECT_FALSE(record->finished[1].errorText.empty());
    EXPECT_EQ(request.GetStatus(), HttpRequestStatus::Failed);
    EXPECT_EQ(m_server.Requests().size(), 1u) << "nothing was sent again";
}

TEST_F(HttpClientScriptedTest, RetryIsOfferedOnlyInsideTheRetryWindow)
{
    StartServer(R"({"/busy": [{"status": 503, "body": "busy"}]})");
    struct Case
    {
        klasiolib::HttpDuration window;
        bool offered;
    };
    const Case cases[] = {
        {boost::posix_time::seconds(0), false},
        {klasiolib::HttpDuration(boost::posix_time::not_a_date_time), false},
        {boost::posix_time::pos_infin, true},
        {boost::posix_time::seconds(60), true},
    };
    klasiolib::HttpClient client = kltest::LoopbackClient();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(boost::posix_time::to_simple_string(c.window));
        klasiolib::HttpRequestParameters parameters;
        parameters.timeout = boost::posix_time::seconds(15);
        parameters.retryWindow = c.window;
        klasiolib::HttpRequest request = client.CreateRequest(parameters);
        auto record = StartGet(request, m_server.Url("/busy"));
        ASSERT_TRUE(record->WaitForFinished());
        EXPECT_EQ(record->LastFinished().retryPossible, c.offered);
        EXPECT_EQ(request.GetStatus(), HttpRequestStatus::Finished);
    }
}

TEST_F(HttpClientScriptedTest, CancelDuringTheRetryWaitCallsFinishedOnceMore)
{
    StartServer(R"({"/busy": [{"status": 503, "body": "busy"}]})");
    klasiolib::HttpRequestParameters parameters;
    parameters.timeout = boost::posix_time::seconds(15);
    parameters.retryWindow = boost::posix_time::pos_infin;
    parameters.retryDelay = boost::posix_time::seconds(30);
    klasiolib::HttpClient client = kltest::LoopbackClient();
    klasiolib::HttpRequest request = client.CreateRequest(parameters);
    auto record = StartGet(request, m_server.Url("/busy"));
    record->wantRetry = [](const kltest::FinishedCall&) { return true; };
    ASSERT_TRUE(record->WaitForFinished(1));
    ASSERT_TRUE(
        kltest::WaitUntil([&] { return request.GetStatus() == HttpRequestStatus::WaitForRetry; }));
    EXPECT_EQ(request.GetResponseCode(), 0);
    EXPECT_TRUE(request.GetResponseHeader("Content-Length").empty());
    request.Cancel();
    ASSERT_TRUE(record->WaitForFinished(2));
    EXPECT_EQ(record->LastFinished().status, HttpRequestStatus::Cancelled);
    EXPECT_FALSE(record->LastFinished().retryPossible);
    EXPECT_TRUE(record->LastFinished().errorText.empty());
    kltest::DrainIoService();
    EXPECT_EQ(record->FinishedCount(), 2u);
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(HttpClientScriptedTest, CancelAndDroppingTheLastHandleEndRunningRequests)
{
    StartServer(R"({"/slow": [{"delayMs": 3000, "body": "late"}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient();

    klasiolib::HttpRequest cancelled = client.CreateRequest();
    auto cancelledRecord = StartGet(cancelled, m_server.Url("/slow"));
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_server.Requests().size() == 1; }));
    cancelled.Cancel();
    ASSERT_TRUE(cancelledRecord->WaitForFinished(1, std::chrono::seconds(2)));
    EXPECT_EQ(cancelledRecord->LastFinished().status, HttpRequestStatus::Cancelled);
    EXPECT_TRUE(cancelledRecord->Body().empty());

    kltest::LogFileCapture log(300);
    auto droppedRecord = std::make_shared<RequestRecord>();
    {
        klasiolib::HttpRequest dropped = client.CreateRequest();
        dropped.Get(m_server.Url("/slow"), kltest::RecordingCallbacks(droppedRecord));
        ASSERT_TRUE(kltest::WaitUntil([&] { return m_server.Requests().size() == 2; }));
    }
    ASSERT_TRUE(droppedRecord->WaitForFinished(1, std::chrono::seconds(2)));
    EXPECT_TRUE(droppedRecord->Body().empty());
    EXPECT_TRUE(
        log.WaitForLine("HttpRequestImpl::Delete: request wasn't finished yet, cancelling"));
}

TEST_F(HttpClientScriptedTest, CancelAllDiscardsQueuedRequestsBeforeRunningOnesEnd)
{
    StartServer(R"({"/slow": [{"delayMs": 3000, "body": "late"}]})");
    kltest::LogFileCapture log(200);
    klasiolib::HttpClient client = kltest::LoopbackClient(kltest::LoopbackClientParameters(1));
    std::vector<klasiolib::HttpRequest> requests;
    requests.reserve(3);  // the records point at them
    std::vector<std::shared_ptr<RequestRecord>> records;
    for (int i = 0; i < 3; ++i)
    {
        requests.push_back(client.CreateRequest());
        records.push_back(StartGet(requests.back(), m_server.Url("/slow")));
    }
    ASSERT_TRUE(kltest::WaitUntil([&] { return m_server.Requests().size() == 1; }));
    // The starts are posted to the worker, which may have sent the first request before
    // it took the later starts: wait for them to land in the queue, never in a slot.
    ASSERT_TRUE(kltest::WaitUntil(
        [&]
        {
            return requests[1].GetStatus() == HttpRequestStatus::Enqueued &&
                   requests[2].GetStatus() == HttpRequestStatus::Enqueued;
        }))
        << "statuses " << static_cast<int>(requests[1].GetStatus()) << ", "
        << static_cast<int>(requests[2].GetStatus());
    client.CancelAllRequests();
    for (auto& record : records)
    {
        ASSERT_TRUE(record->WaitForFinished(1, std::chrono::seconds(2)));
        EXPECT_EQ(record->LastFinished().status, HttpRequestStatus::Cancelled);
    }
    kltest::DrainIoService();
    EXPECT_EQ(m_server.Requests().size(), 1u) << "a queued request started during cancel-all";
    EXPECT_TRUE(log.WaitForLine(
        "HttpClientImpl::InternalCancelAllRequests(): Discarding 2 queued requests!"));
    EXPECT_TRUE(log.WaitForLine(
        "HttpClientImpl::InternalCancelAllRequests(): Discarding 1 pending requests!"));
}

TEST_F(HttpClientScriptedTest, QueuedRequestWhoseHandleGoesLeavesTheQueueMovingOn)
{
    StartServer(R"({"/slow": [{"delayMs": 300, "body": "late"}]})");
    klasiolib::HttpClient client = kltest::LoopbackClient(kltest::LoopbackClientParameters(1));
    klasiolib::HttpRequest first = client.CreateRequest();
    auto firstRecord = StartGet(first, m_server.Url("/slow"));
    auto droppedRecord = std::make_shared<RequestRecord>();
    {
        klasiolib::HttpRequest dropped = client.CreateRequest();
        dropped.Get(m_server.Url("/slow"), kltest::RecordingCallbacks(droppedRecord));
        ASSERT_TRUE(kltest::WaitUntil([&] { return m_server.Requests().size() == 1; }));
    }
    klasiolib::HttpRequest third = client.CreateRequest();
    auto thirdRecord = StartGet(third, m_server.Url("/slow"));
    ASSERT_TRUE(droppedRecord->WaitForFinished());
    EXPECT_TRUE(droppedRecord->Body().empty());
    ASSERT_TRUE(firstRecord->WaitForFinished());
    ASSERT_TRUE(thirdRecord->WaitForFinished());
    EXPECT_EQ(thirdRecord->Body(), "late");
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST(HttpClientLifetimeTest, RequestNeverStartedLeavesWithoutCallback)
{
    klasiolib::HttpClient client = kltest::LoopbackClient();
    {
        klasiolib::HttpRequest request = client.CreateRequest();
        EXPECT_EQ(request.GetStatus(), HttpRequestStatus::Inactive);
    }
    kltest::DrainIoService();
    // A request made after that still works on the same client.
    klasiolib::HttpRequest other = client.CreateRequest();
    other.Cancel();
    EXPECT_TRUE(
        kltest::WaitUntil([&] { return other.GetStatus() == HttpRequestStatus::Cancelled; }));
}

}  // namespace
