#pragma once

// For the implementation files of transport/http only (brings in asio and
// curl.h).

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "transport/http/curl/CurlHandles.h"

namespace klhelper
{
class IOStrand;
struct TcpSocketHolder;
}  // namespace klhelper

namespace klasiolib
{

class CurlEasy;

// Runs libcurl transfers inside the I/O service instead of a thread of their
// own: one multi handle and one share handle (name look-ups and TLS sessions
// shared, cookies not). Every socket libcurl opens is made here as an asio TCP
// socket, and libcurl works on a duplicate of its descriptor; readiness is
// awaited with asio waits that neither read nor write (also on a duplicate of
// a descriptor libcurl makes itself, such as its resolver's wake-up socket),
// libcurl's time-outs run on one timer, and every call into the multi handle
// happens on one strand. Finished transfers reach their request through the
// easy handle's private pointer. Idle easy handles are kept for reuse.
//
// Ownership: made by Create; when the last shared pointer goes, the clean-up
// is posted to the strand (so the object outlives a handler of its own that
// released it). asio handlers hold it only weakly and do nothing once it is
// gone. libcurl's callbacks reach it through their user pointer: libcurl
// calls them only inside calls this object makes, the clean-up included.
//
// Threads: everything on the strand; no lock.
class CurlMultiShared : public std::enable_shared_from_this<CurlMultiShared>
{
public:
    // Throws klhelper::CException when a handle cannot be made.
    static std::shared_ptr<CurlMultiShared> Create(std::shared_ptr<klhelper::IOStrand> strand);
    ~CurlMultiShared();
    CurlMultiShared(const CurlMultiShared&) = delete;
    CurlMultiShared& operator=(const CurlMultiShared&) = delete;

    const std::shared_ptr<klhelper::IOStrand>& GetStrand() const { return m_strand; }

    // Gives `easy` an easy handle (pooled or new) with the socket callbacks
    // and the share handle, already added to the multi handle.
    bool GetEasyHandle(CurlEasy& easy);
    bool Attach(CURL* easy);
    void Detach(CURL* easy);
    // Takes `easy`'s handle out of the multi handle, resets it and pools it.
    void ReleaseEasyHandle(CurlEasy& easy);
    // Lets libcurl act on its time-outs (also continues a resumed upload).
    void RunMultiSocketActionTimeout();
    // Reports every finished transfer to its request.
    void ReadMultiInfo();
    // For a finished connect-only transfer: cleans `easy` up and both
    // handles, keeping libcurl's one socket open, and hands it over.
    std::unique_ptr<klhelper::TcpSocketHolder> ExtractConnectSocketFor(CurlEasy& easy);

    // The number of sockets libcurl holds open here (for tests).
    std::size_t SocketCount() const { return m_sockets.size(); }

private:
    struct SocketEntry;

    explicit CurlMultiShared(std::shared_ptr<klhelper::IOStrand> strand);
    // Runs on the strand after the last owner went.
    void ReleaseHandles();

    static int CurlSocketCallback(CURL* easy, curl_socket_t socket, int what, void* user,
                                  void* socketData);
    static int CurlMultiTimerCallback(CURLM* multi, long timeoutMs, void* user);
    static curl_socket_t CurlOpensocketCallback(void* user, curlsocktype purpose,
                                                curl_sockaddr* address);
    static int CurlClosesocketCallback(void* user, curl_socket_t socket);

    void SocketChanged(curl_socket_t socket, int what, bool registered);
    void SetTimer(long timeoutMs);
    curl_socket_t OpenSocket(const curl_sockaddr& address);
    // Watches a socket libcurl made without the open-socket callback; the
    // map's end when that fails (logged).
    std::map<curl_socket_t, std::unique_ptr<SocketEntry>>::iterator AdoptForeignSocket(
        curl_socket_t socket);
    int SocketClosedByCurl(curl_socket_t socket);
    void AsioSocketCallback(curl_socket_t socket, std::uint64_t serial, int direction,
                            const boost::system::error_code& error);
    void TimerExpired(const boost::system::error_code& error);
    void UpdateSocketWaits(curl_socket_t socket, SocketEntry& entry);
    void StartWait(curl_socket_t socket, SocketEntry& entry, int direction);
    // Closes the asio socket of the entry and erases it.
    void CloseSocket(curl_socket_t socket);
    // Entries whose descriptor libcurl closed without the close-socket
    // callback (libcurl 7.88 does so for a socket still connecting when its
    // transfer ends) are closed and erased.
    void ForgetSocketsClosedByCurl();

    const std::shared_ptr<klhelper::IOStrand> m_strand;
    boost::asio::steady_timer m_timer;
    CurlMultiHandle m_multi;
    CurlShareHandle m_share;
    std::map<curl_socket_t, std::unique_ptr<SocketEntry>> m_sockets;
    // Entries closed while libcurl acts on them (libcurl may drop a
    // descriptor and open a new one with the same number inside one action):
    // kept until the action has returned, since the caller still holds them.
    std::vector<std::unique_ptr<SocketEntry>> m_retiredDuringAction;
    std::vector<CurlEasyHandle> m_idleHandles;
    // Tells a socket's entries apart across reuse of its descriptor.
    std::uint64_t m_nextSocketSerial = 1;
};

}  // namespace klasiolib
