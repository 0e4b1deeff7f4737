#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/http/NginxServer.h"
#include "tests/support/http/PictureUploadForm.h"

namespace klhelper
{
class BCommand;
}

namespace kltest
{

// The loopback picture service of the account pictures: HTTPS through nginx
// with its test authority (CaCertificate), the upload at "/upload" and the
// picture host under "/pictures/".
//
// An upload (POST, multipart) is checked as the service does: its login
// token must be one that `checkToken` confirms (signed for the service
// "KlAvatarService" by a signed-in session). Accepted, it is answered
// {"s":1,"e":0,"m":""} at once; the picture is then kept and made into
// squares of 16, 64, 128 and 256 pixels (JPEG, by ffmpeg), published at a
// new base address "https://127.0.0.1:PORT/pictures/ACCOUNT/N/[size].jpg",
// and the processing result (class 30, type 1: 4 the job ID, 1 the success,
// 5 the base address) goes to the uploading machine through `sendResult`,
// whose reply is the client's confirmation (class 30, type 2: 2 the job ID,
// 1 one byte, 1 success). A refusal answers {"s":0,...} and sends nothing;
// a failing processing sends the result with 1 = 0.
//
// It tells `observer` what it did, one line each: "picture uploaded NAME
// JOB", "picture refused JOB CODE", "picture result JOB BASE" (or "picture
// result JOB failed"), "picture confirmed JOB success|failed", "picture
// unconfirmed JOB REASON".
//
// Threads: one thread serves the connections, one at a time, and runs the
// processing after the answer went out; the confirmation arrives on the
// sender's thread. The observer and the hooks run outside the lock; none
// runs after the destructor returned except a late `sendResult`
// completion, which finds nothing. The observer runs one call at a time,
// and no more once SetObserver replaced it.
class PictureUploadService
{
public:
    struct Uploader
    {
        std::string name;
        std::uint32_t accountID = 0;
        std::uint32_t clientID = 0;
    };
    using TokenCheck = std::function<std::optional<Uploader>(
        const std::vector<std::uint8_t>& token, const std::vector<std::uint8_t>& signature)>;
    // `done` once: whether a reply came, and the reply.
    using ResultSender = std::function<void(
        std::uint32_t clientID, const klhelper::BCommand& result,
        std::function<void(bool replied, const klhelper::BCommand& reply)> done)>;

    enum class Mode
    {
        Accept,
        // Answered with "s" 0, "e" 5.
        Refuse,
        // Accepted, but the processing result says it failed.
        FailProcessing
    };

    static constexpr const char* kServiceName = "KlAvatarService";
    static constexpr std::int32_t kErrorBadRequest = 1;
    static constexpr std::int32_t kErrorToken = 2;
    static constexpr std::int32_t kErrorRefused = 5;

    PictureUploadService(TokenCheck checkToken, ResultSender sendResult);
    ~PictureUploadService();
    PictureUploadService(const PictureUploadService&) = delete;
    PictureUploadService& operator=(const PictureUploadService&) = delete;

    // False with a reason when nginx or the service's port did not start.
    bool Start(std::string& failure);

    // "https://127.0.0.1:PORT/upload".
    std::string UploadURL() const;
    // "127.0.0.1:PORT", the host of every picture address.
    std::string PictureHost() const;
    // The PEM file of the authority that signed the HTTPS certificate.
    std::string CaCertificate() const;

    void SetMode(Mode mode);
    void SetObserver(std::function<void(const std::string& line)> observer);

    struct Upload
    {
        PictureUploadForm form;
        Uploader uploader;
        std::string baseURL;  // empty until published
        std::optional<bool> confirmed;
    };
    std::vector<Upload> GetUploads() const;

    struct State;

private:
    void Serve();

    std::shared_ptr<State> m_state;
    NginxServer m_nginx;
    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_thread;
};

}  // namespace kltest
