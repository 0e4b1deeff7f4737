#include "transport/udp/buffers/UdpCmdBufferPlc.h"

#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/udp/buffers/UdpHeaderBytes.h"

namespace klasiolib
{

namespace
{

// The outer short header (5 bytes) of the wrapper, then the counter.
constexpr std::size_t kWrapperFrameSize = klhelper::CCommand::kShortHeaderSize;
constexpr std::size_t kCounterSize = 4;

}  // namespace

UdpCmdBufferPlc::UdpCmdBufferPlc() : UdpCmdBuffer(kUdpLargeCapacity) {}

UdpCmdBufferPlc::UdpCmdBufferPlc(const klhelper::CCommand& cmd)
    : UdpCmdBuffer(ChooseUdpBufferCapacity(cmd.GetWireSize()))
{
    UdpCmdBufferPlc::SetCCommand(cmd);
}

UdpBufferSequence UdpCmdBufferPlc::GetReceiveBuffers(std::size_t length)
{
    UdpBufferSequence sequence;
    sequence.Add(m_header.data(), m_header.size());
    sequence.Add(PrepareReceive(length), length);
    return sequence;
}

UdpBufferSequence UdpCmdBufferPlc::GetSendBuffers()
{
    UdpBufferSequence sequence;
    sequence.Add(m_header.data(), m_header.size());
    sequence.Add(const_cast<std::uint8_t*>(GetStreamBuf().Data()), GetStreamBuf().Size());
    return sequence;
}

void UdpCmdBufferPlc::CommitReceived(std::size_t n)
{
    CommitAfterHeader(n, kHeaderSize);
}

void UdpCmdBufferPlc::ConsumeSent(std::size_t n)
{
    // A send that took the header alone moved no payload byte.
    if (n > kHeaderSize)
    {
        GetStreamBuf().Consume(n - kHeaderSize);
    }
}

std::size_t UdpCmdBufferPlc::GetSize() const
{
    return GetStreamBuf().Size() + kHeaderSize;
}

void UdpCmdBufferPlc::SetCCommand(const klhelper::CCommand& cmd)
{
    WriteCCommand(cmd);
    m_header[kFlagsOffset] = cmd.GetPieceFlags();
}

void UdpCmdBufferPlc::Reset()
{
    UdpCmdBuffer::Reset();
    ClearHeader();
}

void UdpCmdBufferPlc::ClearHeader()
{
    m_header.fill(0);
}

UdpPacketNumber UdpCmdBufferPlc::GetPacketNumber() const
{
    return ReadU32LE(m_header.data());
}

void UdpCmdBufferPlc::SetPacketNumber(const UdpPacketNumber& number)
{
    WriteU32LE(m_header.data(), PacketNumberOnWire(number));
}

UdpPacketNumber UdpCmdBufferPlc::GetAcknowledgedNumber() const
{
    return ReadU32LE(m_header.data() + kAcknowledgedOffset);
}

void UdpCmdBufferPlc::SetAcknowledgedNumber(const UdpPacketNumber& number)
{
    WriteU32LE(m_header.data() + kAcknowledgedOffset, PacketNumberOnWire(number));
}

bool UdpCmdBufferPlc::IsProtected() const
{
    return GetCCmdType() == klhelper::CMD_MEETING_CONTROL;
}

bool UdpCmdBufferPlc::NeedsSendCache() const
{
    return IsSequenced() && !IsUnnumbered() && !IsResent();
}

void UdpCmdBufferPlc::SetLocalID(std::uint16_t id)
{
    WriteU16LE(m_header.data() + kLocalIDOffset, id);
}

std::uint16_t UdpCmdBufferPlc::GetLocalID() const
{
    return ReadU16LE(m_header.data() + kLocalIDOffset);
}

UdpCmdBufferPlcProtected::UdpCmdBufferPlcProtected() = default;

UdpCmdBufferPlcProtected::UdpCmdBufferPlcProtected(const klhelper::CCommand& cmd)
    : UdpCmdBufferPlc(cmd)
{
    WriteWrapper();
}

UdpBufferSequence UdpCmdBufferPlcProtected::GetReceiveBuffers(std::size_t length)
{
    UdpBufferSequence sequence;
    sequence.Add(HeaderBytes(), UdpCmdBufferPlc::kHeaderSize);
    sequence.Add(m_wrapper.data(), kWrapperFrameSize);
    sequence.Add(m_wrapper.data() + kWrapperFrameSize, kCounterSize);
    sequence.Add(PrepareReceive(length), length);
    return sequence;
}

UdpBufferSequence UdpCmdBufferPlcProtected::GetSendBuffers()
{
    UdpBufferSequence sequence;
    sequence.Add(HeaderBytes(), UdpCmdBufferPlc::kHeaderSize);
    sequence.Add(m_wrapper.data(), kWrapperFrameSize);
    sequence.Add(m_wrapper.data() + kWrapperFrameSize, kCounterSize);
    sequence.Add(const_cast<std::uint8_t*>(GetStreamBuf().Data()), GetStreamBuf().Size());
    return sequence;
}

void UdpCmdBufferPlcProtected::CommitReceived(std::size_t n)
{
    CommitAfterHeader(n, kHeaderSize);
}

std::size_t UdpCmdBufferPlcProtected::GetSize() const
{
    return GetStreamBuf().Size() + kHeaderSize;
}

void UdpCmdBufferPlcProtected::SetCCommand(const klhelper::CCommand& cmd)
{
    UdpCmdBufferPlc::SetCCommand(cmd);
    WriteWrapper();
}

std::uint8_t UdpCmdBufferPlcProtected::GetCCmdType() const
{
    return klhelper::CMD_UDP_PROTECTEDCCOMMAND;
}

void UdpCmdBufferPlcProtected::SetProtectionCounter(std::uint32_t counter)
{
    WriteU32LE(m_wrapper.data() + kWrapperFrameSize, counter);
}

void UdpCmdBufferPlcProtected::ClearHeader()
{
    UdpCmdBufferPlc::ClearHeader();
    m_wrapper.fill(0);
}

void UdpCmdBufferPlcProtected::WriteWrapper()
{
    WriteU16LE(m_wrapper.data(), klhelper::CCommand::kShortFrameMagic);
    m_wrapper[2] = klhelper::CMD_UDP_PROTECTEDCCOMMAND;
    // The outer payload: the counter and the inner frame.
    WriteU16LE(m_wrapper.data() + 3,
               static_cast<std::uint16_t>(GetStreamBuf().Size() + kCounterSize));
}

}  // namespace klasiolib
