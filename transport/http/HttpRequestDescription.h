#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "transport/http/HttpHeaders.h"
#include "transport/http/HttpRequest.h"

namespace klasiolib
{

// What libcurl is asked to do for one request: built by a start call on the
// caller's thread and kept, unchanged, until the request is final (retries
// use it again).
struct HttpRequestDescription
{
    enum Method : int
    {
        Get = 0,
        Post = 1,
        Connect = 2
    };

    // A body held in memory: where it is and how long.
    struct BodyView
    {
        const char* data = nullptr;
        std::size_t size = 0;
    };

    HttpRequestDescription() = default;
    // A body that pointed into the source's own bytes points into the taken
    // bytes afterwards; one into a streambuf keeps pointer and size.
    HttpRequestDescription(HttpRequestDescription&& other) noexcept;
    HttpRequestDescription& operator=(HttpRequestDescription&& other) noexcept;
    HttpRequestDescription(const HttpRequestDescription&) = delete;
    HttpRequestDescription& operator=(const HttpRequestDescription&) = delete;

    Method method = Get;
    // For Connect: the host, ":" and the decimal port.
    std::string url;
    HttpHeaders headers;
    // PostBuffer and PostShared only: keeps the caller's bytes alive.
    std::shared_ptr<const void> bodyOwner;
    // Post only: the copied body.
    std::vector<char> bodyBytes;
    // Engaged for Post, PostBuffer and PostShared; empty for Get, Connect and
    // PostStream.
    std::optional<BodyView> body;
    // PostStream only: the announced length of the streamed body.
    std::uint64_t streamLength = 0;
};

}  // namespace klasiolib
