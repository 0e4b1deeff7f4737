/*
 * Forwards the byte-buffer calls to the held datagram: Consume, Data and GetStreamBuf reach its
 * inner stream buffer, while Size asks the datagram itself.
 */
#include "transport/udp/buffers/UdpDatagramCmdBuffer.h"

#include "transport/udp/buffers/PeekStreamBuf.h"

namespace klasiolib
{

void UdpDatagramCmdBuffer::Consume(std::size_t n)
{
    m_datagram->GetStreamBuf().Consume(n);
}

const std::uint8_t* UdpDatagramCmdBuffer::Data() const
{
    return m_datagram->GetStreamBuf().Data();
}

std::size_t UdpDatagramCmdBuffer::Size() const
{
    return m_datagram->GetSize();
}

std::streambuf& UdpDatagramCmdBuffer::GetStreamBuf()
{
    return m_datagram->GetStreamBuf().GetStreamBuf();
}

}  // namespace klasiolib
