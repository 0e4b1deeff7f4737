#include "tests/support/http/PictureUploadService.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <map>
#include <mutex>

#include "core/text/Base64.h"
#include "core/wire/BCommand.h"
#include "tests/support/ProcessRunner.h"

namespace kltest
{

namespace
{

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
// Pictures of at most 1 MiB, with room for the other fields.
constexpr std::size_t kMaxBodyBytes = 4 * 1024 * 1024;
constexpr int kUploadReadTimeoutMs = 10000;
constexpr std::uint8_t kPictureClass = 30;
constexpr std::uint8_t kResultType = 1;
constexpr std::uint8_t kConfirmationType = 2;
const int kSizes[] = {16, 64, 128, 256};

// Owns one descriptor.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
        {
            close(m_fd);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string AnswerJson(int s, int e, const std::string& m)
{
    return "{\"s\":" + std::to_string(s) + ",\"e\":" + std::to_string(e) + ",\"m\":\"" + m + "\"}";
}

void WriteAll(int connection, const std::string& bytes)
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

void Respond(int connection, int status, const std::string& body)
{
    const char* reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    WriteAll(connection, "HTTP/1.1 " + std::to_string(status) + " " + reason +
                             "\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

struct Request
{
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

}  // namespace

struct PictureUploadService::State
{
    mutable std::mutex mutex;
    TokenCheck checkToken;
    ResultSender sendResult;
    Mode mode = Mode::Accept;
    // Held while the observer runs, and to replace it: once SetObserver
    // returned, the old observer runs no more (its owner may go then).
    std::mutex observerMutex;
    std::function<void(const std::string&)> observer;
    std::vector<Upload> uploads;
    std::uint32_t nextVersion = 1;
    bool stopped = false;

    void Tell(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        if (observer)
        {
            observer(line);
        }
    }
    Upload* Find(const std::string& jobID)
    {
        for (Upload& upload : uploads)
        {
            if (upload.form.jobID == jobID)
            {
                return &upload;
            }
        }
        return nullptr;
    }
};

namespace
{

// The request on the connection; none when it is malformed, too large, or
// the peer was too slow.
std::optional<Request> ReadRequest(int connection)
{
    std::string data;
    char buffer[16384];
    std::size_t headerEnd = std::string::npos;
    std::size_t wanted = std::string::npos;
    Request request;
    while (true)
    {
        if (headerEnd != std::string::npos && data.size() - headerEnd - 4 >= wanted)
        {
            request.body = data.substr(headerEnd + 4, wanted);
            return request;
        }
        pollfd ready{connection, POLLIN, 0};
        if (poll(&ready, 1, kUploadReadTimeoutMs) <= 0)
        {
            return std::nullopt;
        }
        const ssize_t count = recv(connection, buffer, sizeof buffer, 0);
        if (count <= 0)
        {
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(count));
        if (headerEnd != std::string::npos)
        {
            continue;
        }
        headerEnd = data.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
        {
            if (data.size() > kMaxHeaderBytes)
            {
                return std::nullopt;
            }
            continue;
        }
        const std::string head = data.substr(0, headerEnd);
        std::size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const auto space = first.find(' ');
        const auto secondSpace = first.find(' ', space == std::string::npos ? 0 : space + 1);
        if (space == std::string::npos || secondSpace == std::string::npos)
        {
            return std::nullopt;
        }
        request.method = first.substr(0, space);
        request.target = first.substr(space + 1, secondSpace - space - 1);
        while (lineEnd != std::string::npos)
        {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(
                start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const auto colon = line.find(':');
            if (colon != std::string::npos)
            {
                request.headers[pictureform::Lower(pictureform::Trim(line.substr(0, colon)))] =
                    pictureform::Trim(line.substr(colon + 1));
            }
        }
        const std::string length = request.headers["content-length"];
        if (length.empty() || length.size() > 9 ||
            length.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(length) > kMaxBodyBytes)
        {
            return std::nullopt;
        }
        wanted = std::stoul(length);
    }
}

// The picture as squares of the four sizes in `folder` ("16.jpg" ...), cut
// from its middle; false when ffmpeg cannot read it.
bool MakeSquares(const std::string& source, const std::string& folder)
{
    for (const int size : kSizes)
    {
        const std::string side = std::to_string(size);
        const ProcessResult made =
            RunProcess({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-vf",
                        "crop=min(iw\\,ih):min(iw\\,ih),scale=" + side + ":" + side, "-frames:v",
                        "1", "-q:v", "2", folder + "/" + side + ".jpg"});
        if (made.exitStatus != 0)
        {
            return false;
        }
    }
    return true;
}

}  // namespace

PictureUploadService::PictureUploadService(TokenCheck checkToken, ResultSender sendResult)
    : m_state(std::make_shared<State>())
{
    m_state->checkToken = std::move(checkToken);
    m_state->sendResult = std::move(sendResult);
}

PictureUploadService::~PictureUploadService()
{
    if (m_thread.joinable())
    {
        const char stop = 1;
        (void)!write(m_stopPipe[1], &stop, 1);
        m_thread.join();
    }
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stopped = true;
    }
    SetObserver(nullptr);
    for (int fd : {m_listener, m_stopPipe[0], m_stopPipe[1]})
    {
        if (fd >= 0)
        {
            close(fd);
        }
    }
}

bool PictureUploadService::Start(std::string& failure)
{
    if (!ToolAvailable("ffmpeg"))
    {
        failure = "ffmpeg is not installed (scripts/setup.sh installs it)";
        return false;
    }
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0)
    {
        failure = "no pipe";
        return false;
    }
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 ||
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listener, 16) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        failure = "the service's port did not open";
        return false;
    }
    m_port = ntohs(address.sin_port);
    // nginx speaks HTTPS and hands the uploads on; it serves the pictures
    // from its folder itself, with their content type (".jpg" as an image).
    m_nginx.extraLocations =
        "        location = /upload {\n"
        "            client_max_body_size 8m;\n"
        "            proxy_pass http://127.0.0.1:" +
        std::to_string(m_port) +
        ";\n"
        "        }\n";
    if (!m_nginx.Start(failure))
    {
        return false;
    }
    mkdir((m_nginx.Root() + "/pictures").c_str(), 0755);
    m_thread = std::thread([this] { Serve(); });
    return true;
}

std::string PictureUploadService::UploadURL() const
{
    return m_nginx.TlsUrl("/upload");
}

std::string PictureUploadService::PictureHost() const
{
    return "127.0.0.1:" + std::to_string(m_nginx.TlsPort());
}

std::string PictureUploadService::CaCertificate() const
{
    return m_nginx.CaCertificate();
}

void PictureUploadService::SetMode(Mode mode)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->mode = mode;
}

void PictureUploadService::SetObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard<std::mutex> lock(m_state->observerMutex);
    m_state->observer = std::move(observer);
}

std::vector<PictureUploadService::Upload> PictureUploadService::GetUploads() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->uploads;
}

void PictureUploadService::Serve()
{
    while (true)
    {
        pollfd ready[2] = {{m_listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR)
        {
            return;
        }
        if (ready[1].revents != 0)
        {
            return;
        }
        if (ready[0].revents == 0)
        {
            continue;
        }
        const UniqueFd connection(accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.Get() < 0)
        {
            continue;
        }
        const std::optional<Request> request = ReadRequest(connection.Get());
        if (!request)
        {
            Respond(connection.Get(), 400, AnswerJson(0, kErrorBadRequest, "unreadable request"));
            continue;
        }
        if (request->method != "POST" || request->target != "/upload")
        {
            Respond(connection.Get(), 404, AnswerJson(0, kErrorBadRequest, "no such service"));
            continue;
        }
        std::string failure;
        const auto contentType = request->headers.find("content-type");
        std::optional<PictureUploadForm> form = ParsePictureUploadForm(
            contentType == request->headers.end() ? std::string() : contentType->second,
            request->body, failure);
        if (!form)
        {
            m_state->Tell("picture refused - " + std::to_string(kErrorBadRequest) + " " + failure);
            Respond(connection.Get(), 400, AnswerJson(0, kErrorBadRequest, "bad upload"));
            continue;
        }
        const std::optional<Uploader> uploader =
            m_state->checkToken ? m_state->checkToken(form->token, form->signature) : std::nullopt;
        Mode mode = Mode::Accept;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            mode = m_state->mode;
        }
        const std::int32_t refusal = !uploader              ? kErrorToken
                                     : mode == Mode::Refuse ? kErrorRefused
                                                            : 0;
        if (refusal != 0)
        {
            m_state->Tell("picture refused " + form->jobID + " " + std::to_string(refusal));
            Respond(connection.Get(), 200,
                    AnswerJson(0, refusal,
                               refusal == kErrorToken ? "login token not accepted"
                                                      : "refused by the test service"));
            continue;
        }
        std::uint32_t version = 0;
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->uploads.push_back({*form, *uploader, std::string(), std::nullopt});
            version = m_state->nextVersion++;
        }
        m_state->Tell("picture uploaded " + uploader->name + " " + form->jobID);
        Respond(connection.Get(), 200, AnswerJson(1, 0, ""));
        shutdown(connection.Get(), SHUT_RDWR);

        // The processing, after the answer as the service's is.
        const std::string folder = m_nginx.Root() + "/pictures/" +
                                   std::to_string(uploader->accountID) + "/" +
                                   std::to_string(version);
        mkdir((m_nginx.Root() + "/pictures/" + std::to_string(uploader->accountID)).c_str(), 0755);
        mkdir(folder.c_str(), 0755);
        const std::string source = folder + "/upload";
        const bool written =
            WriteTextFile(source, std::string(form->picture.begin(), form->picture.end()));
        const bool made = mode != Mode::FailProcessing && written && MakeSquares(source, folder);
        unlink(source.c_str());
        const std::string baseURL = "https://" + PictureHost() + "/pictures/" +
                                    std::to_string(uploader->accountID) + "/" +
                                    std::to_string(version) + "/[size].jpg";
        klhelper::BCommand result(kResultType, kPictureClass, nullptr);
        result.AddParam(4, form->jobID);
        result.AddParamUInt(1, made ? 1 : 0);
        if (made)
        {
            result.AddParam(5, baseURL);
            std::lock_guard<std::mutex> lock(m_state->mutex);
            if (Upload* upload = m_state->Find(form->jobID))
            {
                upload->baseURL = baseURL;
            }
        }
        m_state->Tell("picture result " + form->jobID + " " + (made ? baseURL : "failed"));
        if (!m_state->sendResult)
        {
            continue;
        }
        const std::weak_ptr<State> weakState = m_state;
        const std::string jobID = form->jobID;
        m_state->sendResult(uploader->clientID, result,
                            [weakState, jobID](bool replied, const klhelper::BCommand& reply)
                            {
                                const std::shared_ptr<State> state = weakState.lock();
                                if (!state)
                                {
                                    return;
                                }
                                const auto commandClass =
                                    reply.GetParamUChar(klhelper::BCommand::kParamCommandClass);
                                const klhelper::ByteArrayTuple success = reply.GetParam(1);
                                const bool confirmation =
                                    replied && commandClass.first == 1 &&
                                    commandClass.second == kPictureClass &&
                                    reply.GetCommandType() == kConfirmationType &&
                                    reply.GetParamStringA(2).second == jobID &&
                                    success.Length() == 1;
                                if (!confirmation)
                                {
                                    state->Tell("picture unconfirmed " + jobID + " " +
                                                (replied ? "not-a-confirmation" : "no-reply"));
                                    return;
                                }
                                const bool succeeded = success.Data()[0] == 1;
                                {
                                    std::lock_guard<std::mutex> lock(state->mutex);
                                    if (state->stopped)
                                    {
                                        return;
                                    }
                                    if (Upload* upload = state->Find(jobID))
                                    {
                                        upload->confirmed = succeeded;
                                    }
                                }
                                state->Tell("picture confirmed " + jobID + " " +
                                            (succeeded ? "success" : "failed"));
                            });
    }
}

}  // namespace kltest
