#include "transport/connections/tunnel/CHttpConnection.h"

#include <algorithm>
#include <cstring>

#include <boost/asio/error.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "core/text/HexText.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/base/AsioLibError.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/connections/tunnel/CSelftest.h"
#include "transport/connections/tunnel/TunnelCommon.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"

namespace klasiolib
{
namespace
{

// HTTP field names and tokens are compared without regard to ASCII case,
// whatever the process's locale (a compare through the locale costs a
// facet look-up per call, several for every request the tunnel reads).
bool EqualsIgnoringAsciiCase(const std::string& text, const char* token)
{
    const auto lower = [](unsigned char c)
    { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; };
    const std::size_t length = std::strlen(token);
    if (text.size() != length)
    {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i)
    {
        if (lower(static_cast<unsigned char>(text[i])) !=
            lower(static_cast<unsigned char>(token[i])))
        {
            return false;
        }
    }
    return true;
}
using klhelper::Log;
using klhelper::LogFormat;

constexpr std::uint32_t kNewSessionHigherPacket = HttpCarrier::kFirstPacketID + 2;
constexpr std::size_t kMaxDumpedHead = 1024;
// A POST for an unknown session announcing a full fast body is not worth
// reading: it is closed at once.
constexpr std::uint32_t kFastPostLength = tunnelwire::kFastAnswerLength;

std::wstring Wide(const std::string& text)
{
    return klhelper::Utf8ToWString(text);
}
}  // namespace

CHttpConnection::CHttpConnection(const IncomingSessionFactories& factories)
    : CTcpConnectionBase(Port80, PortIndexHttp), m_Factories(factories)
{
}

CHttpConnection::~CHttpConnection() = default;

std::shared_ptr<CHttpConnection> CHttpConnection::Self()
{
    return std::static_pointer_cast<CHttpConnection>(shared_from_this());
}

std::shared_ptr<HttpCarrier> CHttpConnection::GetHttpCarrier() const
{
    return HttpCarrierOf(*this);
}

std::uint32_t CHttpConnection::SessionNumber() const
{
    const auto session = GetRemoteSession();
    return session ? static_cast<std::uint32_t>(session->GetSessionID() & 0xFFFFFFFFu) : 0;
}

void CHttpConnection::SendData(std::shared_ptr<ICmdBuffer> buffer,
                               std::vector<CompletionHandler> handlers)
{
    const auto carrier = GetHttpCarrier();
    if (!carrier)
    {
        Log(L"CHttpConnection::SendDataInternal(): m_RemoteSession is NULL",
            klhelper::LogLevelCritical);
        // Nothing can carry the bytes any more; the peer learns it at once.
        auto self = Self();
        m_Strand.Post([self] { self->CloseSocketHelper(); });
        PostCompletions(handlers, error::make_error_code(error::connection_closing));
        return;
    }
    carrier->QueueGetData(buffer->Data(), buffer->Size(), std::move(handlers));
}

bool CHttpConnection::CheckCarrierType(const std::shared_ptr<Carrier>& carrier)
{
    return AcceptsHttpCarrier(GetConnectionID(), carrier);
}

void CHttpConnection::HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer)
{
    if (m_Stopping)
    {
        // Stopping waits for the peer to close; what it still sends is dropped.
        buffer->Consume(buffer->Size());
        StartReadInternal();
        return;
    }
    while (Step(*buffer))
    {
    }
}

bool CHttpConnection::Step(ICmdBuffer& buffer)
{
    switch (m_ReadState)
    {
        case ReadState::StartRequest:
            ForgetLastRequest();
            m_ReadState = ReadState::ReadHead;
            return true;
        case ReadState::ReadHead:
            return ParseHead(buffer);
        case ReadState::EvaluateHead:
            m_ReadState = EvaluateHead();
            return true;
        case ReadState::ProcessURI:
            m_ReadState = m_RequestKind == RequestKind::Post ? ProcessPostURI() : ProcessGetURI();
            return true;
        case ReadState::ReadPostBody:
            return ContinueWith(ProcessPostData(buffer));
        case ReadState::NewSession:
            OpenRequestedSession();
            return true;
        case ReadState::SendWaitingGet:
            SendWaitingGETData(true);
            m_ReadState = NextAfterAnswer();
            return true;
        case ReadState::ResendLastGet:
            ResendWaitingGETData();
            m_ReadState = NextAfterAnswer();
            return true;
        case ReadState::ReadNext:
            m_ReadState = ReadState::StartRequest;
            StartReadInternal();
            return false;
        case ReadState::EndConnection:
            // Posted, so that it runs behind the answer's write.
            RequestStop();
            m_Head.Clear();
            buffer.Consume(buffer.Size());
            return false;
        case ReadState::FastHandshake:
            return ContinueWith(ProcessFastHandshakeData(buffer));
        case ReadState::AnswerCrossDomain:
            SendClosingAnswer(200, HttpContentType::Xml, CrossDomainPolicyBody());
            m_ReadState = ReadState::EndConnection;
            return true;
        case ReadState::DiscardBodyAndReject:
            return ContinueWith(DiscardBodyAndReject(buffer));
        case ReadState::RunSelfTest:
            m_Selftest = std::make_shared<CSelftest>();
            m_Selftest->StartSelftest(Self());
            m_ReadState = ReadState::ReadNext;
            return true;
        case ReadState::AnswerFavicon:
            SendEmptyAnswer(404, true);
            Log(L"CHttpConnection::HandleReadInternal(): Favicon requested",
                klhelper::LogLevelVerbose);
            m_ReadState = ReadState::EndConnection;
            return true;
        case ReadState::AnswerRobots:
            SendClosingAnswer(200, HttpContentType::Plain, RobotsBody());
            Log(L"CHttpConnection::HandleReadInternal(): /robots.txt requested",
                klhelper::LogLevelVerbose);
            m_ReadState = ReadState::EndConnection;
            return true;
    }
    return false;
}

void CHttpConnection::ForgetLastRequest()
{
    m_Head.Clear();
    m_RequestKind = RequestKind::None;
    m_Target = TunnelRequestTarget();
    m_CloseAfterAnswer = false;
    m_KeepAliveRequested = false;
}

bool CHttpConnection::ParseHead(ICmdBuffer& buffer)
{
    const auto outcome = m_Parser.Parse(m_Head, buffer.Data(), buffer.Size());
    if (outcome.result == HttpRequestParser::Result::NeedMore)
    {
        buffer.Consume(outcome.consumed);
        StartReadInternal();
        return false;
    }
    if (outcome.result == HttpRequestParser::Result::Bad)
    {
        LogBadHead(buffer, outcome.consumed);
        m_ReadState = ReadState::EndConnection;
        return true;
    }
    buffer.Consume(outcome.consumed);
    m_Parser.Reset();
    m_Head.uri = NormaliseTunnelUri(std::move(m_Head.uri));
    m_ReadState = ReadState::EvaluateHead;
    return true;
}

void CHttpConnection::OpenRequestedSession()
{
    NewHttpSession(m_Target.fast);
    const auto session = GetRemoteSession();
    if (session && m_Target.clientID != 0)
    {
        session->setClientID(m_Target.clientID);
    }
    m_ReadState = NextAfterAnswer();
    if (const auto carrier = GetHttpCarrier())
    {
        carrier->m_LastGetPacketID.fetch_add(1);
    }
}

void CHttpConnection::LogBadHead(const ICmdBuffer& buffer, std::size_t /*consumed*/)
{
    // The bytes of this call are still in the buffer (nothing was consumed),
    // so the dump shows the head from where this read started.
    if (klhelper::GetLogLevel() > klhelper::LogLevelInfo)
    {
        return;
    }
    const std::size_t shown = std::min(buffer.Size(), kMaxDumpedHead);
    Log(LogFormat(L"CHttpConnection::HandleReadInternal(): Http-Header could not be parsed. "
                  L"RemoteIP: %1% Buffer(max 1KiB):\n%2%") %
            klhelper::IPToString(GetRemoteIP()) % klhelper::HexDump(buffer.Data(), shown),
        klhelper::LogLevelInfo);
}

CHttpConnection::ReadState CHttpConnection::EvaluateHead()
{
    m_CloseAfterAnswer = m_Head.versionMinor == 0;
    if (m_Head.method == "POST")
    {
        // A Content-length counts only for a POST: a GET with a body has its
        // body read as the next head, which then fails.
        m_RequestKind = RequestKind::Post;
        m_ContentLength = 0;
    }
    else if (m_Head.method == "GET")
    {
        m_RequestKind = RequestKind::Get;
    }
    ReadHttpHeader();
    if (m_RequestKind == RequestKind::Post && m_ContentLength == 0)
    {
        Log(L"CHttpConnection::HandleReadInternal(): Content-length could not be parsed "
            L"successful.",
            klhelper::LogLevelWarning);
        SendEmptyAnswer(400, true);
        return ReadState::EndConnection;
    }
    if (m_RequestKind == RequestKind::None)
    {
        Log(L"CHttpConnection::HandleReadInternal(): Unknown Request-Methode: " +
                Wide(m_Head.method),
            klhelper::LogLevelInfo);
        SendEmptyAnswer(501, true);
        return ReadState::EndConnection;
    }
    if (!ParseTunnelUri(m_Head.uri, m_Target))
    {
        SendEmptyAnswer(404, true);
        return ReadState::EndConnection;
    }
    switch (m_Target.path)
    {
        case HttpPathKind::CrossDomain:
            return ReadState::AnswerCrossDomain;
        case HttpPathKind::SelfTest:
            return ReadState::RunSelfTest;
        case HttpPathKind::Favicon:
            return ReadState::AnswerFavicon;
        case HttpPathKind::Robots:
            return ReadState::AnswerRobots;
        default:
            return m_Target.sessionID != 0 ? ReadState::ProcessURI : ReadState::NewSession;
    }
}

void CHttpConnection::ReadHttpHeader()
{
    for (const HttpHeaderField& field : m_Head.fields)
    {
        if (EqualsIgnoringAsciiCase(field.name, "Content-length"))
        {
            std::uint32_t length = 0;
            if (m_RequestKind == RequestKind::Post && ParseTunnelNumber(field.value, length))
            {
                m_ContentLength = length;
            }
        }
        else if (EqualsIgnoringAsciiCase(field.name, "Connection") ||
                 EqualsIgnoringAsciiCase(field.name, "X-Connection"))
        {
            if (EqualsIgnoringAsciiCase(field.value, "keep-alive"))
            {
                m_CloseAfterAnswer = false;
                m_KeepAliveRequested = true;
            }
            else if (EqualsIgnoringAsciiCase(field.value, "close"))
            {
                m_CloseAfterAnswer = true;
                m_KeepAliveRequested = false;
            }
        }
        else if (EqualsIgnoringAsciiCase(field.name, "Expect") && m_Head.method == "POST" &&
                 EqualsIgnoringAsciiCase(field.value, "100-continue"))
        {
            Log(LogFormat(L"CHttpConnection::ReadHttpHeader(): Received Expect: 100-continue "
                          L"from %1%") %
                    klhelper::IPToString(GetRemoteIP()),
                klhelper::LogLevelWarning);
        }
    }
}

bool CHttpConnection::CheckRemoteSession()
{
    const auto current = GetRemoteSession();
    if (current && SessionNumber() == m_Target.sessionID)
    {
        return true;
    }
    const auto found = RemoteSessionManager::FindRemoteSession(m_Target.sessionID);
    if (found && found->GetDefaultCarrierType() == Carrier::Type_Http &&
        found->GetRemoteIP(CarrierType_Router) == GetRemoteIP())
    {
        if (const auto carrier = GetCarrier())
        {
            carrier->RemoveConnection(shared_from_this());
            if (SessionNumber() != 0)
            {
                Log(L"CHttpConnection::CheckRemoteSession(): Same TCP-Connection is used for "
                    L"multiple sessions",
                    klhelper::LogLevelVerbose);
            }
        }
        const auto carrier = found->GetCarrier(CarrierType_Router);
        setRemoteSessionInternal(carrier);
        if (carrier && GetCarrier() == carrier)
        {
            carrier->AddConnection(shared_from_this(), found->GetReadBufferSize());
            return true;
        }
        return false;
    }
    Log(LogFormat(L"CHttpConnection::CheckRemoteSession(): SessionID not found. SessionID=%1%") %
            m_Target.sessionID,
        klhelper::LogLevelInfo);
    return false;
}

void CHttpConnection::NewHttpSession(bool fast)
{
    if (const auto old = GetRemoteSession())
    {
        if (SessionNumber() != 0)
        {
            Log(LogFormat(L"CHttpConnection[%1%]::NewHttpSession(): New HttpSession on existing "
                          L"Http-Connection. RemoteSessionID %2%") %
                    GetConnectionID() % SessionNumber(),
                klhelper::LogLevelVerbose);
        }
        if (const auto carrier = GetCarrier())
        {
            carrier->RemoveConnection(shared_from_this());
        }
        setRemoteSessionInternal(nullptr);
    }
    const auto session = RemoteSession::CreateRemoteSession(shared_from_this(), m_Factories);
    setRemoteSessionInternal(session->GetCarrier(CarrierType_Router));
    const auto carrier = GetHttpCarrier();
    session->CreateSessionID();
    if (carrier && m_Target.packetID >= kNewSessionHigherPacket)
    {
        Log(LogFormat(L"CHttpConnection::NewHttpSession(): New session with higher packetid. "
                      L"PacketID=%1%") %
                m_Target.packetID,
            klhelper::LogLevelVerbose);
        carrier->m_LastGetPacketID.store(m_Target.packetID - 1);
    }
    if (fast && carrier)
    {
        carrier->m_FastState.store(HttpFastHandshakePending);
        m_GETRequestWaitingForData.store(true);
    }
    Answer answer;
    answer.contentType = HttpContentType::OctetStream;
    answer.body = NewSessionBody(fast, SessionNumber());
    answer.getData = m_RequestKind == RequestKind::Get;
    SendHttpResponse(std::move(answer));
}

CHttpConnection::ReadState CHttpConnection::NextAfterAnswer() const
{
    return m_CloseAfterAnswer && !m_GETRequestWaitingForData.load() ? ReadState::EndConnection
                                                                    : ReadState::ReadNext;
}

CHttpConnection::ReadState CHttpConnection::ProcessGetURI()
{
    if (!CheckRemoteSession())
    {
        SendClosingAnswer(400, HttpContentType::Html, SessionNotFoundBody());
        return ReadState::EndConnection;
    }
    const auto carrier = GetHttpCarrier();
    const std::uint32_t p = m_Target.packetID;
    if (!m_Target.data.empty())
    {
        SendEmptyAnswer(200, false);
        const std::uint32_t m = carrier->m_LastPostPacketID.load();
        if (m < p)
        {
            if (p != m + 1)
            {
                Log(LogFormat(L"CHttpConnection::ProcessGetURI(): Skipped POST-Packets (GET "
                              L"instead POST). Last received POST-packet: %1%. Current received "
                              L"GET-packet %2% ") %
                        m % p,
                    klhelper::LogLevelVerbose);
            }
            carrier->m_LastPostPacketID.store(p);
            carrier->m_LastPostPacketBytes.store(static_cast<std::uint32_t>(m_Target.data.size()));
            m_BytesToDiscard = 0;
            auto received = std::make_shared<CmdBufferImpl>(m_Target.data.size());
            std::memcpy(received->Prepare(m_Target.data.size()), m_Target.data.data(),
                        m_Target.data.size());
            received->Commit(m_Target.data.size());
            carrier->ReceiveData(received);
        }
        else
        {
            Log(LogFormat(L"CHttpConnection::ProcessGetURI(): Packet-Id for GetInsteadPost does "
                          L"not match. PacketID=%1% LastReceivedPOSTpacketID=%2% SessionID=%3%") %
                    p % m % m_Target.sessionID,
                klhelper::LogLevelVerbose);
        }
        return m_CloseAfterAnswer ? ReadState::EndConnection : ReadState::ReadNext;
    }
    const std::uint32_t last = carrier->m_LastGetPacketID.load();
    if (last < p)
    {
        if (p != last + 1)
        {
            Log(LogFormat(L"CHttpConnection::ProcessGetURI(): Skipped GET-Packets. Last received "
                          L"GET-packet %1%. Current received GET-packet %2% ") %
                    last % p,
                klhelper::LogLevelVerbose);
        }
        m_GETRequestWaitingForData.store(true);
        carrier->m_LastGetPacketID.store(p);
        return ReadState::SendWaitingGet;
    }
    if (p == last)
    {
        Log(LogFormat(L"CHttpConnection::ProcessGetURI(): ReRequested Last GET-Packet. PacketID "
                      L"%1%") %
                p,
            klhelper::LogLevelVerbose);
        m_GETRequestWaitingForData.store(true);
        return ReadState::ResendLastGet;
    }
    Log(LogFormat(L"CHttpConnection::ProcessGetURI(): Old packet-id requested. Packet-ID=%1%, last "
                  L"sent packet-id=%2%, SessionID=%3%, ConnectionID=%4% ") %
            p % last % m_Target.sessionID % GetConnectionID(),
        klhelper::LogLevelVerbose);
    Answer answer;
    answer.contentType = HttpContentType::OctetStream;
    answer.body = KeepAliveBeepFrame();
    SendHttpResponse(std::move(answer));
    return m_CloseAfterAnswer ? ReadState::EndConnection : ReadState::ReadNext;
}

CHttpConnection::ReadState CHttpConnection::ProcessPostURI()
{
    if (!CheckRemoteSession())
    {
        return m_ContentLength == kFastPostLength ? ReadState::EndConnection
                                                  : ReadState::DiscardBodyAndReject;
    }
    const auto carrier = GetHttpCarrier();
    const std::uint32_t p = m_Target.packetID;
    const std::uint32_t m = carrier->m_LastPostPacketID.load();
    if (p == m)
    {
        Log(LogFormat(L"CHttpConnection::ProcessPostURI(): Received old POST-packet again. "
                      L"Packet-ID=%1% SessionID=%2% ConnectionID=%3% ") %
                p % m_Target.sessionID % GetConnectionID(),
            klhelper::LogLevelVerbose);
        m_BytesToDiscard = carrier->m_LastPostPacketBytes.load();
    }
    else if (m < p)
    {
        if (p > m + 1)
        {
            Log(LogFormat(L"CHttpConnection::ProcessPostURI(): Skipped POST-packets. Current "
                          L"packetNo=%1% LastReceivedPacket=%2% SessionID=%3% ConnectionID=%4%") %
                    p % m % m_Target.sessionID % GetConnectionID(),
                klhelper::LogLevelVerbose);
        }
        carrier->m_LastPostPacketID.store(p);
        carrier->m_LastPostPacketBytes.store(0);
        m_BytesToDiscard = 0;
    }
    else
    {
        // The count of the last accepted packet stays: its repeat must still
        // skip what was delivered.
        Log(LogFormat(L"CHttpConnection::ProcessPostURI(): Drop POST-packet. Current packetNo=%1% "
                      L"LastReceivedPacket=%2% SessionID=%3% ConnectionID=%4% ") %
                p % m % m_Target.sessionID % GetConnectionID(),
            klhelper::LogLevelVerbose);
        m_BytesToDiscard = m_ContentLength;
    }
    return ReadState::ReadPostBody;
}

CHttpConnection::ReadState CHttpConnection::ProcessPostData(ICmdBuffer& buffer)
{
    const auto carrier = GetHttpCarrier();
    if (!carrier)
    {
        Log(L"CHttpConnection::ProcessPostData(): m_ParentCarrier is NULL",
            klhelper::LogLevelVerbose);
        return ReadState::EndConnection;
    }
    const std::int32_t fastState = carrier->m_FastState.load();
    if (fastState == HttpFastHandshakePending || fastState == HttpFastHandshakeTimedOut)
    {
        return ReadState::FastHandshake;
    }
    if (m_BytesToDiscard != 0)
    {
        // A repeat may be shorter than what its first copy delivered: the skip
        // ends with this body, so a request behind it in the buffer stays whole.
        const auto n = static_cast<std::uint32_t>(
            std::min<std::size_t>(buffer.Size(), std::min(m_BytesToDiscard, m_ContentLength)));
        buffer.Consume(n);
        m_BytesToDiscard -= n;
        m_ContentLength -= n;
        if (n != 0)
        {
            Log(LogFormat(L"CHttpConnection::ProcessPostData(): Throwing away %1% bytes of data "
                          L"from POST-Request with packet-ID %2% and sessionID %3% "
                          L"connection-ID %4%.") %
                    n % m_Target.packetID % m_Target.sessionID % GetConnectionID(),
                klhelper::LogLevelVerbose);
        }
    }
    const auto k =
        static_cast<std::uint32_t>(std::min<std::size_t>(buffer.Size(), m_ContentLength));
    carrier->m_LastPostPacketBytes.fetch_add(k);
    m_ContentLength -= k;
    ReadState next = ReadState::ReadPostBody;
    if (m_ContentLength == 0)
    {
        SendEmptyAnswer(200, false);
        next = m_CloseAfterAnswer ? ReadState::EndConnection : ReadState::ReadNext;
    }
    if (k != 0)
    {
        auto* const whole = k == buffer.Size() ? dynamic_cast<CmdBufferImpl*>(&buffer) : nullptr;
        if (whole)
        {
            // All that was read is body: the carrier takes the bytes with
            // their storage.
            carrier->ReceiveData(whole->TakeReadable());
            return next;
        }
        auto received = std::make_shared<CmdBufferImpl>(k);
        std::memcpy(received->Prepare(k), buffer.Data(), k);
        received->Commit(k);
        buffer.Consume(k);
        carrier->ReceiveData(received);
    }
    return next;
}

CHttpConnection::ReadState CHttpConnection::ProcessFastHandshakeData(ICmdBuffer& buffer)
{
    const auto carrier = GetHttpCarrier();
    if (!carrier)
    {
        return ReadState::EndConnection;
    }
    const std::int32_t entryState = carrier->m_FastState.load();
    while (buffer.Size() != 0 && m_HandshakeCount < tunnelwire::kHandshakeBytes)
    {
        const auto byte = static_cast<char>(buffer.Data()[0]);
        buffer.Consume(1);
        if (m_ContentLength != 0)
        {
            --m_ContentLength;
        }
        if (entryState == HttpFastHandshakePending)
        {
            m_HandshakeBytes[m_HandshakeCount] = byte;
            const char echo = byte == tunnelwire::kEchoBytes[m_HandshakeCount]
                                  ? tunnelwire::kEchoBytes[m_HandshakeCount]
                                  : tunnelwire::kGiveUpBytes[m_HandshakeCount];
            const auto echoByte = static_cast<std::uint8_t>(echo);
            carrier->QueueGetData(&echoByte, 1, {});
        }
        ++m_HandshakeCount;
    }
    if (m_HandshakeCount < tunnelwire::kHandshakeBytes)
    {
        return ReadState::FastHandshake;
    }
    SendEmptyAnswer(200, false);
    carrier->m_FastState.store(
        m_HandshakeBytes == tunnelwire::kEchoBytes ? HttpFastActive : HttpFastHandshakeFailed);
    return ReadState::StartRequest;
}

CHttpConnection::ReadState CHttpConnection::DiscardBodyAndReject(ICmdBuffer& buffer)
{
    const auto n =
        static_cast<std::uint32_t>(std::min<std::size_t>(buffer.Size(), m_ContentLength));
    buffer.Consume(n);
    m_ContentLength -= n;
    if (m_ContentLength != 0)
    {
        return ReadState::DiscardBodyAndReject;
    }
    SendClosingAnswer(400, HttpContentType::Html, SessionNotFoundBody());
    return ReadState::EndConnection;
}

bool CHttpConnection::ContinueWith(ReadState next)
{
    const bool waits = next == m_ReadState;
    m_ReadState = next;
    if (waits)
    {
        StartReadInternal();
        return false;
    }
    return true;
}

void CHttpConnection::RequestStop()
{
    if (!m_StopRequested)
    {
        m_StopRequested = true;
        Stop();
    }
}

std::string CHttpConnection::GetRemoteAddressText()
{
    const auto endpoint = GetSocket().socket.remote_endpoint();
    return endpoint.address().to_string();
}

}  // namespace klasiolib
