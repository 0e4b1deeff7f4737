#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/bytes/ByteArrayTuple.h"
#include "transport/http/HttpRequest.h"

namespace klasiolib
{

// Collects a response body in memory through a receive callback, up to an
// optional limit: a chunk that does not fit is cut, and from then on the
// buffer is truncated and takes nothing more.
//
// Threads: the receive callback runs on the I/O thread, the readers on any
// thread; one lock guards the data.
class HttpResponseBuffer : public std::enable_shared_from_this<HttpResponseBuffer>
{
public:
    // `limit` is the greatest body size in bytes; -1 means none.
    static std::shared_ptr<HttpResponseBuffer> Create(std::int32_t limit = -1);
    ~HttpResponseBuffer();
    HttpResponseBuffer(const HttpResponseBuffer&) = delete;
    HttpResponseBuffer& operator=(const HttpResponseBuffer&) = delete;

    // Appends each chunk to this buffer; holds the buffer only weakly, so
    // chunks after the buffer went are dropped.
    HttpRequest::ResponseReceiveCallback ResponseReceiveCallback();

    // Copies of the bytes collected so far.
    klhelper::ByteArrayTuple GetData() const;
    std::string GetString() const;

private:
    explicit HttpResponseBuffer(std::int32_t limit);
    void Append(const void* data, std::size_t size);

    mutable std::mutex m_mutex;
    std::shared_ptr<AsioStreamBuf> m_data;
    bool m_truncated = false;
    const std::int32_t m_limit;
};

}  // namespace klasiolib
