#include "transport/http/curl/CurlMultiShared.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/asio/bind_executor.hpp>

#include "core/errors/CException.h"
#include "core/io/CloseOnExec.h"
#include "core/io/IOStrandNative.h"
#include "core/io/TcpSocketHolder.h"
#include "core/logging/Logging.h"
#include "transport/http/curl/CurlEasy.h"
#include "transport/http/curl/CurlEasyHandlersInterface.h"
#include "transport/http/curl/StrandDisposal.h"

namespace klasiolib
{

using klhelper::Log;
using klhelper::LogFormat;
using klhelper::LogLevelError;
using klhelper::LogLevelVerbose;
using klhelper::LogLevelWarning;

// One socket libcurl opened through this object. libcurl works on a
// duplicate of the asio socket's descriptor (the map's key), so that a
// descriptor libcurl closes on its own never takes the asio socket's with it.
struct CurlMultiShared::SocketEntry
{
    SocketEntry(boost::asio::io_context& service, std::uint64_t serialNumber)
        : socket(service), serial(serialNumber)
    {
    }

    boost::asio::ip::tcp::socket socket;
    const std::uint64_t serial;
    // The socket's identity, to tell whether libcurl's descriptor still
    // refers to it.
    dev_t device = 0;
    ino_t inode = 0;
    // The poll action libcurl last gave (CURL_POLL_*); REMOVE until it gives one.
    int action = CURL_POLL_REMOVE;
    // libcurl has called the close-socket callback for it (for a foreign
    // socket: has removed it).
    bool closed = false;
    // Made by libcurl itself (the resolver's wake-up socket), not through
    // the open-socket callback: the asio socket holds a duplicate of it.
    bool foreign = false;
    bool readWaitPending = false;
    bool writeWaitPending = false;
    // While curl_multi_socket_action runs for it, and while a connect-only
    // transfer is torn down around it: a close is only recorded, and no wait
    // starts.
    bool inSocketAction = false;
};

namespace
{

template <typename Option, typename Value>
void SetMultiOptionOrThrow(CURLM* multi, Option option, const char* name, Value value)
{
    const CURLMcode result = curl_multi_setopt(multi, option, value);
    if (result != CURLM_OK)
    {
        throw klhelper::CException(std::string("CurlMulti: curl_multi_setopt(") + name +
                                   ") failed: " + curl_multi_strerror(result));
    }
}

bool WantsRead(int action)
{
    return action == CURL_POLL_IN || action == CURL_POLL_INOUT;
}

bool WantsWrite(int action)
{
    return action == CURL_POLL_OUT || action == CURL_POLL_INOUT;
}

// Only TCP stream sockets are opened for libcurl; anything else is refused
// (logged).
bool IsTcpSocketRequest(const curl_sockaddr& address)
{
    // Newer libcurl versions ask for close-on-exec in the type.
    if ((address.socktype & ~(SOCK_CLOEXEC | SOCK_NONBLOCK)) != SOCK_STREAM)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(
                    L"CurlMultiShared::CurlOpensocketCallback(): unsupported socket type %1%") %
                    address.socktype,
                LogLevelError);
        }
        return false;
    }
    if (address.protocol != 0 && address.protocol != IPPROTO_TCP)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(
                    L"CurlMultiShared::CurlOpensocketCallback(): unsupported socket protocol %1%") %
                    address.protocol,
                LogLevelError);
        }
        return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<CurlMultiShared> CurlMultiShared::Create(std::shared_ptr<klhelper::IOStrand> strand)
{
    std::unique_ptr<CurlMultiShared> object(new CurlMultiShared(strand));
    return MakeDisposedOnStrand(std::move(object), std::move(strand),
                                &CurlMultiShared::ReleaseHandles);
}

CurlMultiShared::CurlMultiShared(std::shared_ptr<klhelper::IOStrand> strand)
    : m_strand(std::move(strand)),
      m_timer(m_strand->GetNative().strand.get_inner_executor().context())
{
    InitialiseCurlOnce();
    m_multi.reset(curl_multi_init());
    if (!m_multi)
    {
        throw klhelper::CException("curl_multi_init failed");
    }
    SetMultiOptionOrThrow(m_multi.get(), CURLMOPT_SOCKETDATA, "CURLMOPT_SOCKETDATA", this);
    SetMultiOptionOrThrow(m_multi.get(), CURLMOPT_SOCKETFUNCTION, "CURLMOPT_SOCKETFUNCTION",
                          &CurlMultiShared::CurlSocketCallback);
    SetMultiOptionOrThrow(m_multi.get(), CURLMOPT_TIMERDATA, "CURLMOPT_TIMERDATA", this);
    SetMultiOptionOrThrow(m_multi.get(), CURLMOPT_TIMERFUNCTION, "CURLMOPT_TIMERFUNCTION",
                          &CurlMultiShared::CurlMultiTimerCallback);
    m_share.reset(curl_share_init());
    if (!m_share)
    {
        throw klhelper::CException("curl_share_init failed");
    }
    // Name look-ups and TLS sessions are shared between the requests, cookies
    // are not. No lock functions: the share handle is used on the strand only.
    curl_share_setopt(m_share.get(), CURLSHOPT_UNSHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

CurlMultiShared::~CurlMultiShared()
{
    // Normally ReleaseHandles ran already; libcurl may still close sockets
    // here, so the entries outlive the handles.
    ReleaseHandles();
    m_idleHandles.clear();
    m_sockets.clear();
}

void CurlMultiShared::ReleaseHandles()
{
    // libcurl closes its cached connections through the close-socket
    // callback, which needs the socket map.
    m_multi.reset();
    m_share.reset();
}

bool CurlMultiShared::GetEasyHandle(CurlEasy& easy)
{
    CurlEasyHandle handle;
    if (!m_idleHandles.empty())
    {
        handle = std::move(m_idleHandles.back());
        m_idleHandles.pop_back();
    }
    else
    {
        handle.reset(curl_easy_init());
    }
    if (!handle)
    {
        Log(L"CurlMultiShared::GetEasyHandle(): curl_easy_init failed", LogLevelError);
        return false;
    }
    if (!Attach(handle.get()))
    {
        return false;
    }
    easy.TakeHandle(std::move(handle));
    return true;
}

bool CurlMultiShared::Attach(CURL* easy)
{
    if (!m_multi || !m_share)
    {
        return false;
    }
    // Stops at the first option libcurl refuses.
    const char* failedName = nullptr;
    CURLcode failure = CURLE_OK;
    auto set = [&](CURLoption option, const char* name, auto value)
    {
        if (failedName == nullptr)
        {
            failure = curl_easy_setopt(easy, option, value);
            if (failure != CURLE_OK)
            {
                failedName = name;
            }
        }
    };
    set(CURLOPT_OPENSOCKETDATA, "CURLOPT_OPENSOCKETDATA", this);
    set(CURLOPT_OPENSOCKETFUNCTION, "CURLOPT_OPENSOCKETFUNCTION",
        &CurlMultiShared::CurlOpensocketCallback);
    set(CURLOPT_CLOSESOCKETDATA, "CURLOPT_CLOSESOCKETDATA", this);
    set(CURLOPT_CLOSESOCKETFUNCTION, "CURLOPT_CLOSESOCKETFUNCTION",
        &CurlMultiShared::CurlClosesocketCallback);
    set(CURLOPT_SHARE, "CURLOPT_SHARE", m_share.get());
    if (failedName != nullptr)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(L"CurlMultiShared::Attach(): curl_easy_setopt(%1%) failed: %2%") %
                    failedName % curl_easy_strerror(failure),
                LogLevelError);
        }
        Detach(easy);
        return false;
    }
    const CURLMcode added = curl_multi_add_handle(m_multi.get(), easy);
    if (added != CURLM_OK)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(L"CurlMultiShared::Attach(): curl_multi_add_handle() failed: %1%") %
                    curl_multi_strerror(added),
                LogLevelError);
        }
        Detach(easy);
        return false;
    }
    return true;
}

void CurlMultiShared::Detach(CURL* easy)
{
    if (m_multi)
    {
        curl_multi_remove_handle(m_multi.get(), easy);
        ForgetSocketsClosedByCurl();
    }
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
}

void CurlMultiShared::ReleaseEasyHandle(CurlEasy& easy)
{
    if (easy.GetHandle() == nullptr)
    {
        return;
    }
    Detach(easy.GetHandle());
    curl_easy_reset(easy.GetHandle());
    m_idleHandles.push_back(easy.ReleaseHandle());
}

// --- libcurl's callbacks

int CurlMultiShared::CurlSocketCallback(CURL*, curl_socket_t socket, int what, void* user,
                                        void* socketData)
{
    static_cast<CurlMultiShared*>(user)->SocketChanged(socket, what, socketData != nullptr);
    return 0;
}

int CurlMultiShared::CurlMultiTimerCallback(CURLM*, long timeoutMs, void* user)
{
    static_cast<CurlMultiShared*>(user)->SetTimer(timeoutMs);
    return 0;
}

curl_socket_t CurlMultiShared::CurlOpensocketCallback(void* user, curlsocktype,
                                                      curl_sockaddr* address)
{
    return static_cast<CurlMultiShared*>(user)->OpenSocket(*address);
}

int CurlMultiShared::CurlClosesocketCallback(void* user, curl_socket_t socket)
{
    return static_cast<CurlMultiShared*>(user)->SocketClosedByCurl(socket);
}

void CurlMultiShared::SocketChanged(curl_socket_t socket, int what, bool registered)
{
    // The entry is always found through the map, never through libcurl's
    // socket pointer (a descriptor may have been reused); it is registered
    // with libcurl on the socket's first call.
    auto found = m_sockets.find(socket);
    if (found == m_sockets.end())
    {
        if (what == CURL_POLL_REMOVE)
        {
            // Nothing is watched for it any more (its entry went when libcurl
            // closed it): there is nothing to stop.
            return;
        }
        // A descriptor libcurl made itself, not through the open-socket
        // callback: the threaded resolver's wake-up socket, which libcurl
        // wants watched while a name is looked up.
        found = AdoptForeignSocket(socket);
        if (found == m_sockets.end())
        {
            return;
        }
    }
    SocketEntry& entry = *found->second;
    // While the multi handle is being cleaned up it can no longer be asked.
    const CURLMcode assigned = registered || what == CURL_POLL_REMOVE || !m_multi
                                   ? CURLM_OK
                                   : curl_multi_assign(m_multi.get(), socket, &entry);
    if (assigned != CURLM_OK)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(
                    L"CurlMultiShared::CurlSocketCallback() : curl_multi_assign failed: %1%") %
                    curl_multi_strerror(assigned),
                LogLevelError);
        }
        return;
    }
    entry.action = what;
    if (entry.foreign && what == CURL_POLL_REMOVE)
    {
        // libcurl closes its own descriptor without the close-socket
        // callback; only the duplicate watched here is left to close.
        entry.closed = true;
    }
    // During a socket action for this socket, AsioSocketCallback updates the
    // waits once libcurl has returned.
    if (!entry.inSocketAction)
    {
        UpdateSocketWaits(socket, entry);
    }
}

void CurlMultiShared::SetTimer(long timeoutMs)
{
    if (timeoutMs < 0)
    {
        boost::system::error_code error;
        m_timer.cancel(error);
        if (error && HttpLogEnabled(klhelper::LogLevelCritical))
        {
            Log(LogFormat(
                    L"CurlMultiShared::CurlMultiTimerCallback(): canceling timer failed: %1%") %
                    error.message(),
                klhelper::LogLevelCritical);
        }
        return;
    }
    // Setting the expiry cancels a wait still pending: its handler sees
    // operation_aborted. libcurl must not be called from inside this
    // callback, so even 0 goes through the timer.
    m_timer.expires_after(std::chrono::milliseconds(timeoutMs));
    std::weak_ptr<CurlMultiShared> weak = weak_from_this();
    m_timer.async_wait(boost::asio::bind_executor(m_strand->GetNative().strand,
                                                  [weak](const boost::system::error_code& error)
                                                  {
                                                      if (auto self = weak.lock())
                                                      {
                                                          self->TimerExpired(error);
                                                      }
                                                  }));
}

curl_socket_t CurlMultiShared::OpenSocket(const curl_sockaddr& address)
{
    const boost::asio::ip::tcp family =
        address.family == AF_INET6 && address.addrlen >= sizeof(sockaddr_in6)
            ? boost::asio::ip::tcp::v6()
            : boost::asio::ip::tcp::v4();
    if (!IsTcpSocketRequest(address))
    {
        return CURL_SOCKET_BAD;
    }
    auto entry = std::make_unique<SocketEntry>(
        m_strand->GetNative().strand.get_inner_executor().context(), m_nextSocketSerial++);
    boost::system::error_code error;
    entry->socket.open(family, error);
    klhelper::MarkCloseOnExec(entry->socket.native_handle(), error);
    struct stat identity = {};
    const curl_socket_t descriptor =
        error ? CURL_SOCKET_BAD : fcntl(entry->socket.native_handle(), F_DUPFD_CLOEXEC, 0);
    if (descriptor == CURL_SOCKET_BAD || fstat(entry->socket.native_handle(), &identity) != 0)
    {
        if (!error)
        {
            error.assign(errno, boost::system::system_category());
        }
        if (descriptor != CURL_SOCKET_BAD)
        {
            ::close(descriptor);
        }
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(
                    L"CurlMultiShared::CurlOpensocketCallback(): creating socket failed: %1%") %
                    error.message(),
                LogLevelError);
        }
        return CURL_SOCKET_BAD;
    }
    entry->device = identity.st_dev;
    entry->inode = identity.st_ino;
    if (m_sockets.count(descriptor) != 0)
    {
        // The number is free again although its entry still stands: libcurl
        // closed that descriptor itself. Only the asio socket is left.
        if (HttpLogEnabled(klhelper::LogLevelInfo))
        {
            Log(LogFormat(L"CurlMultiShared::CurlOpensocketCallback(): socket %1% was closed by "
                          L"curl without the close callback") %
                    descriptor,
                klhelper::LogLevelInfo);
        }
        CloseSocket(descriptor);
    }
    if (!m_sockets.emplace(descriptor, std::move(entry)).second)
    {
        Log(L"CurlMultiShared::CurlOpensocketCallback(): new native handle already/still exists in "
            L"map",
            LogLevelError);
        ::close(descriptor);
        return CURL_SOCKET_BAD;
    }
    return descriptor;
}

std::map<curl_socket_t, std::unique_ptr<CurlMultiShared::SocketEntry>>::iterator
CurlMultiShared::AdoptForeignSocket(curl_socket_t socket)
{
    // A duplicate is watched, so that libcurl closing its descriptor never
    // leaves asio with a number that may belong to someone else by then.
    const int duplicate = fcntl(socket, F_DUPFD_CLOEXEC, 0);
    struct stat identity = {};
    if (duplicate < 0 || fstat(duplicate, &identity) != 0)
    {
        const int error = errno;
        if (duplicate >= 0)
        {
            ::close(duplicate);
        }
        Log(LogFormat(L"CurlMultiShared::CurlSocketCallback: cannot watch socket %1%: %2%") %
                socket % std::strerror(error),
            LogLevelError);
        return m_sockets.end();
    }
    auto entry = std::make_unique<SocketEntry>(
        m_strand->GetNative().strand.get_inner_executor().context(), m_nextSocketSerial++);
    boost::system::error_code error;
    // Any kind of descriptor: only readiness is awaited, asio never reads it.
    entry->socket.assign(boost::asio::ip::tcp::v4(), duplicate, error);
    if (error)
    {
        ::close(duplicate);
        Log(LogFormat(L"CurlMultiShared::CurlSocketCallback: cannot watch socket %1%: %2%") %
                socket % error.message(),
            LogLevelError);
        return m_sockets.end();
    }
    entry->device = identity.st_dev;
    entry->inode = identity.st_ino;
    entry->foreign = true;
    return m_sockets.emplace(socket, std::move(entry)).first;
}

int CurlMultiShared::SocketClosedByCurl(curl_socket_t socket)
{
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end() || found->second->closed)
    {
        if (HttpLogEnabled(LogLevelError))
        {
            Log(LogFormat(L"CurlMultiShared::CurlOpensocketCallback(): socket %1% doesn't exists / "
                          L"was already closed in curl CloseSocket callback") %
                    socket,
                LogLevelError);
        }
        return 1;
    }
    SocketEntry& entry = *found->second;
    // libcurl's descriptor goes now; the asio socket follows the rules below.
    ::close(socket);
    entry.closed = true;
    if (entry.action == CURL_POLL_REMOVE)
    {
        // During a socket action the close follows in UpdateSocketWaits once
        // libcurl has returned.
        if (!entry.inSocketAction)
        {
            CloseSocket(socket);
        }
    }
    else
    {
        // No new waits; the socket is closed when libcurl removes it.
        entry.action = CURL_POLL_NONE;
    }
    return 0;
}

// --- asio's side

void CurlMultiShared::UpdateSocketWaits(curl_socket_t socket, SocketEntry& entry)
{
    if (entry.action == CURL_POLL_REMOVE)
    {
        if (entry.closed)
        {
            CloseSocket(socket);
        }
        return;
    }
    if (entry.closed)
    {
        return;
    }
    // A wait already pending stays; its completion is ignored when the
    // action no longer asks for it.
    if (WantsRead(entry.action) && !entry.readWaitPending)
    {
        entry.readWaitPending = true;
        StartWait(socket, entry, CURL_CSELECT_IN);
    }
    if (WantsWrite(entry.action) && !entry.writeWaitPending)
    {
        entry.writeWaitPending = true;
        StartWait(socket, entry, CURL_CSELECT_OUT);
    }
}

void CurlMultiShared::StartWait(curl_socket_t socket, SocketEntry& entry, int direction)
{
    std::weak_ptr<CurlMultiShared> weak = weak_from_this();
    const std::uint64_t serial = entry.serial;
    auto handler = boost::asio::bind_executor(
        m_strand->GetNative().strand,
        [weak, socket, serial, direction](const boost::system::error_code& error)
        {
            if (auto self = weak.lock())
            {
                self->AsioSocketCallback(socket, serial, direction, error);
            }
        });
    entry.socket.async_wait(direction == CURL_CSELECT_IN ? boost::asio::ip::tcp::socket::wait_read
                                                         : boost::asio::ip::tcp::socket::wait_write,
                            std::move(handler));
}

void CurlMultiShared::AsioSocketCallback(curl_socket_t socket, std::uint64_t serial, int direction,
                                         const boost::system::error_code& error)
{
    if (!m_multi || !m_share)
    {
        return;
    }
    const auto found = m_sockets.find(socket);
    // A wait of an earlier entry of a reused descriptor belongs to nobody.
    if (found == m_sockets.end() || found->second->serial != serial)
    {
        return;
    }
    SocketEntry& entry = *found->second;
    if (direction == CURL_CSELECT_OUT)
    {
        entry.writeWaitPending = false;
        if (!WantsWrite(entry.action))
        {
            return;
        }
    }
    else
    {
        entry.readWaitPending = false;
        if (!WantsRead(entry.action))
        {
            return;
        }
    }
    int event = direction;
    if (error)
    {
        if (error == boost::asio::error::operation_aborted)
        {
            return;
        }
        const int level =
            error == boost::asio::error::connection_reset ? LogLevelVerbose : LogLevelWarning;
        if (HttpLogEnabled(level))
        {
            Log(LogFormat(L"CurlMultiShared::AsioSocketCallback(): Error: %1% on socket %2%.") %
                    error.message() % socket,
                level);
        }
        event = CURL_CSELECT_ERR;
    }
    SocketEntry* const acting = &entry;
    entry.inSocketAction = true;
    int running = 0;
    const CURLMcode result = curl_multi_socket_action(m_multi.get(), socket, event, &running);
    // Still alive: an entry closed during the action was retired, not freed.
    acting->inSocketAction = false;
    const auto current = m_sockets.find(socket);
    const bool stillListed = current != m_sockets.end() && current->second.get() == acting;
    if (result != CURLM_OK && HttpLogEnabled(LogLevelError))
    {
        Log(LogFormat(L"CurlMultiShared::AsioSocketCallback(): curl_multi_socket_action() failed: "
                      L"%1%") %
                curl_multi_strerror(result),
            LogLevelError);
    }
    if (stillListed)
    {
        UpdateSocketWaits(socket, *acting);
    }
    m_retiredDuringAction.clear();
    ForgetSocketsClosedByCurl();
    ReadMultiInfo();
}

void CurlMultiShared::TimerExpired(const boost::system::error_code& error)
{
    if (m_multi && m_share && error != boost::asio::error::operation_aborted)
    {
        RunMultiSocketActionTimeout();
    }
}

void CurlMultiShared::RunMultiSocketActionTimeout()
{
    if (!m_multi)
    {
        return;
    }
    int running = 0;
    const CURLMcode result =
        curl_multi_socket_action(m_multi.get(), CURL_SOCKET_TIMEOUT, 0, &running);
    if (result != CURLM_OK && HttpLogEnabled(LogLevelError))
    {
        Log(LogFormat(L"CurlMultiShared::RunMultiSocketActionTimeout(): curl_multi_socket_action() "
                      L"failed: %1%") %
                curl_multi_strerror(result),
            LogLevelError);
    }
    ForgetSocketsClosedByCurl();
    ReadMultiInfo();
}

void CurlMultiShared::ReadMultiInfo()
{
    // A connect-only request releases the multi handle from inside
    // CurlFinished; the loop then ends.
    while (m_multi)
    {
        int queued = 0;
        CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued);
        if (message == nullptr)
        {
            return;
        }
        if (message->msg == CURLMSG_DONE)
        {
            // The message is invalid once its handle leaves the multi handle.
            const CURLcode result = message->data.result;
            char* privateData = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &privateData);
            CurlEasy* easy = CurlEasy::FromPrivate(privateData);
            if (easy != nullptr && easy->GetHandlers() != nullptr)
            {
                // May destroy `easy`.
                easy->GetHandlers()->CurlFinished(result);
            }
        }
        if (queued == 0)
        {
            return;
        }
    }
}

void CurlMultiShared::ForgetSocketsClosedByCurl()
{
    std::vector<curl_socket_t> gone;
    for (const auto& item : m_sockets)
    {
        const SocketEntry& entry = *item.second;
        if (entry.closed || entry.inSocketAction)
        {
            continue;
        }
        // A read-only look at the number: it may belong to anybody by now.
        struct stat identity = {};
        if (fstat(item.first, &identity) != 0 || identity.st_dev != entry.device ||
            identity.st_ino != entry.inode)
        {
            gone.push_back(item.first);
        }
    }
    for (const curl_socket_t socket : gone)
    {
        if (HttpLogEnabled(klhelper::LogLevelInfo))
        {
            Log(LogFormat(L"CurlMultiShared: socket %1% was closed by curl without the close "
                          L"callback") %
                    socket,
                klhelper::LogLevelInfo);
        }
        CloseSocket(socket);
    }
}

void CurlMultiShared::CloseSocket(curl_socket_t socket)
{
    const auto found = m_sockets.find(socket);
    if (found == m_sockets.end())
    {
        return;
    }
    // Pending waits complete with operation_aborted. asio's close already
    // retries in blocking mode when a lingering close would block.
    boost::system::error_code error;
    found->second->socket.close(error);
    if (error && HttpLogEnabled(LogLevelWarning))
    {
        Log(LogFormat(L"CurlMultiShared::CloseSocket(): Error %1% while closing socket") %
                error.value(),
            LogLevelWarning);
    }
    if (found->second->inSocketAction)
    {
        m_retiredDuringAction.push_back(std::move(found->second));
    }
    m_sockets.erase(found);
}

std::unique_ptr<klhelper::TcpSocketHolder> CurlMultiShared::ExtractConnectSocketFor(CurlEasy& easy)
{
    // This object may lose its last owner below (the CurlEasy lets go).
    const std::shared_ptr<CurlMultiShared> keepAlive = shared_from_this();
    curl_socket_t descriptor = CURL_SOCKET_BAD;
    std::size_t open = 0;
    for (const auto& item : m_sockets)
    {
        if (!item.second->closed && !item.second->foreign)
        {
            descriptor = item.first;
            ++open;
        }
    }
    if (open != 1)
    {
        Log(open == 0 ? L"CurlMultiShared::ExtractConnectSocketFor(): No matching socket"
                      : L"CurlMultiShared::ExtractConnectSocketFor(): Too many matching sockets",
            LogLevelError);
        return nullptr;
    }
    SocketEntry& entry = *m_sockets.at(descriptor);
    // libcurl closes the connection of a connect-only transfer when its
    // handle leaves the multi handle; with the mark set, the close-socket
    // callback closes only libcurl's duplicate and the asio socket stays open.
    entry.inSocketAction = true;
    easy.Cleanup();
    m_share.reset();
    m_multi.reset();
    entry.inSocketAction = false;
    if (!entry.closed || entry.action != CURL_POLL_REMOVE)
    {
        Log(L"CurlMultiShared::ExtractConnectSocketFor(): curl didn't release socket",
            LogLevelError);
        UpdateSocketWaits(descriptor, entry);
        return nullptr;
    }
    // Waits still pending were libcurl's; they end quietly. Descriptor,
    // state and reactor registration travel with the socket.
    boost::system::error_code ignored;
    entry.socket.cancel(ignored);
    auto holder = std::make_unique<klhelper::TcpSocketHolder>(
        m_strand->GetNative().strand.get_inner_executor().context());
    holder->socket = std::move(entry.socket);
    m_sockets.erase(descriptor);
    return holder;
}

}  // namespace klasiolib
