#include "transport/udp/buffers/UdpCmdBuffer.h"

#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"

namespace klasiolib
{

std::uint32_t ChooseUdpBufferCapacity(std::uint32_t frameSize)
{
    return frameSize <= kUdpSmallCapacity ? kUdpSmallCapacity : kUdpLargeCapacity;
}

void InvokeSendHandlers(const CompletionHandler& completion, const CompletionHandler& ack,
                        const boost::system::error_code& error)
{
    InvokeSendHandlers(completion, error);
    InvokeSendHandlers(ack, error);
}

void InvokeSendHandlers(const CompletionHandler& handler, const boost::system::error_code& error)
{
    if (handler)
    {
        PostCompletion(CompletionHandler(handler), error);
    }
}

UdpCmdBuffer::UdpCmdBuffer(std::uint32_t capacity) : m_capacity(capacity), m_stream(capacity) {}

void UdpCmdBuffer::Reset()
{
    m_resent = false;
    m_completion = nullptr;
    m_ack = nullptr;
    m_stream.Clear();
}

std::uint8_t UdpCmdBuffer::PeekCCmdType() const
{
    try
    {
        return m_stream.Peek(klhelper::CCommand::kShortHeaderSize)[2];
    }
    catch (const PeekStreamException& e)
    {
        klhelper::Log(klhelper::LogFormat(L"UdpCmdBuffer::PeekCCmdType(): %1%") %
                          klhelper::Utf8ToWString(e.what()),
                      klhelper::LogLevelError);
        return 0;
    }
}

const std::uint8_t* UdpCmdBuffer::PeekCCmdBuffer(std::size_t n) const
{
    try
    {
        return m_stream.Peek(n);
    }
    catch (const PeekStreamException& e)
    {
        klhelper::Log(klhelper::LogFormat(L"UdpCmdBuffer::PeekCCmdBuffer(): %1%") %
                          klhelper::Utf8ToWString(e.what()),
                      klhelper::LogLevelError);
        return nullptr;
    }
}

void UdpCmdBuffer::SetHandlers(CompletionHandler completion, CompletionHandler ack)
{
    m_completion = std::move(completion);
    m_ack = std::move(ack);
}

std::uint8_t UdpCmdBuffer::HeldCCmdType() const
{
    return m_stream.Size() >= klhelper::CCommand::kShortHeaderSize ? m_stream.Data()[2] : 0;
}

void UdpCmdBuffer::WriteCCommand(const klhelper::CCommand& cmd)
{
    m_stream.Clear();
    if (!cmd.Write(m_stream.GetStreamBuf()))
    {
        // Only a payload above the frame limit: no reader would take it.
        klhelper::Log(klhelper::LogFormat(L"UdpCmdBuffer: command %1% of %2% bytes not framed") %
                          cmd.GetCommandType() % cmd.GetLength(),
                      klhelper::LogLevelError);
        m_stream.Clear();
    }
}

std::uint8_t* UdpCmdBuffer::PrepareReceive(std::size_t length)
{
    return m_stream.Prepare(length);
}

void UdpCmdBuffer::CommitAfterHeader(std::size_t n, std::size_t headerSize)
{
    if (n >= headerSize)
    {
        m_stream.Commit(n - headerSize);
    }
}

}  // namespace klasiolib
