#include "transport/http/HttpDownload.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <boost/asio/buffer.hpp>

#include "core/logging/Logging.h"
#include "platform/files/ContainedFileOpen.h"
#include "platform/files/ContainedReplacementFile.h"
#include "platform/files/FileAccess.h"

namespace klasiolib
{

using klhelper::Log;
using klhelper::LogFormat;
using klhelper::LogLevelError;

std::shared_ptr<HttpDownload> HttpDownload::Create(const HttpRequest& request,
                                                   const std::string& path)
{
    return std::shared_ptr<HttpDownload>(new HttpDownload(request, path));
}

std::shared_ptr<HttpDownload> HttpDownload::CreateBelowFolder(const HttpRequest& request,
                                                              const std::string& folder,
                                                              const std::string& name)
{
    return std::shared_ptr<HttpDownload>(new HttpDownload(request, folder, name));
}

HttpDownload::HttpDownload(const HttpRequest& request, const std::string& path)
    : m_request(request), m_path(path)
{
    int error = 0;
    m_file.reset(klplatform::CreateReplacementFile(m_path, m_temporaryPath, error));
    EndWithoutFile(error);
}

HttpDownload::HttpDownload(const HttpRequest& request, const std::string& folder,
                           const std::string& name)
    : m_request(request), m_path(klplatform::JoinBelowFolder(folder, name))
{
    int error = 0;
    m_file.reset(
        klplatform::CreateReplacementFileBelowFolder(folder, name, m_temporaryPath, error));
    EndWithoutFile(error);
}

void HttpDownload::EndWithoutFile(int error)
{
    if (m_file)
    {
        return;
    }
    if (klhelper::GetLogLevel() <= LogLevelError)
    {
        Log(LogFormat(L"HttpDownload::Open(): failed to open %1%: %2%") % m_path %
                std::error_code(error, std::generic_category()).message(),
            LogLevelError);
    }
    m_request.reset();
    m_finishedEvent.Set(1, true);
}

HttpDownload::~HttpDownload()
{
    Cancel();
    Finish(false);
    m_finishedEvent.Wait();
}

void HttpDownload::SetProgressCallback(ProgressCallback callback)
{
    m_progress = std::move(callback);
}

void HttpDownload::Start(const std::string& url, FinishedCallback finished,
                         const HttpHeaders& headers)
{
    m_finished = std::move(finished);
    std::optional<HttpRequest> request;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        request = m_request;
    }
    if (!request)
    {
        FinishedCallback callback = std::move(m_finished);
        if (callback)
        {
            callback(false);
        }
        return;
    }
    // Throws bad_weak_ptr on an object not made by Create.
    std::weak_ptr<HttpDownload> weak = shared_from_this();
    HttpRequestCallbacks callbacks;
    callbacks.receive = HttpRequest::ResponseReceiveCallback::ChunkFunction(
        [weak](boost::asio::const_buffer chunk)
        {
            if (auto self = weak.lock())
            {
                self->ReceiveHandler(chunk);
            }
        });
    // The download never asks for a retry: its request ends after one attempt.
    callbacks.finished = [weak](std::uint64_t, std::uint64_t, bool, bool&, const std::wstring&)
    {
        if (auto self = weak.lock())
        {
            self->FinishedHandler();
        }
    };
    request->Get(url, callbacks, headers);
}

void HttpDownload::Cancel()
{
    std::optional<HttpRequest> request;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        request = m_request;
    }
    if (request)
    {
        request->Cancel();
    }
}

void HttpDownload::ReceiveHandler(boost::asio::const_buffer chunk)
{
    bool isOk = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_request)
        {
            return;
        }
        if (m_status == 0)
        {
            m_status = m_request->GetResponseCode();
        }
        isOk = m_status == 200;
    }
    if (!isOk)
    {
        // The first chunk of any other answer ends the download.
        Cancel();
        Finish(false);
        return;
    }
    std::uint64_t total = 0;
    std::uint64_t position = 0;
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(m_fileMutex);
        if (!m_file)
        {
            return;
        }
        position = m_bytesWritten;
        written = std::fwrite(chunk.data(), 1, chunk.size(), m_file.get()) == chunk.size() &&
                  std::ferror(m_file.get()) == 0;
        if (written)
        {
            m_bytesWritten += chunk.size();
            total = m_bytesWritten;
        }
    }
    if (!written)
    {
        if (klhelper::GetLogLevel() <= LogLevelError)
        {
            Log(LogFormat(L"HttpDownload::ReceiveHandler(): write() failed for chunk of length %1% "
                          L"at position %2%") %
                    chunk.size() % position,
                LogLevelError);
        }
        Cancel();
        Finish(false);
        return;
    }
    if (m_progress)
    {
        m_progress(total);
    }
}

void HttpDownload::FinishedHandler()
{
    bool success = false;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_request)
        {
            return;
        }
        if (m_status == 0)
        {
            m_status = m_request->GetResponseCode();
        }
        success = m_request->GetStatus() == HttpRequestStatus::Finished && m_status == 200;
    }
    Finish(success);
}

void HttpDownload::Finish(bool success)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (!m_request)
        {
            return;
        }
        m_request.reset();
    }
    success = CompleteFile(success);
    FinishedCallback callback = std::move(m_finished);
    m_finished = nullptr;
    if (callback)
    {
        callback(success);
    }
    m_finishedEvent.Set(1, true);
}

bool HttpDownload::CompleteFile(bool success)
{
    std::lock_guard<std::mutex> lock(m_fileMutex);
    // A failed close may have lost buffered bytes: the file is not complete.
    if (m_file && std::fclose(m_file.release()) != 0)
    {
        success = false;
    }
    if (success)
    {
        const int error = klplatform::ReplaceFile(m_temporaryPath, m_path);
        if (error == 0)
        {
            return true;
        }
        if (klhelper::GetLogLevel() <= LogLevelError)
        {
            Log(LogFormat(L"HttpDownload::Finish(): replacing %1% failed: %2%") % m_path %
                    std::error_code(error, std::generic_category()).message(),
                LogLevelError);
        }
    }
    if (std::remove(m_temporaryPath.c_str()) != 0)
    {
        const std::error_code error(errno, std::generic_category());
        if (klhelper::GetLogLevel() <= LogLevelError)
        {
            Log(LogFormat(L"HttpDownload::Finish(): removing %1% failed: %2%") % m_temporaryPath %
                    error.message(),
                LogLevelError);
        }
    }
    return false;
}

}  // namespace klasiolib
