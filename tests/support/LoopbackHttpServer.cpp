#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace kltest
{
namespace
{

constexpr int kReadTimeoutMs = 5000;
constexpr std::size_t kMaxRequestSize = 65536;
constexpr std::size_t kMaxBodySize = 4 << 20;

const char* ReasonOf(int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

void SendAll(int connection, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t count =
            send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        if (count <= 0)
        {
            return;
        }
        sent += static_cast<std::size_t>(count);
    }
}

// The value of a header in the block, the name compared without case; empty
// when absent.
std::string HeaderValue(const std::string& headers, const std::string& name)
{
    std::string lower(headers);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t found = lower.find("\r\n" + name + ":");
    if (found == std::string::npos)
    {
        return std::string();
    }
    std::size_t start = found + 2 + name.size() + 1;
    while (start < headers.size() && headers[start] == ' ')
    {
        ++start;
    }
    return headers.substr(start, headers.find("\r\n", start) - start);
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0)
    {
        return;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
    {
        return;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        close(listener);
        return;
    }
    m_port = ntohs(address.sin_port);
    m_listener = listener;
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    if (m_stopPipe[1] >= 0)
    {
        const char stop = 's';
        (void)!write(m_stopPipe[1], &stop, 1);
    }
    if (m_thread.joinable())
    {
        m_thread.join();
    }
    for (int descriptor : {m_listener, m_stopPipe[0], m_stopPipe[1]})
    {
        if (descriptor >= 0)
        {
            close(descriptor);
        }
    }
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackHttpServer::SetAnswer(const std::string& path, const Answer& answer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[path] = answer;
}

std::vector<std::string> LoopbackHttpServer::Targets() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_targets;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int LoopbackHttpServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requestCount;
}

bool LoopbackHttpServer::WaitForStopOr(int descriptor, int timeoutMs) const
{
    pollfd fds[2] = {{m_stopPipe[0], POLLIN, 0}, {descriptor, POLLIN, 0}};
    const nfds_t count = descriptor >= 0 ? 2 : 1;
    int ready = 0;
    do
    {
        ready = poll(fds, count, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return (fds[0].revents & POLLIN) == 0;
}

void LoopbackHttpServer::Serve()
{
    while (WaitForStopOr(m_listener, -1))
    {
        const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
        {
            HandleConnection(connection);
            close(connection);
        }
    }
}

void LoopbackHttpServer::HandleConnection(int connection)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestSize)
    {
        pollfd readable{connection, POLLIN, 0};
        if (!WaitForStopOr(connection, kReadTimeoutMs) || poll(&readable, 1, 0) <= 0)
        {
            return;
        }
        const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
        {
            return;
        }
        request.append(buffer, static_cast<std::size_t>(count));
    }
    const std::size_t headerEnd = request.find("\r\n\r\n");
    if (headerEnd == std::string::npos)
    {
        return;
    }
    Request arrived;
    arrived.headers = request.substr(0, headerEnd + 2);
    const std::size_t bodyLength =
        std::strtoul(HeaderValue(arrived.headers, "content-length").c_str(), nullptr, 10);
    if (bodyLength > kMaxBodySize)
    {
        return;
    }
    arrived.body = request.substr(headerEnd + 4);
    if (arrived.body.size() < bodyLength &&
        HeaderValue(arrived.headers, "expect") == "100-continue")
    {
        SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    while (arrived.body.size() < bodyLength)
    {
        pollfd readable{connection, POLLIN, 0};
        if (!WaitForStopOr(connection, kReadTimeoutMs) || poll(&readable, 1, 0) <= 0)
        {
            return;
        }
        const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
        {
            return;
        }
        arrived.body.append(buffer, static_cast<std::size_t>(count));
    }
    arrived.body.resize(std::min(arrived.body.size(), bodyLength));
    // "GET /path HTTP/1.1"
    const std::size_t pathStart = request.find(' ');
    const std::size_t pathEnd =
        pathStart == std::string::npos ? pathStart : request.find(' ', pathStart + 1);
    const std::string path = pathEnd == std::string::npos
                                 ? std::string()
                                 : request.substr(pathStart + 1, pathEnd - pathStart - 1);
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_requestCount;
        m_targets.push_back(path);
        arrived.target = path;
        m_requests.push_back(arrived);
        // The answer of the whole target, else of its path without the query.
        auto found = m_answers.find(path);
        if (found == m_answers.end())
        {
            found = m_answers.find(path.substr(0, path.find('?')));
        }
        if (found != m_answers.end())
        {
            answer = found->second;
        }
        else
        {
            answer.status = 404;
            answer.body = "not found";
        }
    }
    if ((answer.delayMs > 0 && !WaitForStopOr(-1, answer.delayMs)) || answer.closeWithoutAnswer)
    {
        return;
    }
    std::string reply = "HTTP/1.1 " + std::to_string(answer.status) + " " +
                        ReasonOf(answer.status) +
                        "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                        "\r\nConnection: close\r\n\r\n";
    reply += answer.body.substr(0, answer.cutAfter);
    SendAll(connection, reply);
}

}  // namespace kltest
