#include "core/files/LoadFileFromURL.h"

#include <curl/curl.h>
#include <stdio.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <sstream>

#include "core/files/CurlGlobal.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "platform/files/FileAccess.h"

namespace klhelper
{
namespace
{

constexpr long kDefaultTimeoutSeconds = 60;

struct EasyHandleDeleter
{
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

size_t AppendToBody(char* data, size_t size, size_t count, void* userData)
{
    static_cast<std::string*>(userData)->append(data, size * count);
    return size * count;
}

// The body of a complete answer with a 2xx status; false otherwise.
bool Download(const std::wstring& url, int timeoutSeconds, int* httpStatus,
              const std::string& caFile, std::string& body,
              const std::optional<ProxyOptions>* proxyChoice = nullptr)
{
    if (httpStatus != nullptr)
    {
        *httpStatus = 0;
    }
    InitialiseCurlOnce();
    std::unique_ptr<CURL, EasyHandleDeleter> handle(curl_easy_init());
    if (!handle)
    {
        Log(L"LoadFileFromURL: could not create a transfer", LogLevelError);
        return false;
    }
    const std::string urlText = WStringToUtf8(url);
    const long timeout = timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds;
    CURL* easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_URL, urlText.c_str());
#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
#else
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeout);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty())
    {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    }
    // Kept alive until the transfer ends: the library keeps the pointers.
    std::string proxyAddress;
    std::string proxyUser;
    std::string proxyPassword;
    const std::optional<ProxyOptions> proxy = proxyChoice ? *proxyChoice : std::nullopt;
    if (proxy)
    {
        proxyAddress = "http://" + WStringToUtf8(proxy->host) + ":" + std::to_string(proxy->port);
        curl_easy_setopt(easy, CURLOPT_PROXY, proxyAddress.c_str());
        if (proxy->user)
        {
            proxyUser = WStringToUtf8(*proxy->user);
            curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        }
        if (proxy->password)
        {
            proxyPassword = WStringToUtf8(*proxy->password);
            curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
        }
    }
    else if (proxyChoice)
    {
        // A choice of no proxy means none, whatever the environment names.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }

    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (httpStatus != nullptr)
    {
        *httpStatus = static_cast<int>(status);
    }
    if (result != CURLE_OK)
    {
        Log(LogFormat(L"LoadFileFromURL: download failed: %1%") % curl_easy_strerror(result),
            LogLevelError);
        return false;
    }
    return status >= 200 && status <= 299;
}

}  // namespace

int LoadURLIntoStream(const std::wstring& url, std::ostream& out, int timeoutSeconds,
                      int* httpStatus, const std::string& caFile)
{
    std::string body;
    if (!Download(url, timeoutSeconds, httpStatus, caFile, body))
    {
        return 1;
    }
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    return out.good() ? 0 : 1;
}

int LoadFileFromURL(const std::wstring& url, std::string& output, int timeoutSeconds,
                    int* httpStatus, const std::string& caFile)
{
    std::ostringstream stream;
    if (LoadURLIntoStream(url, stream, timeoutSeconds, httpStatus, caFile) != 0)
    {
        return 1;
    }
    output = stream.str();
    return 0;
}

int LoadFileFromURL(const std::wstring& url, std::string& output, int timeoutSeconds,
                    const std::optional<ProxyOptions>& proxy, int* httpStatus)
{
    std::string body;
    if (!Download(url, timeoutSeconds, httpStatus, std::string(), body, &proxy))
    {
        return 1;
    }
    output = std::move(body);
    return 0;
}

int LoadFileFromURL(const std::wstring& url, const std::wstring& targetPath, int timeoutSeconds,
                    int* httpStatus, const std::string& caFile)
{
    const std::string target = WStringToUtf8(targetPath);
    std::string temporaryPath;
    int error = 0;
    std::FILE* file = klplatform::CreateReplacementFile(target, temporaryPath, error);
    if (file == nullptr)
    {
        Log(LogFormat(L"LoadFileFromURL: Failed to open stream onto %1%") % targetPath,
            LogLevelError);
        return 1;
    }
    std::string body;
    bool complete = Download(url, timeoutSeconds, httpStatus, caFile, body);
    if (complete && !body.empty())
    {
        complete = std::fwrite(body.data(), 1, body.size(), file) == body.size();
    }
    complete = std::fclose(file) == 0 && complete;
    if (complete && (error = klplatform::ReplaceFile(temporaryPath, target)) != 0)
    {
        Log(LogFormat(L"LoadFileFromURL: could not replace %1% (error %2%)") % targetPath % error,
            LogLevelError);
        complete = false;
    }
    if (!complete)
    {
        std::remove(temporaryPath.c_str());
        return 1;
    }
    return 0;
}

}  // namespace klhelper
