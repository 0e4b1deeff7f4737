#include "core/wire/BCommandStreamReader.h"

#include "core/bytes/ByteArrayTuple.h"
#include "core/bytes/CStreamData.h"
#include "core/bytes/ValueSerialization.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandWireForm.h"

namespace klhelper
{
namespace
{

constexpr std::uint32_t kCommandHeadSize = wireform::kCommandHeaderBytes;
constexpr std::uint32_t kParameterHeadSize = wireform::kParameterHeaderBytes;

}  // namespace

BCommandStreamReader::BCommandStreamReader(std::shared_ptr<CStreamData> stream)
    : m_stream(std::move(stream))
{
}

BCommandStreamReader::~BCommandStreamReader() = default;

bool BCommandStreamReader::Append(const void* bytes, std::uint32_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (length == 0)
    {
        return true;
    }
    return m_stream->AddData(bytes, length, false);
}

void BCommandStreamReader::AddStreamFlags(std::uint16_t flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streamFlags |= flags;
}

std::shared_ptr<BCommand> BCommandStreamReader::TryReadCommand()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (;;)
    {
        Step step = Step::Malformed;
        switch (m_state)
        {
            case ExpectCommandHead:
                step = ReadCommandHead();
                break;
            case ExpectParameterHead:
                step = ReadParameterHead();
                break;
            case ExpectParameterBytes:
                step = ReadParameterBytes();
                break;
        }
        switch (step)
        {
            case Step::NeedMoreBytes:
                return nullptr;
            case Step::Consumed:
                break;
            case Step::Completed:
                return Finish();
            case Step::Malformed:
                Log(LogFormat(L"BCommandStreamReader::TryReadCommand(): parameter %1% claims %2% "
                              L"bytes, the stream is dropped") %
                        m_parameterId % m_parameterLength,
                    LogLevelError);
                DropPartialCommand();
                m_stream->Clear();
                m_pendingFlags = 1;
                return nullptr;
        }
    }
}

BCommandStreamReader::Step BCommandStreamReader::ReadCommandHead()
{
    std::uint8_t head[kCommandHeadSize];
    if (!m_stream->Read(head, kCommandHeadSize))
    {
        return Step::NeedMoreBytes;
    }
    m_command = std::make_shared<BCommand>(head[0]);
    m_parametersLeft = head[1];
    if (m_parametersLeft == 0)
    {
        return Step::Completed;
    }
    m_state = ExpectParameterHead;
    return Step::Consumed;
}

BCommandStreamReader::Step BCommandStreamReader::ReadParameterHead()
{
    std::uint8_t head[kParameterHeadSize];
    if (!m_stream->Read(head, kParameterHeadSize))
    {
        return Step::NeedMoreBytes;
    }
    m_parameterId = head[0];
    m_parameterLength = ReadLE32(head + 1);
    if (m_parameterLength >= wireform::kMaxParameterLength)
    {
        return Step::Malformed;
    }
    if (m_parameterLength == 0)
    {
        m_command->SetEmptyParam(m_parameterId);
        return CountParameter();
    }
    m_state = ExpectParameterBytes;
    return Step::Consumed;
}

BCommandStreamReader::Step BCommandStreamReader::ReadParameterBytes()
{
    if (m_stream->GetSize() < m_parameterLength)
    {
        return Step::NeedMoreBytes;
    }
    ByteArrayTuple value = ByteArrayTuple::Allocate(m_parameterLength);
    if (!m_stream->Read(value.Data(), m_parameterLength))
    {
        return Step::NeedMoreBytes;
    }
    m_command->AddParam(m_parameterId, value);
    return CountParameter();
}

BCommandStreamReader::Step BCommandStreamReader::CountParameter()
{
    --m_parametersLeft;
    if (m_parametersLeft == 0)
    {
        return Step::Completed;
    }
    m_state = ExpectParameterHead;
    return Step::Consumed;
}

std::shared_ptr<BCommand> BCommandStreamReader::Finish()
{
    std::shared_ptr<BCommand> command = std::move(m_command);
    DropPartialCommand();
    const bool bufferEmpty = m_stream->IsEmpty();
    std::uint16_t flags = m_pendingFlags;
    if ((m_streamFlags & kStreamEnd) != 0 && bufferEmpty)
    {
        flags |= kStreamEnd;
    }
    if (flags != 0)
    {
        std::uint8_t value[2];
        WriteLE16(value, flags);
        command->AddParam(kParamStreamBoundary, value, 2);
    }
    if (bufferEmpty)
    {
        m_pendingFlags = static_cast<std::uint8_t>(m_streamFlags & kStreamStart);
        m_streamFlags = static_cast<std::uint16_t>(m_streamFlags & ~kStreamStart);
    }
    return command;
}

void BCommandStreamReader::DropPartialCommand()
{
    m_command.reset();
    m_state = ExpectCommandHead;
    m_parametersLeft = 0;
    m_parameterId = 0;
    m_parameterLength = 0;
}

void BCommandStreamReader::Reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stream->ResetCompression();
    DropPartialCommand();
    m_pendingFlags = 1;
}

void BCommandStreamReader::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    DropPartialCommand();
    m_stream->Clear();
    m_pendingFlags = 1;
}

}  // namespace klhelper
