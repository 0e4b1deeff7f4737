#include "transport/connections/tunnel/CHttpConnectionOutgoing.h"

#include <algorithm>
#include <cstring>

#include <boost/asio/buffer.hpp>
#include <boost/asio/streambuf.hpp>

#include "core/logging/Logging.h"
#include "core/text/HexText.h"
#include "core/text/TextConversion.h"
#include "settings/classes/AsioSettings.h"
#include "settings/network/QuorlixIDForServer.h"
#include "transport/base/AsioLibError.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/connections/ConnectionManager.h"
#include "transport/connections/tunnel/HttpTunnelWire.h"
#include "transport/connections/tunnel/TunnelCommon.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

std::wstring BodyDump(const std::uint8_t* bytes, std::size_t size)
{
    return klhelper::HexDump(bytes, std::min(size, tunnelwire::kMaxLoggedBody));
}

bool IsSuccessCode(std::int32_t code)
{
    return code == 200 || code == 204;
}

std::uint32_t OwnMachineID()
{
    const auto settings = GetTransportSettings();
    return settings ? static_cast<std::uint32_t>(
                          klshared::GetQuorlixIDForServer(*settings, std::wstring()))
                    : 0;
}
}  // namespace

std::shared_ptr<CHttpConnectionOutgoing> CHttpConnectionOutgoing::Create(bool useHttpFast)
{
    return std::make_shared<CHttpConnectionOutgoing>(useHttpFast);
}

CHttpConnectionOutgoing::CHttpConnectionOutgoing(bool useHttpFast)
    : CTcpConnectionBase(Port80, PortIndexHttp), m_UseHttpFast(useHttpFast)
{
}

CHttpConnectionOutgoing::~CHttpConnectionOutgoing() = default;

std::shared_ptr<CHttpConnectionOutgoing> CHttpConnectionOutgoing::Self()
{
    return std::static_pointer_cast<CHttpConnectionOutgoing>(shared_from_this());
}

std::shared_ptr<HttpCarrier> CHttpConnectionOutgoing::GetHttpCarrier() const
{
    return HttpCarrierOf(*this);
}

const HttpRequest* CHttpConnectionOutgoing::RequestOf(bool isPost) const
{
    const auto& request = isPost ? m_WriteRequest : m_ReadRequest;
    return request ? &*request : nullptr;
}

void CHttpConnectionOutgoing::StartRead()
{
    auto self = Self();
    m_Strand.Dispatch([self] { self->StartReadInternal(); });
}

void CHttpConnectionOutgoing::Stop()
{
    if (m_StopQueued.exchange(true))
    {
        return;
    }
    auto self = Self();
    m_Strand.Post([self] { self->StopInternal(); });
}

void CHttpConnectionOutgoing::Close(bool /*afterQueuedData*/)
{
    if (m_CloseQueued.exchange(true))
    {
        return;
    }
    auto self = Self();
    m_Strand.Dispatch([self] { self->CloseInternal(); });
}

void CHttpConnectionOutgoing::SendData(std::shared_ptr<ICmdBuffer> buffer,
                                       std::vector<CompletionHandler> handlers)
{
    if (m_ConnectState.load() != HttpOutConnected)
    {
        Log(LogFormat(L"CHttpConnectionOutgoing::SendRawData(): Could not send data because "
                      L"connection is not connected. ConnectionID: %1%") %
                GetConnectionID(),
            klhelper::LogLevelWarning);
        PostCompletions(handlers, error::make_error_code(error::connection_closing));
        return;
    }
    auto self = Self();
    SendEntry entry{std::move(buffer), std::move(handlers)};
    m_Strand.Dispatch([self, entry]() mutable { self->SendRawDataInternal(std::move(entry)); });
}

void CHttpConnectionOutgoing::QueueData(SendEntry entry)
{
    m_SendQueue.push_back(std::move(entry));
    m_SendQueueCount.store(m_SendQueue.size());
}

void CHttpConnectionOutgoing::ClearSendQueueWithError(const boost::system::error_code& error)
{
    std::deque<SendEntry> dropped;
    dropped.swap(m_SendQueue);
    m_SendQueueCount.store(0);
    m_PostEntries = 0;
    m_FrontBytesTaken = 0;
    {
        std::lock_guard<std::mutex> lock(m_SendBufferMutex);
        m_SendBuffer.clear();
    }
    for (SendEntry& entry : dropped)
    {
        PostCompletions(entry.handlers, error);
    }
}

bool CHttpConnectionOutgoing::CheckCarrierType(const std::shared_ptr<Carrier>& carrier)
{
    return AcceptsHttpCarrier(GetConnectionID(), carrier);
}

void CHttpConnectionOutgoing::HandleReadInternal(const std::shared_ptr<ICmdBuffer>& /*buffer*/)
{
    Log(L"CHttpConnectionOutgoing::HandleReadInternal(): NOT IMPLEMENTED",
        klhelper::LogLevelCritical);
}

void CHttpConnectionOutgoing::ResetTimeout()
{
    Log(L"CHttpConnectionOutgoing::ResetTimeout(): NOT IMPLEMENTED", klhelper::LogLevelCritical);
}

std::string CHttpConnectionOutgoing::CreateUrlString(int dir)
{
    const auto carrier = GetHttpCarrier();
    if ((dir != DirIn && dir != DirOut) || !carrier)
    {
        Log(LogFormat(L"CHttpConnectionOutgoing::CreateUrlString(): Invalid RequestDir %1%") % dir,
            klhelper::LogLevelCritical);
        return std::string();
    }
    auto& counter = dir == DirOut ? carrier->m_LastPostPacketID : carrier->m_LastGetPacketID;
    const std::uint32_t packet = counter.fetch_add(1) + 1;
    return BuildTunnelUrl(m_Host, dir == DirOut, m_SessionID, m_UseHttpFast, OwnMachineID(),
                          packet);
}

HttpRequestParameters CHttpConnectionOutgoing::RequestParameters(
    std::optional<std::chrono::seconds> timeout) const
{
    HttpRequestParameters parameters = m_Client->GetParameters();
    parameters.timeout = timeout ? HttpDuration(boost::posix_time::seconds(timeout->count()))
                                 : HttpDuration(boost::posix_time::not_a_date_time);
    return parameters;
}

HttpRequestCallbacks CHttpConnectionOutgoing::Callbacks(bool isPost, bool handshake)
{
    auto self = Self();
    HttpRequestCallbacks callbacks;
    callbacks.receive = HttpRequest::ResponseReceiveCallback::ChunkFunction(
        [self, isPost](boost::asio::const_buffer chunk)
        { self->WriteCb(isPost, static_cast<const std::uint8_t*>(chunk.data()), chunk.size()); });
    callbacks.headersReceived = [self, isPost] { self->HeaderCb(isPost); };
    callbacks.finished = [self, isPost, handshake](std::uint64_t downloaded, std::uint64_t uploaded,
                                                   bool, bool& retry, const std::wstring&)
    {
        // The client is made without retries; a tunnel request is never repeated.
        retry = false;
        if (handshake)
        {
            self->TransferHandshakeFinishedCb(isPost, downloaded, uploaded);
        }
        else
        {
            self->TransferFinishedCb(isPost, downloaded, uploaded);
        }
    };
    return callbacks;
}

void CHttpConnectionOutgoing::StartConnect(const std::optional<klhelper::ProxyOptions>& proxy,
                                           std::uint32_t connectTimeoutSeconds)
{
    const HttpClientParameters parameters = TunnelClientParameters(proxy, connectTimeoutSeconds);
    // The client runs on this connection's strand, so every callback of its
    // requests does too. The strand handle keeps the connection alive for
    // as long as the client lives.
    std::shared_ptr<klhelper::IOStrand> strand(shared_from_this(), &m_Strand);
    m_Client = HttpClient::Create(std::move(strand), parameters);
    RestartConnectInternal();
}

void CHttpConnectionOutgoing::RestartConnectInternal()
{
    if (!GetCarrier() || !GetRemoteSession())
    {
        Log(L"CHttpConnectionOutgoing::RestartConnectInternal(): remoteSession is NULL",
            klhelper::LogLevelInfo);
        CloseInternal();
        return;
    }
    m_ConnectState.store(HttpOutConnecting);
    m_FastAttempt = m_UseHttpFast;
    if (m_UseHttpFast)
    {
        m_HandshakeState = AwaitSessionHeader;
        m_ReadFinished = false;
    }
    const std::string url = CreateUrlString(DirIn);
    m_ReadRunning = true;
    m_ProxyAuthenticate.clear();
    m_ReadRequest = m_Client->CreateRequest(RequestParameters(kFirstGetTimeout));
    m_ReadRequest->Get(url, Callbacks(false, m_UseHttpFast));
}

void CHttpConnectionOutgoing::StartReadInternal()
{
    if (!GetCarrier() || !GetRemoteSession())
    {
        Log(L"CHttpConnectionOutgoing::StartReadInternal(): remoteSession is NULL",
            klhelper::LogLevelInfo);
        CloseInternal();
        return;
    }
    if (m_Stopping || !m_Client)
    {
        return;
    }
    if (m_ReadRunning)
    {
        m_ReadWanted = true;
        return;
    }
    m_ReadRunning = true;
    m_ReadWanted = false;
    m_ProxyAuthenticate.clear();
    const std::string url = CreateUrlString(DirIn);
    m_ReadRequest = m_Client->CreateRequest(RequestParameters(
        m_UseHttpFast ? std::nullopt : std::optional<std::chrono::seconds>(kLongPollTimeout)));
    m_ReadRequest->Get(url, Callbacks(false, false));
}

void CHttpConnectionOutgoing::WriteCb(bool isPost, const std::uint8_t* bytes, std::size_t size)
{
    const auto carrier = GetHttpCarrier();
    if (!carrier || !GetRemoteSession())
    {
        Log(L"CHttpConnectionOutgoing::WriteCb(): m_ParentRemoteSession or m_ParentCarrier is NULL",
            klhelper::LogLevelInfo);
        CloseInternal();
        return;
    }
    const HttpRequest* request = RequestOf(isPost);
    const std::int32_t code = request ? request->GetResponseCode() : 0;
    if (code == 200)
    {
        const std::int32_t state = m_ConnectState.load();
        if (state == HttpOutConnected)
        {
            auto received = std::make_shared<CmdBufferImpl>(size);
            std::memcpy(received->Prepare(size), bytes, size);
            received->Commit(size);
            carrier->ReceiveData(received);
            if (!m_Stopping && !carrier->HasReceivedEndSession() &&
                !carrier->IsShutdownGracefully())
            {
                StartReadInternal();
            }
        }
        else if (state == HttpOutConnecting)
        {
            m_TimeoutTimer.Cancel();
            if (m_FastAttempt)
            {
                ConnectHttpFastInternal(size, bytes);
            }
            else
            {
                ConnectHttpInternal(size, bytes);
            }
        }
        else
        {
            Log(LogFormat(L"CHttpConnectionOutgoing::WriteCallbackFunc(): Invalid state %1%") %
                    state,
                klhelper::LogLevelCritical);
            carrier->EndCarrier(true, nullptr);
        }
        return;
    }
    if (code == 407)
    {
        // The end of the request decides (HandleTransferError).
        return;
    }
    Log(LogFormat(L"CHttpConnectionOutgoing::WriteCb(): Response code %1% indicates error. "
                  L"RemoteIP %2%. Response-body(max 1KiB):\n%3%") %
            code % klhelper::Utf8ToWString(m_Host) % BodyDump(bytes, size),
        klhelper::LogLevelInfo);
    carrier->EndCarrier(true, nullptr);
}

void CHttpConnectionOutgoing::HeaderCb(bool isPost)
{
    const HttpRequest* request = RequestOf(isPost);
    if (!request)
    {
        return;
    }
    const auto values = request->GetResponseHeader(kProxyAuthenticateHeader);
    if (!values.empty())
    {
        m_ProxyAuthenticate = klhelper::Utf8ToWString(values.front());
    }
}

void CHttpConnectionOutgoing::ConnectHttpInternal(std::size_t count, const std::uint8_t* bytes)
{
    std::uint32_t sessionID = 0;
    if (!ReadNormalSessionHeader(bytes, count, sessionID))
    {
        Log(L"CHttpConnectionOutgoing::ConnectHttpInternal(): Received wrong data (End "
            L"Connection):\n" +
                BodyDump(bytes, count),
            klhelper::LogLevelVerbose);
        if (const auto carrier = GetCarrier())
        {
            carrier->EndCarrier(true, nullptr);
        }
        return;
    }
    m_SessionID = sessionID;
    if (m_SessionID == 0)
    {
        // A server that gives no session number would leave the attempt
        // hanging for ever.
        ReportConnectResult(ConnectResult::Failed);
        return;
    }
    m_ConnectState.store(HttpOutConnected);
    Log(LogFormat(L"CHttpConnectionOutgoing::ConnectHttpInternal(): Connect to %1%:%2% was "
                  L"successful") %
            klhelper::Utf8ToWString(m_Host) % m_RemotePort.load(),
        klhelper::LogLevelVerbose);
    ReportConnectResult(ConnectResult::Connected);
}

bool CHttpConnectionOutgoing::ExtractSessionID(const std::uint8_t* digits)
{
    std::uint32_t sessionID = 0;
    if (ReadSessionNumber(digits, sessionID))
    {
        m_SessionID = sessionID;
        return true;
    }
    Log(L"CHttpConnectionOutgoing::ExtractSessionID(): bad lexical cast. End Connection",
        klhelper::LogLevelError);
    if (const auto carrier = GetCarrier())
    {
        carrier->EndCarrier(true, nullptr);
    }
    return false;
}

void CHttpConnectionOutgoing::ConnectHttpFastInternal(std::size_t count, const std::uint8_t* bytes)
{
    if (m_HandshakeState == HandshakeDone && !m_UseHttpFast)
    {
        // The rest of a handshake answer that was given up already.
        return;
    }
    std::size_t position = 0;
    while (position < count)
    {
        switch (m_HandshakeState)
        {
            case AwaitSessionHeader:
                if (!TakeFastSessionHeader(bytes + position, count - position))
                {
                    return;
                }
                position += tunnelwire::kFastSessionHeaderSize;
                break;
            case AwaitEcho1:
            case AwaitEcho2:
            {
                const char expected = m_HandshakeState == AwaitEcho1 ? '1' : '2';
                m_HandshakeState =
                    bytes[position] == expected ? m_HandshakeState + 1 : HandshakeMismatch;
                ++position;
                break;
            }
            case AwaitEcho3:
                if (bytes[position] == '3')
                {
                    m_HandshakeState = HandshakeDone;
                    Log(LogFormat(L"CHttpConnectionOutgoing::ConnectHttpFastInternal(): Connect "
                                  L"HttpFast to %1%:%2% was successful") %
                            klhelper::Utf8ToWString(m_Host) % m_RemotePort.load(),
                        klhelper::LogLevelInfo);
                    m_HttpFastActive.store(true);
                    ++position;
                    break;
                }
                // A wrong third byte fails the handshake at once.
                [[fallthrough]];
            default:
                Log(LogFormat(L"CHttpConnectionOutgoing::ConnectHttpFastInternal(): Connect "
                              L"HttpFast to %1%:%2% has failed") %
                        klhelper::Utf8ToWString(m_Host) % m_RemotePort.load(),
                    klhelper::LogLevelInfo);
                m_UseHttpFast = false;
                m_HandshakeState = HandshakeDone;
                return;
        }
    }
}

// The first chunk of a fast handshake's answer: its session header. False
// when the handshake needs no more of this chunk (the carrier ended, the
// echo sent, or the session ID refused); true when fast mode was given up
// and the bytes after the header are read on.
bool CHttpConnectionOutgoing::TakeFastSessionHeader(const std::uint8_t* bytes, std::size_t left)
{
    if (!HasFastSessionHeaderPrefix(bytes, left))
    {
        Log(L"CHttpConnectionOutgoing::ConnectHttpFastInternal(): Received wrong data "
            L"(End Connection):\n" +
                BodyDump(bytes, left),
            klhelper::LogLevelVerbose);
        if (const auto carrier = GetCarrier())
        {
            carrier->EndCarrier(true, nullptr);
        }
        return false;
    }
    if (!ExtractSessionID(bytes + 6))
    {
        return false;
    }
    if (left == tunnelwire::kFastSessionHeaderSize)
    {
        m_HandshakeState = AwaitEcho1;
        const std::string url = CreateUrlString(DirOut);
        StartPost(url, tunnelwire::kEchoBytes, true);
        return false;
    }
    // Echo bytes in the header's chunk cannot be the server's answer to an
    // echo not yet sent: fast mode is given up.
    m_HandshakeState = HandshakeDone;
    const std::string url = CreateUrlString(DirOut);
    m_UseHttpFast = false;
    SendHandshakeAbortPost(url);
    return true;
}

void CHttpConnectionOutgoing::SendHandshakeAbortPost(const std::string& url)
{
    StartPost(url, tunnelwire::kGiveUpBytes, true);
}

void CHttpConnectionOutgoing::TransferHandshakeFinishedCb(bool isPost, std::uint64_t downloaded,
                                                          std::uint64_t uploaded)
{
    const HttpRequest* request = RequestOf(isPost);
    const HttpRequestStatus status = request ? request->GetStatus() : HttpRequestStatus::Cancelled;
    const std::int32_t code = request ? request->GetResponseCode() : 0;
    Log(LogFormat(L"CHttpConnectionOutgoing::TransferHandshakeFinishedCb(): HttpFastHandshake "
                  L"finished. TranserResult %1% uploadSize %2% downloadSize %3% httpResponseCode "
                  L"%4% UseHttpFast %5% isPost %6%") %
            static_cast<int>(status) % uploaded % downloaded % code % m_UseHttpFast % isPost,
        klhelper::LogLevelVerbose);
    if (isPost)
    {
        m_WriteFinished = true;
    }
    else
    {
        m_ReadFinished = true;
        m_ReadRunning = false;
    }
    if (m_Stopping)
    {
        if (m_ConnectState.load() == HttpOutConnecting)
        {
            ReportConnectResult(ConnectResult::Failed);
        }
        return;
    }
    if (status == HttpRequestStatus::Finished && IsSuccessCode(code))
    {
        if (m_ConnectState.load() == HttpOutConnecting && m_HandshakeState == HandshakeDone &&
            m_ReadFinished && m_WriteFinished)
        {
            m_ConnectState.store(HttpOutConnected);
            ReportConnectResult(ConnectResult::Connected);
        }
        if (!isPost)
        {
            StartReadInternal();
        }
        return;
    }
    HandleTransferError(code);
}

void CHttpConnectionOutgoing::TransferFinishedCb(bool isPost, std::uint64_t /*downloaded*/,
                                                 std::uint64_t /*uploaded*/)
{
    const HttpRequest* request = RequestOf(isPost);
    const HttpRequestStatus status = request ? request->GetStatus() : HttpRequestStatus::Cancelled;
    const std::int32_t code = request ? request->GetResponseCode() : 0;
    if (isPost)
    {
        m_Sending = false;
    }
    else
    {
        m_ReadRunning = false;
    }
    if (m_Stopping)
    {
        if (m_ConnectState.load() == HttpOutConnecting)
        {
            ReportConnectResult(ConnectResult::Failed);
        }
        return;
    }
    const bool success = status == HttpRequestStatus::Finished && IsSuccessCode(code);
    if (isPost && success)
    {
        if (m_UseHttpFast)
        {
            if (!m_SendQueue.empty())
            {
                SendFastPostInternal();
            }
            return;
        }
        // Exactly the entries this POST carried are complete.
        const std::size_t carried = m_PostEntries;
        m_PostEntries = 0;
        CompleteFront(carried, boost::system::error_code());
        if (!m_SendQueue.empty())
        {
            SendPostInternal();
        }
        return;
    }
    if (isPost)
    {
        Log(LogFormat(L"CHttpConnectionOutgoing[%1%]::TransferFinishedCb() Send failed with "
                      L"Error: %2% HttpResonseCode: %3%") %
                GetConnectionID() % static_cast<int>(status) % code,
            klhelper::LogLevelInfo);
        ClearSendQueueWithError(
            boost::system::error_code(static_cast<int>(status), boost::system::generic_category()));
        HandleTransferError(code);
        return;
    }
    if (success)
    {
        const auto carrier = GetCarrier();
        if (m_ReadWanted && carrier && !carrier->HasReceivedEndSession() && !carrier->IsEnding())
        {
            StartReadInternal();
        }
        return;
    }
    HandleTransferError(code);
}

void CHttpConnectionOutgoing::CompleteFront(std::size_t count,
                                            const boost::system::error_code& error)
{
    for (std::size_t i = 0; i < count && !m_SendQueue.empty(); ++i)
    {
        SendEntry done = std::move(m_SendQueue.front());
        m_SendQueue.pop_front();
        m_SendQueueCount.store(m_SendQueue.size());
        for (CompletionHandler& handler : done.handlers)
        {
            if (handler)
            {
                handler(error);
            }
        }
    }
}

void CHttpConnectionOutgoing::HandleTransferError(std::int32_t statusCode)
{
    if (m_ConnectState.load() != HttpOutConnecting)
    {
        CloseInternal();
        return;
    }
    const auto dialog = GetShowProxyDialogCallback();
    if (statusCode == 407 && dialog)
    {
        std::weak_ptr<CHttpConnectionOutgoing> weak = Self();
        dialog(m_ProxyAuthenticate,
               [weak](bool accepted, const klhelper::ProxyOptions& proxy)
               {
                   if (const auto self = weak.lock())
                   {
                       self->m_Strand.Post([self, accepted, proxy]
                                           { self->ProxyDialogFinishedCb(accepted, proxy); });
                   }
               });
        return;
    }
    ReportConnectResult(ConnectResult::Failed);
}

void CHttpConnectionOutgoing::ProxyDialogFinishedCb(bool accepted,
                                                    const klhelper::ProxyOptions& proxy)
{
    if (m_Stopping)
    {
        return;
    }
    if (!accepted)
    {
        ReportConnectResult(ConnectResult::Failed);
        return;
    }
    m_ConnectState.store(HttpOutIdle);
    m_Client->SetProxy(proxy);
    RestartConnectInternal();
}

void CHttpConnectionOutgoing::StopInternal()
{
    if (m_Stopping)
    {
        return;
    }
    m_Stopping = true;
    if (m_ReadRequest)
    {
        m_ReadRequest->Cancel();
        m_ReadRequest.reset();
    }
    if (m_WriteRequest)
    {
        m_WriteRequest->Cancel();
        m_WriteRequest.reset();
    }
    if (m_Client)
    {
        m_Client->CancelAllRequests();
        m_Client.reset();
    }
    CloseInternal();
}

void CHttpConnectionOutgoing::CloseInternal()
{
    if (m_Closing)
    {
        return;
    }
    m_Closing = true;
    const auto self = Self();
    m_TimeoutTimer.Cancel();
    StopInternal();
    // Entries still queued will never leave; their senders learn it.
    ClearSendQueueWithError(error::make_error_code(error::connection_closing));
    if (const auto carrier = GetCarrier())
    {
        carrier->RemoveConnection(self);
        setRemoteSessionInternal(nullptr);
    }
    ConnectionManager::RemoveConnection(self);
    if (m_ConnectState.load() == HttpOutConnecting)
    {
        // Cancelled requests find the connection stopping and report nothing
        // once their handles are gone; the connect handler still hears once.
        ReportConnectResult(ConnectResult::Failed);
    }
}

}  // namespace klasiolib
