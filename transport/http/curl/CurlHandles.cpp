#include "transport/http/curl/CurlHandles.h"

#include <mutex>

#include "core/logging/Logging.h"

namespace klasiolib
{

void CurlMultiFree::operator()(CURLM* handle) const
{
    if (handle == nullptr)
    {
        return;
    }
    const CURLMcode result = curl_multi_cleanup(handle);
    if (result != CURLM_OK && HttpLogEnabled(klhelper::LogLevelError))
    {
        klhelper::Log(klhelper::LogFormat(L"CurlMultiFree() : curl_multi_cleanup failed: %1%") %
                          curl_multi_strerror(result),
                      klhelper::LogLevelError);
    }
}

void CurlSharedFree::operator()(CURLSH* handle) const
{
    if (handle == nullptr)
    {
        return;
    }
    const CURLSHcode result = curl_share_cleanup(handle);
    if (result != CURLSHE_OK && HttpLogEnabled(klhelper::LogLevelError))
    {
        klhelper::Log(klhelper::LogFormat(L"CurlSharedFree() : curl_share_cleanup failed: %1%") %
                          curl_share_strerror(result),
                      klhelper::LogLevelError);
    }
}

void CurlEasyFree::operator()(CURL* handle) const
{
    if (handle != nullptr)
    {
        curl_easy_cleanup(handle);
    }
}

void CurlSlistFree::operator()(curl_slist* list) const
{
    if (list != nullptr)
    {
        curl_slist_free_all(list);
    }
}

long CurlSeconds(const HttpDuration& duration)
{
    if (duration.is_special())
    {
        return 0;
    }
    return static_cast<long>(duration.total_microseconds() / 1000000);
}

bool IsClassicSpace(char character)
{
    switch (character)
    {
        case ' ':
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
            return true;
        default:
            return false;
    }
}

bool HttpLogEnabled(int level)
{
    return klhelper::GetLogLevel() <= level;
}

}  // namespace klasiolib
