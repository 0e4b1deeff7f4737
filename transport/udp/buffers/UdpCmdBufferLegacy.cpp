#include "transport/udp/buffers/UdpCmdBufferLegacy.h"

#include <algorithm>

#include "core/wire/CCommand.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"

namespace klasiolib
{

UdpCmdBufferLegacy::UdpCmdBufferLegacy() : UdpCmdBuffer(kUdpLargeCapacity) {}

UdpCmdBufferLegacy::UdpCmdBufferLegacy(const klhelper::CCommand& cmd)
    : UdpCmdBuffer(ChooseUdpBufferCapacity(cmd.GetWireSize()))
{
    SetCCommand(cmd);
}

UdpBufferSequence UdpCmdBufferLegacy::GetReceiveBuffers(std::size_t length)
{
    UdpBufferSequence sequence;
    sequence.Add(m_header.data(), m_header.size());
    sequence.Add(PrepareReceive(length), length);
    return sequence;
}

UdpBufferSequence UdpCmdBufferLegacy::GetSendBuffers()
{
    UdpBufferSequence sequence;
    sequence.Add(m_header.data(), m_header.size());
    sequence.Add(const_cast<std::uint8_t*>(GetStreamBuf().Data()), GetStreamBuf().Size());
    return sequence;
}

void UdpCmdBufferLegacy::CommitReceived(std::size_t n)
{
    CommitAfterHeader(n, kHeaderSize);
}

void UdpCmdBufferLegacy::ConsumeSent(std::size_t n)
{
    if (n >= kHeaderSize)
    {
        GetStreamBuf().Consume(n - kHeaderSize);
    }
}

std::size_t UdpCmdBufferLegacy::GetSize() const
{
    return GetStreamBuf().Size() + kHeaderSize;
}

void UdpCmdBufferLegacy::SetCCommand(const klhelper::CCommand& cmd)
{
    m_header.fill(0);
    WriteCCommand(cmd);
}

void UdpCmdBufferLegacy::Reset()
{
    UdpCmdBuffer::Reset();
    m_header.fill(0);
}

void UdpCmdBufferLegacy::SetLocalID(std::uint16_t id)
{
    WriteU16LE(m_header.data(), id);
}

std::uint16_t UdpCmdBufferLegacy::GetLocalID() const
{
    return ReadU16LE(m_header.data());
}

}  // namespace klasiolib
