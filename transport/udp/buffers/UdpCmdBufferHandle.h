#pragma once

#include <memory>

#include "transport/udp/buffers/IUdpCmdBuffer.h"

namespace klasiolib
{

class UdpCmdBufferFactory;

// What users of a pooled buffer hold: it forwards every operation and, when
// it goes away, gives the buffer back to the factory that made it (from
// whichever thread drops the last reference). Not copyable.
class UdpCmdBufferHandle : public IUdpCmdBuffer
{
public:
    UdpCmdBufferHandle(std::shared_ptr<UdpCmdBufferFactory> factory,
                       std::shared_ptr<IUdpCmdBuffer> buffer);
    ~UdpCmdBufferHandle() override;
    UdpCmdBufferHandle(const UdpCmdBufferHandle&) = delete;
    UdpCmdBufferHandle& operator=(const UdpCmdBufferHandle&) = delete;

    UdpBufferSequence GetReceiveBuffers(std::size_t length) override
    {
        return m_buffer->GetReceiveBuffers(length);
    }
    UdpBufferSequence GetSendBuffers() override { return m_buffer->GetSendBuffers(); }
    PeekStreamBuf& GetStreamBuf() override { return m_buffer->GetStreamBuf(); }
    const PeekStreamBuf& GetStreamBuf() const override { return m_buffer->GetStreamBuf(); }
    void CommitReceived(std::size_t n) override { m_buffer->CommitReceived(n); }
    void ConsumeSent(std::size_t n) override { m_buffer->ConsumeSent(n); }
    std::size_t GetSize() const override { return m_buffer->GetSize(); }
    UdpBufferKind GetBufferKind() const override { return m_buffer->GetBufferKind(); }
    void SetCCommand(const klhelper::CCommand& cmd) override { m_buffer->SetCCommand(cmd); }
    void Reset() override { m_buffer->Reset(); }
    std::uint8_t GetCCmdType() const override { return m_buffer->GetCCmdType(); }
    std::uint8_t PeekCCmdType() const override { return m_buffer->PeekCCmdType(); }
    const std::uint8_t* PeekCCmdBuffer(std::size_t n) const override
    {
        return m_buffer->PeekCCmdBuffer(n);
    }
    UdpPacketNumber GetPacketNumber() const override { return m_buffer->GetPacketNumber(); }
    void SetPacketNumber(const UdpPacketNumber& number) override
    {
        m_buffer->SetPacketNumber(number);
    }
    UdpPacketNumber GetAcknowledgedNumber() const override
    {
        return m_buffer->GetAcknowledgedNumber();
    }
    void SetAcknowledgedNumber(const UdpPacketNumber& number) override
    {
        m_buffer->SetAcknowledgedNumber(number);
    }
    bool IsProtected() const override { return m_buffer->IsProtected(); }
    void SetProtectionCounter(std::uint32_t counter) override
    {
        m_buffer->SetProtectionCounter(counter);
    }
    void AddFlags(std::uint8_t bits) override { m_buffer->AddFlags(bits); }
    std::uint8_t GetFlags() const override { return m_buffer->GetFlags(); }
    bool IsSequenced() const override { return m_buffer->IsSequenced(); }
    bool IsUnnumbered() const override { return m_buffer->IsUnnumbered(); }
    bool TestFlag1() const override { return m_buffer->TestFlag1(); }
    bool TestFlag2() const override { return m_buffer->TestFlag2(); }
    bool NeedsSendCache() const override { return m_buffer->NeedsSendCache(); }
    bool HasLocalID(std::uint16_t id) const override { return m_buffer->HasLocalID(id); }
    void SetLocalID(std::uint16_t id) override { m_buffer->SetLocalID(id); }
    std::uint16_t GetLocalID() const override { return m_buffer->GetLocalID(); }
    void SetHandlers(CompletionHandler completion, CompletionHandler ack) override
    {
        m_buffer->SetHandlers(std::move(completion), std::move(ack));
    }
    CompletionHandler& GetCompletionHandler() override { return m_buffer->GetCompletionHandler(); }
    const CompletionHandler& GetCompletionHandler() const override
    {
        return m_buffer->GetCompletionHandler();
    }
    CompletionHandler& GetAckHandler() override { return m_buffer->GetAckHandler(); }
    const CompletionHandler& GetAckHandler() const override { return m_buffer->GetAckHandler(); }
    bool IsResent() const override { return m_buffer->IsResent(); }
    void SetResent(bool resent) override { m_buffer->SetResent(resent); }
    std::uint32_t GetCapacity() const override { return m_buffer->GetCapacity(); }

private:
    std::shared_ptr<UdpCmdBufferFactory> m_factory;
    std::shared_ptr<IUdpCmdBuffer> m_buffer;
};

}  // namespace klasiolib
