#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "transport/base/PostCompletion.h"
#include "transport/udp/flow/UdpPacketNumber.h"

namespace klhelper
{
class CCommand;
}

namespace klasiolib
{

class PeekStreamBuf;

// One part of a scatter-gather datagram: the header fields and the payload
// are separate parts, so neither sending nor receiving copies them together.
struct UdpBufferPart
{
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// At most four parts (header, wrapper, counter, payload); no allocation.
struct UdpBufferSequence
{
    std::array<UdpBufferPart, 4> parts{};
    std::size_t count = 0;

    void Add(std::uint8_t* data, std::size_t size) { parts[count++] = UdpBufferPart{data, size}; }
    std::size_t TotalSize() const
    {
        std::size_t total = 0;
        for (std::size_t i = 0; i < count; ++i)
        {
            total += parts[i].size;
        }
        return total;
    }
};

// The layout of a datagram, as GetBufferKind answers and pools are indexed.
enum UdpBufferKind : std::uint32_t
{
    UdpBufferKindLegacy = 0,
    UdpBufferKindPlc = 1,
    UdpBufferKindPlcProtected = 2
};

// Bits of the flags byte of the numbered header.
constexpr std::uint8_t kUdpFlagGroupFirst = 0x01;
constexpr std::uint8_t kUdpFlagGroupLast = 0x02;
constexpr std::uint8_t kUdpFlagUnnumbered = 0x04;
constexpr std::uint8_t kUdpFlagSequenced = 0x08;

// Payload capacities: a small class for the common short datagram, and a
// large one for the longest short frame (32768 payload bytes + 5).
constexpr std::uint32_t kUdpSmallCapacity = 1008;
constexpr std::uint32_t kUdpLargeCapacity = 32773;
constexpr std::uint32_t kUdpReceivePayload = 32768;

// 1008 for frames of at most 1008 bytes, else 32773.
std::uint32_t ChooseUdpBufferCapacity(std::uint32_t frameSize);

// One datagram of a UDP connection: a header kept apart from the payload
// (one CCommand in its short frame) and the command's send handlers. Used on
// the connection's strand; the handlers are never called by the buffer.
class IUdpCmdBuffer
{
public:
    virtual ~IUdpCmdBuffer() = default;

    // Header parts, then `length` bytes of room for the received payload.
    virtual UdpBufferSequence GetReceiveBuffers(std::size_t length) = 0;
    // Header parts, then the held payload.
    virtual UdpBufferSequence GetSendBuffers() = 0;
    virtual PeekStreamBuf& GetStreamBuf() = 0;
    virtual const PeekStreamBuf& GetStreamBuf() const = 0;
    // A datagram of n bytes arrived in the receive buffers.
    virtual void CommitReceived(std::size_t n) = 0;
    // n bytes of the datagram (header included) left the socket.
    virtual void ConsumeSent(std::size_t n) = 0;
    // Header plus held payload bytes.
    virtual std::size_t GetSize() const = 0;

    virtual UdpBufferKind GetBufferKind() const = 0;
    // Replaces the payload with the command's short frame.
    virtual void SetCCommand(const klhelper::CCommand& cmd) = 0;
    // Clears handlers, the resent mark, the header and the payload.
    virtual void Reset() = 0;
    virtual std::uint8_t GetCCmdType() const = 0;
    // The type byte of a received, not yet committed short frame; 0 (logged)
    // when fewer than 5 bytes are prepared.
    virtual std::uint8_t PeekCCmdType() const = 0;
    // The first n prepared bytes; null (logged) when fewer are prepared.
    virtual const std::uint8_t* PeekCCmdBuffer(std::size_t n) const = 0;
    virtual UdpPacketNumber GetPacketNumber() const = 0;
    virtual void SetPacketNumber(const UdpPacketNumber& number) = 0;
    virtual UdpPacketNumber GetAcknowledgedNumber() const = 0;
    virtual void SetAcknowledgedNumber(const UdpPacketNumber& number) = 0;
    virtual bool IsProtected() const = 0;
    virtual void SetProtectionCounter(std::uint32_t counter) = 0;
    virtual void AddFlags(std::uint8_t bits) = 0;
    virtual std::uint8_t GetFlags() const = 0;
    virtual bool IsSequenced() const = 0;
    virtual bool IsUnnumbered() const = 0;
    virtual bool TestFlag1() const = 0;
    virtual bool TestFlag2() const = 0;
    // Kept for resending once sent: sequenced, numbered and not a resend.
    virtual bool NeedsSendCache() const = 0;
    virtual bool HasLocalID(std::uint16_t id) const = 0;
    virtual void SetLocalID(std::uint16_t id) = 0;
    virtual std::uint16_t GetLocalID() const = 0;
    virtual void SetHandlers(CompletionHandler completion, CompletionHandler ack) = 0;
    virtual CompletionHandler& GetCompletionHandler() = 0;
    virtual const CompletionHandler& GetCompletionHandler() const = 0;
    virtual CompletionHandler& GetAckHandler() = 0;
    virtual const CompletionHandler& GetAckHandler() const = 0;
    virtual bool IsResent() const = 0;
    virtual void SetResent(bool resent) = 0;
    virtual std::uint32_t GetCapacity() const = 0;
};

// What receive caches, loss control and send cache hold: usually a handle.
using UdpCmdBufferPtr = std::shared_ptr<IUdpCmdBuffer>;

// Posts a copy of each set handler, bound to the error, to the I/O service;
// the buffer keeps its own.
void InvokeSendHandlers(const CompletionHandler& completion, const CompletionHandler& ack,
                        const boost::system::error_code& error);
void InvokeSendHandlers(const CompletionHandler& handler, const boost::system::error_code& error);

}  // namespace klasiolib
