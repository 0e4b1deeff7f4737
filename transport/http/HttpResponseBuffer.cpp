#include "transport/http/HttpResponseBuffer.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>

namespace klasiolib
{

std::shared_ptr<HttpResponseBuffer> HttpResponseBuffer::Create(std::int32_t limit)
{
    return std::shared_ptr<HttpResponseBuffer>(new HttpResponseBuffer(limit));
}

HttpResponseBuffer::HttpResponseBuffer(std::int32_t limit)
    : m_data(std::make_shared<boost::asio::streambuf>()), m_limit(limit)
{
}

HttpResponseBuffer::~HttpResponseBuffer() = default;

HttpRequest::ResponseReceiveCallback HttpResponseBuffer::ResponseReceiveCallback()
{
    std::weak_ptr<HttpResponseBuffer> weak = weak_from_this();
    return HttpRequest::ResponseReceiveCallback::ChunkFunction(
        [weak](boost::asio::const_buffer chunk)
        {
            if (auto self = weak.lock())
            {
                self->Append(chunk.data(), chunk.size());
            }
        });
}

void HttpResponseBuffer::Append(const void* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_truncated)
    {
        return;
    }
    // Unsigned 32-bit arithmetic on purpose: a limit of -1 leaves almost 4 GiB.
    const std::uint32_t room =
        static_cast<std::uint32_t>(m_limit) - static_cast<std::uint32_t>(m_data->size());
    if (size > room)
    {
        m_truncated = true;
        size = room;
    }
    if (size == 0)
    {
        return;
    }
    const std::size_t copied =
        boost::asio::buffer_copy(m_data->prepare(size), boost::asio::const_buffer(data, size));
    m_data->commit(copied);
    if (copied < size)
    {
        m_truncated = true;
    }
}

klhelper::ByteArrayTuple HttpResponseBuffer::GetData() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const boost::asio::const_buffer readable = m_data->data();
    return klhelper::ByteArrayTuple::Copy(readable.data(),
                                          static_cast<std::uint32_t>(readable.size()));
}

std::string HttpResponseBuffer::GetString() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const boost::asio::const_buffer readable = m_data->data();
    return std::string(static_cast<const char*>(readable.data()), readable.size());
}

}  // namespace klasiolib
