#include "core/wire/ipc/IpcFrameReader.h"

#include "core/bytes/CStreamData.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

IpcFrameReader::Result IpcFrameReader::Reject()
{
    m_state = State::Rejected;
    return Result::Rejected;
}

IpcFrameReader::Result IpcFrameReader::Next(CStreamData& received,
                                            std::shared_ptr<BCommand>& command,
                                            std::int32_t peerProcessId)
{
    command.reset();
    if (m_state == State::Rejected)
    {
        return Result::Rejected;
    }
    if (m_state == State::ExpectHeaderSize)
    {
        std::uint8_t sizeBytes[2];
        if (!received.Peek(sizeBytes, sizeof sizeBytes))
        {
            return Result::NeedMore;
        }
        const std::uint16_t headerSize = ReadLE16(sizeBytes);
        if (headerSize != IpcFrame::kHeaderSize)
        {
            Log(LogFormat(L"CTcpProcessConnector::ReadBCommand() Received wrong Data from PID %1%, "
                          L"size=%2%, expected %3% (%4% bytes buffered)") %
                    peerProcessId % headerSize % IpcFrame::kHeaderSize % received.GetSize(),
                LogLevelCritical);
            return Reject();
        }
        m_state = State::ExpectHeader;
    }
    if (m_state == State::ExpectHeader)
    {
        std::uint8_t headerBytes[IpcFrame::kHeaderSize];
        if (!received.Read(headerBytes, sizeof headerBytes))
        {
            return Result::NeedMore;
        }
        m_header = IpcFrame::ReadHeader(headerBytes);
        if (m_header.payloadLength > m_maxPayloadLength)
        {
            Log(LogFormat(L"CTcpProcessConnector::ReadBCommand() Frame of %1% bytes from PID %2% "
                          L"exceeds the limit of %3% bytes") %
                    m_header.payloadLength % peerProcessId % m_maxPayloadLength,
                LogLevelCritical);
            return Reject();
        }
        m_state = State::ExpectPayload;
    }
    if (received.GetSize() < m_header.payloadLength)
    {
        return Result::NeedMore;
    }
    const std::uint32_t length = m_header.payloadLength;
    std::unique_ptr<std::uint8_t[]> payload(new std::uint8_t[length == 0 ? 1 : length]);
    if (length != 0)
    {
        received.Read(payload.get(), length);
    }
    m_state = State::ExpectHeaderSize;
    auto parsed = std::make_shared<BCommand>();
    const std::int32_t consumed = parsed->Parse(payload.get(), static_cast<std::int32_t>(length));
    if (consumed <= 0 || static_cast<std::uint32_t>(consumed) != length)
    {
        Log(LogFormat(L"CTcpProcessConnector::ReadBCommand() Malformed command of %1% bytes from "
                      L"PID %2% (%3% bytes parsed)") %
                length % peerProcessId % consumed,
            LogLevelCritical);
        return Reject();
    }
    command = std::move(parsed);
    return Result::Command;
}

}  // namespace klhelper
