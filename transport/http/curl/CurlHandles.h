#pragma once

// Owners of the libcurl handles of the HTTP client and the few rules every
// libcurl call of it shares. For the implementation files of transport/http
// only (brings in curl.h).

#include <curl/curl.h>

#include <memory>

#include "core/files/CurlGlobal.h"
#include "transport/http/HttpParameters.h"

namespace klasiolib
{

// Each ignores a null handle; the first two log a failed clean-up at the
// error level.
struct CurlMultiFree
{
    void operator()(CURLM* handle) const;
};
struct CurlSharedFree
{
    void operator()(CURLSH* handle) const;
};
struct CurlEasyFree
{
    void operator()(CURL* handle) const;
};
struct CurlSlistFree
{
    void operator()(curl_slist* list) const;
};

using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiFree>;
using CurlShareHandle = std::unique_ptr<CURLSH, CurlSharedFree>;
using CurlEasyHandle = std::unique_ptr<CURL, CurlEasyFree>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistFree>;

// libcurl's process-wide initialisation, done once before the first handle.
using klhelper::InitialiseCurlOnce;

// A duration as libcurl's whole seconds: a special value (not-a-date-time,
// the infinities) gives 0, any other value its microseconds divided by a
// million, truncated toward zero.
long CurlSeconds(const HttpDuration& duration);

// White space of the classic "C" locale (bytes above 127 never are).
bool IsClassicSpace(char character);

// Whether a message of that level would be written (build it only then).
bool HttpLogEnabled(int level);

}  // namespace klasiolib
