#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "transport/http/HttpParameters.h"
#include "transport/http/HttpRequestDescription.h"
#include "transport/http/curl/CurlHandles.h"

namespace klhelper
{
class IOStrand;
struct TcpSocketHolder;
}  // namespace klhelper

namespace klasiolib
{

class CurlEasyHandlersInterface;
class CurlMultiShared;

// The libcurl side of one attempt of an HTTP request. Its request makes a new
// one for every attempt: Setup takes an easy handle from a multi handle, sets
// every option from the client's and the request's parameters and the
// request description, and leaves the transfer to the multi handle. libcurl's
// callbacks arrive here and go on to the request's handler interface.
//
// Ordinary requests share their client's multi handle. A connect-only
// request gets a multi handle of its own at every Setup, so that its single
// socket can be taken over once the tunnel is up.
//
// Threads: everything runs on the strand of the multi handle; no lock. After
// DetachHandlers, libcurl's callbacks make it abort the transfer (write,
// header, read) or fail the seek.
class CurlEasy
{
public:
    // An ordinary request on the client's multi handle.
    CurlEasy(CurlEasyHandlersInterface* handlers, std::shared_ptr<CurlMultiShared> multi);
    // A connect-only request, whose multi handle will run on `strand`.
    CurlEasy(CurlEasyHandlersInterface* handlers, std::shared_ptr<klhelper::IOStrand> strand);
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    // True when the handle is attached and every option is set; false after a
    // failure (logged), with everything released again. Starts with Cleanup.
    bool Setup(const HttpClientParameters& clientParameters,
               const HttpRequestParameters& requestParameters,
               const HttpRequestDescription& description);
    // Gives the easy handle back to the multi handle's pool, releases an own
    // multi handle and frees the header list.
    void Cleanup();
    void DetachHandlers() { m_handlers = nullptr; }
    CurlEasyHandlersInterface* GetHandlers() const { return m_handlers; }

    // Each empty without an easy handle, or (logged) when libcurl cannot say.
    std::optional<long> GetResponseCode() const;
    std::optional<long> GetConnectCode() const;
    std::optional<std::uint64_t> GetDownloadSize() const;
    std::optional<std::uint64_t> GetUploadSize() const;

    // Continues a body upload that the read callback paused.
    void ResumeRequestBody();
    // The connected socket of a finished connect-only transfer; null for any
    // other. Releases the own multi handle.
    std::unique_ptr<klhelper::TcpSocketHolder> ExtractConnectSocket();
    // libcurl's error text of the last failure (always terminated).
    const char* GetErrorBuffer();

    // The object stored as CURLOPT_PRIVATE.
    static CurlEasy* FromPrivate(void* pointer) { return static_cast<CurlEasy*>(pointer); }

    // --- For CurlMultiShared.
    CURL* GetHandle() const { return m_easy.get(); }
    // Holds `handle` (one held before is destroyed).
    void TakeHandle(CurlEasyHandle handle) { m_easy = std::move(handle); }
    CurlEasyHandle ReleaseHandle() { return std::move(m_easy); }

    // libcurl's callbacks; the user pointer is this object (none for debug).
    static int CurlDebugCallback(CURL* handle, curl_infotype type, char* data, size_t size,
                                 void* user);
    static size_t CurlWriteCallback(char* data, size_t size, size_t count, void* user);
    static size_t CurlHeaderCallback(char* data, size_t size, size_t count, void* user);
    static size_t CurlReadCallback(char* buffer, size_t size, size_t count, void* user);
    static int CurlSeekCallback(void* user, curl_off_t offset, int origin);

private:
    bool SetOptions(const HttpClientParameters& clientParameters,
                    const HttpRequestParameters& requestParameters,
                    const HttpRequestDescription& description);
    void BuildHeaderList(const HttpRequestDescription& description);
    template <typename T>
    std::optional<T> GetInfo(CURLINFO info, const wchar_t* message) const;
    std::optional<std::uint64_t> GetSize(CURLINFO info, const wchar_t* message) const;

    CurlEasyHandle m_easy;
    std::shared_ptr<klhelper::IOStrand> m_strand;
    const bool m_ownMulti;
    std::shared_ptr<CurlMultiShared> m_multi;
    CurlHeaderList m_headerList;
    CurlEasyHandlersInterface* m_handlers;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
};

}  // namespace klasiolib
