#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "core/wire/BCommand.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klinterprocessbase
{

// This process's end of the local IPC link. Today it reaches the service
// only as far as a loopback TCP connection; the link's own protocol (the
// handshake, framing of commands, peer announcements) is added with the
// service link itself. Until then commands sent are logged and dropped, and
// received commands never arrive. Any thread.
class InterProcessBase : public klshared::ISettingsIpcEndpoint
{
public:
    InterProcessBase(std::uint32_t ownProcessType, std::uint16_t servicePort);
    ~InterProcessBase() override;
    InterProcessBase(const InterProcessBase&) = delete;
    InterProcessBase& operator=(const InterProcessBase&) = delete;

    // Number of TCP connect attempts before Connect fails.
    void SetMaxRetries(int count);
    // TCP connect to 127.0.0.1 at the service's IPC port (or `portOverride`
    // when not 0), trying up to the retry count with a short pause between
    // tries. True when connected.
    bool Connect(std::uint16_t portOverride, int flag);
    // True: queued commands are processed, then new ones at once; false: new
    // ones are queued.
    void EnableCommandProcessing(bool enable);
    bool IsCommandProcessingEnabled() const;
    // True when the service is connected to this process's link.
    bool IsServiceRunning() const;
    // Closes the link; later sends are dropped.
    void Disconnect();

    std::uint32_t GetOwnProcessType() const override { return m_ownProcessType; }
    std::uint32_t GetConnectedPeerTypes() const override;
    void SendCommand(const klhelper::BCommand& command, std::uint32_t destinationMask) override;

    std::uint16_t GetServicePort() const { return m_servicePort; }

    // The process-wide endpoint; empty before the link exists.
    static std::shared_ptr<InterProcessBase> GetEndpoint();
    static void SetEndpoint(std::shared_ptr<InterProcessBase> endpoint);

protected:
    void MarkIntraProcessPeer(std::uint32_t peerTypes);

private:
    const std::uint32_t m_ownProcessType;
    const std::uint16_t m_servicePort;
    mutable std::mutex m_mutex;
    int m_maxRetries = 1;
    int m_socket = -1;
    std::uint32_t m_intraProcessPeers = 0;
    bool m_processingEnabled = false;
};

}  // namespace klinterprocessbase
