#pragma once

#include "transport/udp/buffers/IUdpCmdBuffer.h"
#include "transport/udp/buffers/PeekStreamBuf.h"

namespace klasiolib
{

// The common part of the datagram layouts: the payload store with its
// capacity, the resent mark and the two send handlers. Subclasses add their
// header. One strand at a time.
class UdpCmdBuffer : public IUdpCmdBuffer
{
public:
    PeekStreamBuf& GetStreamBuf() override { return m_stream; }
    const PeekStreamBuf& GetStreamBuf() const override { return m_stream; }
    void Reset() override;
    std::uint8_t PeekCCmdType() const override;
    const std::uint8_t* PeekCCmdBuffer(std::size_t n) const override;

    void SetHandlers(CompletionHandler completion, CompletionHandler ack) override;
    CompletionHandler& GetCompletionHandler() override { return m_completion; }
    const CompletionHandler& GetCompletionHandler() const override { return m_completion; }
    CompletionHandler& GetAckHandler() override { return m_ack; }
    const CompletionHandler& GetAckHandler() const override { return m_ack; }
    bool IsResent() const override { return m_resent; }
    void SetResent(bool resent) override { m_resent = resent; }
    std::uint32_t GetCapacity() const override { return m_capacity; }

protected:
    explicit UdpCmdBuffer(std::uint32_t capacity);

    // The type byte of the held short frame, 0 with fewer than 5 bytes.
    std::uint8_t HeldCCmdType() const;
    // Replaces the held bytes with the command's short frame.
    void WriteCCommand(const klhelper::CCommand& cmd);
    // Room for `length` payload bytes after the held ones.
    std::uint8_t* PrepareReceive(std::size_t length);
    // Holds what arrived after a header of `headerSize` bytes.
    void CommitAfterHeader(std::size_t n, std::size_t headerSize);

private:
    std::uint32_t m_capacity;
    PeekStreamBuf m_stream;
    bool m_resent = false;
    CompletionHandler m_completion;
    CompletionHandler m_ack;
};

}  // namespace klasiolib
