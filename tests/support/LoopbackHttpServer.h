#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kltest
{

// A minimal HTTP/1.1 server on 127.0.0.1 with an ephemeral port, for tests
// of download and upload code. It answers one request per connection, one connection
// at a time, on a thread of its own; paths without a set answer get 404 (an answer set for a path
// serves it with any query too). The destructor stops the server and joins the thread.
class LoopbackHttpServer
{
public:
    struct Answer
    {
        int status = 200;
        std::string body;
        // Announce the whole body but send only this many bytes, then close.
        std::size_t cutAfter = std::string::npos;
        // Wait this long before answering (ends early when the server stops).
        int delayMs = 0;
        // Close the connection without any answer.
        bool closeWithoutAnswer = false;
    };

    // One request as it arrived: the header block and the body of its
    // "Content-Length" ("Expect: 100-continue" is answered).
    struct Request
    {
        std::string target;
        std::string headers;
        std::string body;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // False when the socket could not be set up (the test should fail).
    bool IsRunning() const { return m_listener >= 0; }
    std::uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port><path>"; `path` begins with "/".
    std::string Url(const std::string& path) const;
    void SetAnswer(const std::string& path, const Answer& answer);
    int RequestCount() const;
    // The request targets (path and query) in arrival order.
    std::vector<std::string> Targets() const;
    std::vector<Request> Requests() const;

private:
    void Serve();
    void HandleConnection(int connection);
    // False when the server was stopped during the wait.
    bool WaitForStopOr(int descriptor, int timeoutMs) const;

    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    int m_requestCount = 0;
    std::vector<std::string> m_targets;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

}  // namespace kltest
