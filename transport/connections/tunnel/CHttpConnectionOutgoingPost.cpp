#include "transport/connections/tunnel/CHttpConnectionOutgoing.h"

#include <algorithm>
#include <cstring>

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>

#include "core/logging/Logging.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/connections/tunnel/HttpTunnelWire.h"
#include "transport/connections/tunnel/TunnelCommon.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

HttpHeaders PostHeaders()
{
    HttpHeaders headers;
    headers.Add("Content-Type", tunnelwire::kOctetStream);
    return headers;
}
}  // namespace

void CHttpConnectionOutgoing::StartPost(const std::string& url, const std::string& body,
                                        bool handshake)
{
    m_WriteFinished = false;
    m_WriteRequest = m_Client->CreateRequest();
    m_WriteRequest->Post(url, Callbacks(true, handshake), boost::asio::buffer(body), PostHeaders());
}

void CHttpConnectionOutgoing::SendRawDataInternal(SendEntry entry)
{
    if (m_Stopping || m_Closing)
    {
        Log(LogFormat(L"CHttpConnectionOutgoing[%1%]::SendRawDataInternal(): Connection is "
                      L"already about to be closed.") %
                GetConnectionID(),
            klhelper::LogLevelVerbose);
        PostCompletions(entry.handlers,
                        error::make_error_code(m_Closing ? error::connection_closing
                                                         : error::connection_stopping));
        return;
    }
    bool resume = false;
    if (m_UseHttpFast && entry.buffer && entry.buffer->Size() != 0)
    {
        // The streaming POST reads the entry's buffer where it lies.
        std::lock_guard<std::mutex> lock(m_SendBufferMutex);
        m_SendBuffer.push_back({entry.buffer, 0});
        resume = m_PostPaused;
        m_PostPaused = false;
    }
    QueueData(std::move(entry));
    if (m_UseHttpFast)
    {
        if (!m_Sending)
        {
            SendFastPostInternal();
        }
        else if (resume)
        {
            m_Client->ResumeRequestBodies();
        }
        return;
    }
    if (!m_Sending)
    {
        SendPostInternal();
    }
}

void CHttpConnectionOutgoing::SendPostInternal()
{
    m_Sending = true;
    m_PostEntries = m_SendQueue.size();
    m_ProxyAuthenticate.clear();
    const std::string url = CreateUrlString(DirOut);
    m_WriteRequest = m_Client->CreateRequest(RequestParameters(kPostTimeout));
    if (m_PostEntries == 1 && m_SendQueue.front().buffer)
    {
        // The usual case, one buffer: the body is that buffer itself, which
        // its entry keeps unchanged until the POST is final.
        const std::shared_ptr<ICmdBuffer>& buffer = m_SendQueue.front().buffer;
        m_WriteRequest->PostShared(url, Callbacks(true, false),
                                   boost::asio::buffer(buffer->Data(), buffer->Size()), buffer,
                                   PostHeaders());
        return;
    }
    auto body = std::make_shared<AsioStreamBuf>();
    for (const SendEntry& entry : m_SendQueue)
    {
        if (entry.buffer)
        {
            body->commit(boost::asio::buffer_copy(
                body->prepare(entry.buffer->Size()),
                boost::asio::buffer(entry.buffer->Data(), entry.buffer->Size())));
        }
    }
    m_WriteRequest->PostBuffer(url, Callbacks(true, false), body, PostHeaders());
}

void CHttpConnectionOutgoing::SendFastPostInternal()
{
    m_Sending = true;
    m_PostBudget.store(static_cast<std::int32_t>(tunnelwire::kFastAnswerLength));
    {
        std::lock_guard<std::mutex> lock(m_SendBufferMutex);
        m_PostPaused = false;
    }
    const std::string url = CreateUrlString(DirOut);
    m_WriteRequest = m_Client->CreateRequest(RequestParameters(std::nullopt));
    auto self = Self();
    m_WriteRequest->PostStream(
        url, Callbacks(true, false), tunnelwire::kFastAnswerLength,
        [self](boost::asio::mutable_buffer destination) { return self->ReadDataCb(destination); },
        [self] { return self->RewindDataCb(); }, PostHeaders());
}

HttpRequest::RequestReadResponse CHttpConnectionOutgoing::ReadDataCb(
    boost::asio::mutable_buffer destination)
{
    std::size_t copied = 0;
    {
        std::lock_guard<std::mutex> lock(m_SendBufferMutex);
        const auto budget =
            static_cast<std::size_t>(std::max<std::int32_t>(m_PostBudget.load(), 0));
        const std::size_t wanted = std::min(destination.size(), budget);
        auto* const to = static_cast<std::uint8_t*>(destination.data());
        while (copied < wanted && !m_SendBuffer.empty())
        {
            UnsentBytes& front = m_SendBuffer.front();
            const std::size_t count =
                std::min(wanted - copied, front.buffer->Size() - front.offset);
            std::memcpy(to + copied, front.buffer->Data() + front.offset, count);
            copied += count;
            front.offset += count;
            if (front.offset == front.buffer->Size())
            {
                m_SendBuffer.pop_front();
            }
        }
        // Nothing to give while the budget lasts: the POST pauses until the
        // next bytes come.
        m_PostPaused = copied == 0 && budget > 0;
    }
    m_PostBudget.fetch_sub(static_cast<std::int32_t>(copied));
    if (copied == 0)
    {
        return {0, m_PostBudget.load() > 0 ? HttpRequest::RequestReadResponse::Pause
                                           : HttpRequest::RequestReadResponse::End};
    }
    auto self = Self();
    m_Strand.Post([self, copied] { self->DataConsumedInternal(copied); });
    return {copied, HttpRequest::RequestReadResponse::Data};
}

bool CHttpConnectionOutgoing::RewindDataCb()
{
    Log(L"CHttpConnectionOutgoing::RewindDataCb() Rewind of data requested but cannot be "
        L"fulfilled",
        klhelper::LogLevelWarning);
    return false;
}

void CHttpConnectionOutgoing::DataConsumedInternal(std::size_t count)
{
    // The buffers stay as they are (the POST may still be reading them):
    // only the count taken from the front entry moves on.
    while (count != 0 && !m_SendQueue.empty())
    {
        SendEntry& front = m_SendQueue.front();
        const std::size_t left = (front.buffer ? front.buffer->Size() : 0) - m_FrontBytesTaken;
        if (count < left)
        {
            m_FrontBytesTaken += count;
            return;
        }
        count -= left;
        m_FrontBytesTaken = 0;
        CompleteFront(1, boost::system::error_code());
    }
}

}  // namespace klasiolib
