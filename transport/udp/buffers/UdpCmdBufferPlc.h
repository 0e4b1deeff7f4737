#pragma once

#include <array>

#include "transport/udp/buffers/UdpCmdBuffer.h"

namespace klasiolib
{

// The datagram under loss control: an 11-byte header {u32 packet number,
// u32 acknowledged number, u16 local ID, flags} before the short frame. An
// unset number is written as 0.
class UdpCmdBufferPlc : public UdpCmdBuffer
{
public:
    static constexpr std::size_t kHeaderSize = 11;

    // For receiving: the large capacity.
    UdpCmdBufferPlc();
    explicit UdpCmdBufferPlc(const klhelper::CCommand& cmd);

    UdpBufferSequence GetReceiveBuffers(std::size_t length) override;
    UdpBufferSequence GetSendBuffers() override;
    void CommitReceived(std::size_t n) override;
    void ConsumeSent(std::size_t n) override;
    std::size_t GetSize() const override;

    UdpBufferKind GetBufferKind() const override { return UdpBufferKindPlc; }
    // The flags become the command's piece flags; numbers and ID stay.
    void SetCCommand(const klhelper::CCommand& cmd) override;
    void Reset() override;
    std::uint8_t GetCCmdType() const override { return HeldCCmdType(); }
    UdpPacketNumber GetPacketNumber() const override;
    void SetPacketNumber(const UdpPacketNumber& number) override;
    UdpPacketNumber GetAcknowledgedNumber() const override;
    void SetAcknowledgedNumber(const UdpPacketNumber& number) override;
    bool IsProtected() const override;
    void SetProtectionCounter(std::uint32_t) override {}
    void AddFlags(std::uint8_t bits) override { m_header[kFlagsOffset] |= bits; }
    std::uint8_t GetFlags() const override { return m_header[kFlagsOffset]; }
    bool IsSequenced() const override { return (GetFlags() & kUdpFlagSequenced) != 0; }
    bool IsUnnumbered() const override { return (GetFlags() & kUdpFlagUnnumbered) != 0; }
    bool TestFlag1() const override { return (GetFlags() & kUdpFlagGroupFirst) != 0; }
    bool TestFlag2() const override { return (GetFlags() & kUdpFlagGroupLast) != 0; }
    bool NeedsSendCache() const override;
    bool HasLocalID(std::uint16_t id) const override { return GetLocalID() == id; }
    void SetLocalID(std::uint16_t id) override;
    std::uint16_t GetLocalID() const override;

    // Zeroes every header field.
    virtual void ClearHeader();

protected:
    std::uint8_t* HeaderBytes() { return m_header.data(); }

private:
    static constexpr std::size_t kAcknowledgedOffset = 4;
    static constexpr std::size_t kLocalIDOffset = 8;
    static constexpr std::size_t kFlagsOffset = 10;

    std::array<std::uint8_t, kHeaderSize> m_header{};
};

// A meeting-control command wrapped for ordered delivery: after the 11-byte
// header an outer short frame of type 112 {0x2417, 112, u16 inner frame size
// + 4} and a u32 protection counter, then the inner frame.
class UdpCmdBufferPlcProtected : public UdpCmdBufferPlc
{
public:
    static constexpr std::size_t kWrapperSize = 9;
    static constexpr std::size_t kHeaderSize = UdpCmdBufferPlc::kHeaderSize + kWrapperSize;

    UdpCmdBufferPlcProtected();
    explicit UdpCmdBufferPlcProtected(const klhelper::CCommand& cmd);

    UdpBufferSequence GetReceiveBuffers(std::size_t length) override;
    UdpBufferSequence GetSendBuffers() override;
    void CommitReceived(std::size_t n) override;
    std::size_t GetSize() const override;

    UdpBufferKind GetBufferKind() const override { return UdpBufferKindPlcProtected; }
    void SetCCommand(const klhelper::CCommand& cmd) override;
    std::uint8_t GetCCmdType() const override;
    bool IsProtected() const override { return true; }
    void SetProtectionCounter(std::uint32_t counter) override;
    void ClearHeader() override;

private:
    void WriteWrapper();

    std::array<std::uint8_t, kWrapperSize> m_wrapper{};
};

}  // namespace klasiolib
