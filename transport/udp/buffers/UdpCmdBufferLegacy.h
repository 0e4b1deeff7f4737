#pragma once

#include <array>

#include "transport/udp/buffers/UdpCmdBuffer.h"

namespace klasiolib
{

// The datagram of a freshly set-up connection: a 3-byte header {u16 local
// ID, reserved 0} before the short frame. No numbers, flags or counters.
class UdpCmdBufferLegacy : public UdpCmdBuffer
{
public:
    static constexpr std::size_t kHeaderSize = 3;

    // For receiving: the large capacity.
    UdpCmdBufferLegacy();
    explicit UdpCmdBufferLegacy(const klhelper::CCommand& cmd);

    UdpBufferSequence GetReceiveBuffers(std::size_t length) override;
    UdpBufferSequence GetSendBuffers() override;
    void CommitReceived(std::size_t n) override;
    void ConsumeSent(std::size_t n) override;
    std::size_t GetSize() const override;

    UdpBufferKind GetBufferKind() const override { return UdpBufferKindLegacy; }
    void SetCCommand(const klhelper::CCommand& cmd) override;
    void Reset() override;
    std::uint8_t GetCCmdType() const override { return HeldCCmdType(); }
    UdpPacketNumber GetPacketNumber() const override { return std::nullopt; }
    void SetPacketNumber(const UdpPacketNumber&) override {}
    UdpPacketNumber GetAcknowledgedNumber() const override { return std::nullopt; }
    void SetAcknowledgedNumber(const UdpPacketNumber&) override {}
    bool IsProtected() const override { return false; }
    void SetProtectionCounter(std::uint32_t) override {}
    void AddFlags(std::uint8_t) override {}
    std::uint8_t GetFlags() const override { return 0; }
    bool IsSequenced() const override { return false; }
    bool IsUnnumbered() const override { return false; }
    bool TestFlag1() const override { return false; }
    bool TestFlag2() const override { return false; }
    bool NeedsSendCache() const override { return false; }
    bool HasLocalID(std::uint16_t id) const override { return GetLocalID() == id; }
    void SetLocalID(std::uint16_t id) override;
    std::uint16_t GetLocalID() const override;

private:
    std::array<std::uint8_t, kHeaderSize> m_header{};
};

}  // namespace klasiolib
