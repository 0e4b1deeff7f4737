#include "transport/http/HttpRequestDescription.h"

namespace klasiolib
{

HttpRequestDescription::HttpRequestDescription(HttpRequestDescription&& other) noexcept
{
    *this = std::move(other);
}

HttpRequestDescription& HttpRequestDescription::operator=(HttpRequestDescription&& other) noexcept
{
    if (this == &other)
    {
        return *this;
    }
    const bool intoOwnBytes =
        other.body && !other.bodyBytes.empty() && other.body->data == other.bodyBytes.data();
    method = other.method;
    url = std::move(other.url);
    headers = std::move(other.headers);
    bodyOwner = std::move(other.bodyOwner);
    bodyBytes = std::move(other.bodyBytes);
    body = other.body;
    streamLength = other.streamLength;
    if (intoOwnBytes)
    {
        body->data = bodyBytes.data();
    }
    other.body.reset();
    return *this;
}

}  // namespace klasiolib
