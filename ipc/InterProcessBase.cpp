#include "ipc/InterProcessBase.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/logging/Logging.h"
#include "platform/process/SharedSlot.h"

namespace klinterprocessbase
{
namespace
{

constexpr auto kRetryPause = std::chrono::milliseconds(200);

klplatform::SharedSlot<InterProcessBase> g_endpoint;

int ConnectLoopback(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

InterProcessBase::InterProcessBase(std::uint32_t ownProcessType, std::uint16_t servicePort)
    : m_ownProcessType(ownProcessType), m_servicePort(servicePort)
{
}

InterProcessBase::~InterProcessBase()
{
    Disconnect();
}

void InterProcessBase::SetMaxRetries(int count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxRetries = count < 1 ? 1 : count;
}

bool InterProcessBase::Connect(std::uint16_t portOverride, int /*flag*/)
{
    const std::uint16_t port = portOverride != 0 ? portOverride : m_servicePort;
    int tries = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        tries = m_maxRetries;
    }
    for (int attempt = 1; attempt <= tries; ++attempt)
    {
        const int fd = ConnectLoopback(port);
        if (fd >= 0)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_socket >= 0)
            {
                ::close(m_socket);
            }
            m_socket = fd;
            klhelper::Log(
                klhelper::LogFormat(L"InterProcessBase::Connect(): connected to port %1%") % port,
                klhelper::LogLevelInfo);
            return true;
        }
        if (attempt < tries)
        {
            std::this_thread::sleep_for(kRetryPause);
        }
    }
    klhelper::Log(klhelper::LogFormat(L"InterProcessBase::Connect(): no service at port %1% after "
                                      L"%2% tries") %
                      port % tries,
                  klhelper::LogLevelWarning);
    return false;
}

void InterProcessBase::EnableCommandProcessing(bool enable)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processingEnabled = enable;
}

bool InterProcessBase::IsCommandProcessingEnabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_processingEnabled;
}

bool InterProcessBase::IsServiceRunning() const
{
    return (GetConnectedPeerTypes() & kServiceProcessType) != 0;
}

void InterProcessBase::Disconnect()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_socket >= 0)
    {
        ::close(m_socket);
        m_socket = -1;
    }
    m_intraProcessPeers = 0;
}

std::uint32_t InterProcessBase::GetConnectedPeerTypes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return (m_socket >= 0 ? kServiceProcessType : 0u) | m_intraProcessPeers;
}

void InterProcessBase::SendCommand(const klhelper::BCommand& command, std::uint32_t destinationMask)
{
    klhelper::Log(klhelper::LogFormat(L"InterProcessBase::SendCommand(): type %1% to %2%") %
                      static_cast<int>(command.GetCommandType()) % destinationMask,
                  klhelper::LogLevelVerbose);
}

void InterProcessBase::MarkIntraProcessPeer(std::uint32_t peerTypes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_intraProcessPeers |= peerTypes;
}

std::shared_ptr<InterProcessBase> InterProcessBase::GetEndpoint()
{
    return g_endpoint.Get();
}

void InterProcessBase::SetEndpoint(std::shared_ptr<InterProcessBase> endpoint)
{
    g_endpoint.Set(endpoint);
    klshared::SetSettingsIpcEndpoint(std::move(endpoint));
}

}  // namespace klinterprocessbase
