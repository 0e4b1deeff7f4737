#include "transport/connections/tunnel/CHttpConnection.h"

#include "core/logging/Logging.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/connections/tunnel/TunnelCommon.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
using klhelper::Log;

constexpr std::uint32_t kUnlimitedAnswer = 2147483647;
}  // namespace

void CHttpConnection::SendWaitingGETData(bool measure)
{
    auto self = Self();
    m_Strand.Post([self, measure] { self->SendWaitingGETDataInternal(measure); });
}

void CHttpConnection::SendWaitingGETDataInternal(bool measure)
{
    if (!m_GETRequestWaitingForData.load())
    {
        Log(L"CHttpConnection::SendWaitingGETDataInternal(): m_GETRequestWaitingForData is false",
            klhelper::LogLevelVerbose);
        return;
    }
    const auto carrier = GetHttpCarrier();
    if (!carrier || !GetRemoteSession())
    {
        Log(L"CHttpConnection::SendWaitingGETDataInternal(): m_ParentRemoteSession or "
            L"m_ParentCarrier is NULL",
            klhelper::LogLevelError);
        return;
    }
    const bool fast = carrier->m_FastState.load() == HttpFastActive;
    const std::uint32_t limit = m_AnswerOwed != 0
                                    ? m_AnswerOwed
                                    : (fast ? tunnelwire::kFastAnswerLength : kUnlimitedAnswer);
    Answer answer;
    const std::size_t n = carrier->ReadGetData(answer.body, limit, answer.handlers);
    if (n == 0)
    {
        return;
    }
    if (n >= tunnelwire::kMeasureThreshold && measure && !fast)
    {
        answer.extraFields.emplace_back("X-Measure", "1");
    }
    answer.contentType = HttpContentType::OctetStream;
    answer.getData = true;
    carrier->StoreLastGetAnswer(reinterpret_cast<const std::uint8_t*>(answer.body.data()),
                                answer.body.size());
    SendHttpResponse(std::move(answer));
    if (m_AnswerOwed == 0)
    {
        m_GETRequestWaitingForData.store(false);
    }
}

void CHttpConnection::ResendWaitingGETData()
{
    if (!m_GETRequestWaitingForData.load())
    {
        Log(L"CHttpConnection::ResendWaitingGETData(): No GET-request waiting for data",
            klhelper::LogLevelError);
        return;
    }
    const auto carrier = GetHttpCarrier();
    const std::vector<std::uint8_t> last =
        carrier ? carrier->GetLastGetAnswer() : std::vector<std::uint8_t>();
    Answer answer;
    answer.contentType = HttpContentType::OctetStream;
    answer.body.assign(last.begin(), last.end());
    answer.getData = true;
    SendHttpResponse(std::move(answer));
    if (m_AnswerOwed == 0)
    {
        m_GETRequestWaitingForData.store(false);
    }
}

void CHttpConnection::SendEmptyAnswer(int status, bool close)
{
    Answer answer;
    answer.status = status;
    answer.close = close;
    SendHttpResponse(std::move(answer));
}

void CHttpConnection::SendClosingAnswer(int status, HttpContentType type, const std::string& body)
{
    Answer answer;
    answer.status = status;
    answer.contentType = type;
    answer.body = body;
    answer.close = true;
    SendHttpResponse(std::move(answer));
}

void CHttpConnection::SendHttpResponse(Answer answer)
{
    // The head (none for the rest of an announced body) and the part of the
    // body that goes now, written once into the buffer that is sent.
    std::string headBytes;
    std::size_t taken = 0;
    if (answer.getData && m_AnswerOwed != 0)
    {
        // The rest of an announced body follows as bare bytes.
        taken = std::min<std::size_t>(answer.body.size(), m_AnswerOwed);
        m_AnswerOwed -= static_cast<std::uint32_t>(taken);
    }
    else
    {
        HttpAnswerHead head;
        head.status = answer.status;
        head.versionMinor = m_Head.versionMinor;
        head.contentType = answer.contentType;
        head.announcedLength = static_cast<std::uint32_t>(answer.body.size());
        const auto carrier = GetHttpCarrier();
        if (answer.getData && carrier)
        {
            const std::int32_t fastState = carrier->m_FastState.load();
            if (fastState == HttpFastActive)
            {
                head.announcedLength = tunnelwire::kFastAnswerLength;
            }
            else if (fastState == HttpFastHandshakePending)
            {
                head.announcedLength = tunnelwire::kHandshakeAnswerLength;
            }
        }
        head.extraFields = answer.extraFields;
        head.close = answer.close || m_CloseAfterAnswer;
        head.keepAlive = m_Head.versionMinor == 0 && m_KeepAliveRequested;
        headBytes = BuildHttpAnswerHead(head);
        taken = std::min<std::size_t>(answer.body.size(), head.announcedLength);
        if (answer.getData)
        {
            m_AnswerOwed = head.announcedLength - static_cast<std::uint32_t>(taken);
        }
    }
    const std::size_t size = headBytes.size() + taken;
    auto buffer = std::make_shared<CmdBufferImpl>(size);
    if (size != 0)
    {
        std::uint8_t* const out = buffer->Prepare(size);
        std::memcpy(out, headBytes.data(), headBytes.size());
        std::memcpy(out + headBytes.size(), answer.body.data(), taken);
        buffer->Commit(size);
    }
    auto self = Self();
    auto handlers = std::move(answer.handlers);
    m_Strand.Post([self, buffer, handlers]() mutable
                  { self->SendDataAsio(buffer, std::move(handlers)); });
    if (answer.close)
    {
        RequestStop();
    }
}

void CHttpConnection::SendSelftestAnswer(std::string report)
{
    auto self = Self();
    m_Strand.Post([self, report] { self->SendClosingAnswer(200, HttpContentType::Html, report); });
}

}  // namespace klasiolib
