#pragma once

#include <memory>

#include "transport/connections/CmdBuffer.h"
#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klasiolib
{

// A datagram buffer seen through the connection base's byte-buffer
// interface, so that the base's send entry and read completion carry UDP
// datagrams too: the readable bytes are the held short frame, Commit takes
// a received datagram (header included), and nothing is prepared through
// it (the socket receives into the datagram's own parts).
class UdpDatagramCmdBuffer : public ICmdBuffer
{
public:
    explicit UdpDatagramCmdBuffer(UdpCmdBufferPtr datagram) : m_datagram(std::move(datagram)) {}

    // The datagram behind a byte buffer, or null for any other buffer.
    static UdpCmdBufferPtr DatagramOf(const std::shared_ptr<ICmdBuffer>& buffer)
    {
        const auto* view = dynamic_cast<const UdpDatagramCmdBuffer*>(buffer.get());
        return view != nullptr ? view->m_datagram : nullptr;
    }

    std::uint8_t* Prepare(std::size_t) override { return nullptr; }
    void Commit(std::size_t n) override { m_datagram->CommitReceived(n); }
    void Consume(std::size_t n) override;
    const std::uint8_t* Data() const override;
    std::size_t Size() const override;
    std::streambuf& GetStreamBuf() override;
    const UdpCmdBufferPtr& Datagram() const { return m_datagram; }

private:
    UdpCmdBufferPtr m_datagram;
};

}  // namespace klasiolib
