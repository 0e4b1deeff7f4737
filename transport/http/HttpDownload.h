#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/threads/CEvent.h"
#include "transport/http/HttpHeaders.h"
#include "transport/http/HttpRequest.h"

namespace boost
{
namespace asio
{
class const_buffer;
}
}  // namespace boost

namespace klasiolib
{

// Fetches one address with a GET on a request the caller made and writes the
// body as it arrives into a new file beside the target, which replaces the
// target only when the request finished with status 200. On any other
// outcome the new file is removed and an existing target stays as it was.
// The finished callback is called exactly once with the outcome; the
// progress callback after every chunk written.
//
// Threads: Start, Cancel and the destructor run on the caller's thread; the
// request's handlers on the I/O thread (holding the download for the call).
// The finished callback runs on the thread that ends the download: the I/O
// thread, or the one that releases a download still running.
class HttpDownload : public std::enable_shared_from_this<HttpDownload>
{
public:
    using FinishedCallback = std::function<void(bool complete)>;
    using ProgressCallback = std::function<void(std::uint64_t bytesWritten)>;

    // Keeps a copy of the request handle and creates the new file beside
    // `path` (logged, and finished from the start, when it cannot).
    static std::shared_ptr<HttpDownload> Create(const HttpRequest& request,
                                                const std::string& path);
    // The same for a file that someone outside names (`name`, one plain
    // component) in a folder the user chose: the new file is made without
    // following a link and replaces a link in the target's place rather than
    // writing through it (see platform/files/ContainedReplacementFile.h).
    static std::shared_ptr<HttpDownload> CreateBelowFolder(const HttpRequest& request,
                                                           const std::string& folder,
                                                           const std::string& name);
    // Cancels a download still running, removes its new file and calls its
    // finished callback with false, then waits for a Finish another thread
    // has begun.
    ~HttpDownload();
    HttpDownload(const HttpDownload&) = delete;
    HttpDownload& operator=(const HttpDownload&) = delete;

    // Set it before Start.
    void SetProgressCallback(ProgressCallback callback);
    // Starts the GET; without a file, calls `finished` with false at once.
    void Start(const std::string& url, FinishedCallback finished,
               const HttpHeaders& headers = HttpHeaders());
    void Cancel();

private:
    HttpDownload(const HttpRequest& request, const std::string& path);
    HttpDownload(const HttpRequest& request, const std::string& folder, const std::string& name);
    // Logs the failed open and ends the download before its start; nothing
    // when the file is open.
    void EndWithoutFile(int error);

    void ReceiveHandler(boost::asio::const_buffer chunk);
    void FinishedHandler();
    void Finish(bool success);
    // Closes the new file and moves it over the target, or removes it.
    bool CompleteFile(bool success);

    mutable std::mutex m_stateMutex;
    std::optional<HttpRequest> m_request;
    std::int32_t m_status = 0;
    struct FileCloser
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::mutex m_fileMutex;
    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::uint64_t m_bytesWritten = 0;
    klhelper::CEvent m_finishedEvent{false};
    const std::string m_path;
    std::string m_temporaryPath;
    FinishedCallback m_finished;
    ProgressCallback m_progress;
};

}  // namespace klasiolib
