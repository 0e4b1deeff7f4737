#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "core/net/ProxyOptions.h"

namespace klasiolib
{

// Durations of the HTTP client, with microsecond resolution. The special
// value not-a-date-time means "none" where a field says so; positive
// infinity is an ordinary, endless duration.
using HttpDuration = boost::posix_time::time_duration;

// What one request needs to know about time-outs, retries and redirects. A
// plain value; every client holds one as the default of its requests.
struct HttpRequestParameters
{
    // Delay before a retry while the request is younger than longRetryThreshold.
    HttpDuration retryDelay = boost::posix_time::seconds(10);
    // Delay before a retry once the request's age has reached longRetryThreshold.
    HttpDuration longRetryDelay = boost::posix_time::seconds(60);
    // Limit of one transfer, in whole seconds; not-a-date-time means no limit.
    HttpDuration timeout = HttpDuration(boost::posix_time::not_a_date_time);
    // A retry is offered only while the request is younger than this; 0 and
    // not-a-date-time never offer one.
    HttpDuration retryWindow = boost::posix_time::seconds(0);
    HttpDuration longRetryThreshold = boost::posix_time::seconds(120);
    // 0: redirects are not followed; n > 0: followed, at most n.
    std::int32_t maxRedirects = 0;
};

// The configuration one client shares between its requests: the request
// defaults first, then the connection set-up, TLS and proxy.
struct HttpClientParameters : HttpRequestParameters
{
    // Limit of the connection set-up, in whole seconds; not-a-date-time
    // leaves libcurl's own default.
    HttpDuration connectTimeout = HttpDuration(boost::posix_time::not_a_date_time);
    // Requests running at the same time at most; 0 means no limit.
    std::uint32_t maxConcurrentRequests = 2;
    // TLS client certificate and key files; empty means none.
    std::string sslCertificate;
    std::string sslKey;
    // The certificate authorities a server's certificate is checked against
    // (a PEM file); empty means the system's.
    std::string caCertificateFile;
    bool verifyPeer = true;
    // Makes the peer verification depend on platform support, which this
    // platform always has: it changes nothing.
    bool verifyPeerIfSupported = false;
    // The schemes a request's address may name and a redirect may lead to,
    // as libcurl's comma-separated list. Whatever else libcurl knows (file,
    // ftp, smb ...) stays shut; an address that someone outside chose (a
    // partner's cloud file) gets "https" alone.
    std::string protocols = "http,https";
    // libcurl's debug output goes into the log at the verbose level.
    bool verbose = false;
    std::optional<klhelper::ProxyOptions> proxy;
};

// The client set-up that the product's web services share: the request
// defaults above (no retry, no redirect), a transfer and a connection set-up
// limited to 30 seconds each, two requests at a time, the peer's certificate
// checked against the system's authorities, no proxy. A caller changes only
// what its service needs.
inline HttpClientParameters ServiceClientParameters()
{
    HttpClientParameters parameters;
    parameters.timeout = boost::posix_time::seconds(30);
    parameters.connectTimeout = boost::posix_time::seconds(30);
    return parameters;
}

}  // namespace klasiolib
