#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "transport/base/TransportClock.h"
#include "transport/connections/CTcpConnectionBase.h"
#include "transport/connections/ConnectionContainer.h"
#include "transport/connections/HttpRequestParser.h"
#include "transport/connections/tunnel/HttpTunnelWire.h"

namespace klasiolib
{

class CSelftest;
class HttpCarrier;

// The server end of one TCP connection on the HTTP tunnel port. It reads
// requests one after the other, answers the fixed resources, creates a new
// incoming session for "s=0", and bridges the tunnel requests of a session
// to its HTTP carrier: POST bodies (and data carried by a GET) become
// received session bytes, and a GET is held open until the carrier queues
// bytes for the client. Several connections of one client usually serve one
// session at once; they meet only in the carrier, which keeps the packet
// numbers, the fast state and the byte queue they share.
//
// A request for an existing session is bound to it only when it comes from
// the address the session came from: session numbers are a counter, and
// anyone could otherwise read or write another client's session.
//
// Threads: everything runs on the connection's strand; the carrier reaches
// it by SendWaitingGETData, which posts, and reads the waiting flag (atomic)
// from its own strand. Callbacks never destroy the connection (every
// continuation holds it).
class CHttpConnection : public CTcpConnectionBase, public IWaitingGetConnection
{
public:
    enum class RequestKind : int
    {
        None = 0,
        Get = 1,
        Post = 2
    };

    explicit CHttpConnection(const IncomingSessionFactories& factories);
    ~CHttpConnection() override;

    ConnectionProtocol GetConnectionProtocol() const override { return Type_Http; }
    // The carrier's send path: queues the bytes on the HTTP carrier for the
    // next GET; runs on the caller's strand.
    void SendData(std::shared_ptr<ICmdBuffer> buffer,
                  std::vector<CompletionHandler> handlers) override;

    bool IsGetRequestWaitingForData() const override { return m_GETRequestWaitingForData.load(); }
    // Posts the answer of the waiting GET from the carrier's queue.
    void SendWaitingGETData(bool measure) override;

    // For the self-test: the peer's address as text (empty when it cannot
    // be read) and the closing answer with the finished report. Any thread.
    std::string GetRemoteAddressText();
    void SendSelftestAnswer(std::string report);

protected:
    void HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer) override;
    bool CheckCarrierType(const std::shared_ptr<Carrier>& carrier) override;
    bool ResetsTimeoutOnWrite() const override { return true; }
    void ResetTimeout() override;
    void CancelTimers() override;

private:
    enum class ReadState : int
    {
        StartRequest = 0,
        ReadHead = 1,
        EvaluateHead = 2,
        ProcessURI = 3,
        ReadPostBody = 4,
        NewSession = 5,
        SendWaitingGet = 6,
        ResendLastGet = 7,
        ReadNext = 8,
        EndConnection = 9,
        FastHandshake = 10,
        AnswerCrossDomain = 11,
        DiscardBodyAndReject = 12,
        RunSelfTest = 13,
        AnswerFavicon = 14,
        AnswerRobots = 15
    };

    // One answer; `getData` marks an answer that carries data for a waiting
    // GET, whose announced length follows the carrier's fast state.
    struct Answer
    {
        int status = 200;
        HttpContentType contentType = HttpContentType::None;
        std::string body;
        bool close = false;
        bool getData = false;
        std::vector<CompletionHandler> handlers;
        std::vector<std::pair<std::string, std::string>> extraFields;
    };

    // One step of the state machine; false when it returned (a read was
    // started or the connection ends).
    bool Step(ICmdBuffer& buffer);
    // The steps of Step: a new request's state, the head read from the
    // buffer (false while it waits for more), and the session a request opens.
    void ForgetLastRequest();
    bool ParseHead(ICmdBuffer& buffer);
    void OpenRequestedSession();
    ReadState EvaluateHead();
    void ReadHttpHeader();
    bool CheckRemoteSession();
    void NewHttpSession(bool fast);
    ReadState ProcessGetURI();
    ReadState ProcessPostURI();
    ReadState ProcessPostData(ICmdBuffer& buffer);
    ReadState ProcessFastHandshakeData(ICmdBuffer& buffer);
    ReadState DiscardBodyAndReject(ICmdBuffer& buffer);
    void SendWaitingGETDataInternal(bool measure);
    void ResendWaitingGETData();
    ReadState NextAfterAnswer() const;
    void LogBadHead(const ICmdBuffer& buffer, std::size_t consumed);
    void SendHttpResponse(Answer answer);
    void SendEmptyAnswer(int status, bool close);
    void SendClosingAnswer(int status, HttpContentType type, const std::string& body);
    // Moves to the next state; when it is the state that waits for more
    // bytes (the current one), starts a read and answers false.
    bool ContinueWith(ReadState next);
    // Stop once: a closing answer and the end of the request both ask.
    void RequestStop();
    // The inactivity time-out of the wire's table, without the handshake
    // rule. Every read and write arms it: only the due time moves, and the
    // timer itself is started again only for an earlier due time (or when it
    // fires before the due time), as the TCP connection does, instead of a
    // timer cancelled and started for each block of bytes.
    void ArmInactivityTimeout();
    void ArmInactivityTimeout(const RemoteSession* session, const HttpCarrier* carrier);
    void StartInactivityTimer(TransportClock::duration after);
    void HandleInactivityTimer(const boost::system::error_code& error);
    void HandleTimeOut(const boost::system::error_code& error, int seconds);
    void HandleHttpFastHandshakeTimeOut(const boost::system::error_code& error);
    std::shared_ptr<HttpCarrier> GetHttpCarrier() const;
    std::uint32_t SessionNumber() const;
    std::shared_ptr<CHttpConnection> Self();

    ReadState m_ReadState = ReadState::StartRequest;
    std::string m_HandshakeBytes = "000";
    std::uint32_t m_HandshakeCount = 0;
    HttpRequestParser m_Parser;
    HttpRequestHead m_Head;
    RequestKind m_RequestKind = RequestKind::None;
    TunnelRequestTarget m_Target;
    bool m_CloseAfterAnswer = false;
    bool m_KeepAliveRequested = false;
    std::shared_ptr<CSelftest> m_Selftest;
    std::atomic<bool> m_GETRequestWaitingForData{false};
    // Bytes of the current request body still to read.
    std::uint32_t m_ContentLength = 0;
    // Bytes still owed of an announced answer body (a fast GET answer, or
    // the rest of the handshake answer). Kept apart from the request body:
    // a request that announces a body must not turn the next answer into
    // bare body bytes.
    std::uint32_t m_AnswerOwed = 0;
    std::uint32_t m_BytesToDiscard = 0;
    bool m_StopRequested = false;
    // The inactivity time-out: when it is due and for how many seconds it was
    // armed last, and when the running timer fires (none while the timer
    // waits for something else or nothing).
    TransportClock::time_point m_InactivityDue{};
    int m_InactivitySeconds = 0;
    std::optional<TransportClock::time_point> m_InactivityTimerFires;
    const IncomingSessionFactories m_Factories;
};

}  // namespace klasiolib
