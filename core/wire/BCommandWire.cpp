#include <algorithm>
#include <cstring>
#include <limits>
#include <streambuf>

#include "core/bytes/CStreamData.h"
#include "core/logging/Logging.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandWireForm.h"

namespace klhelper
{

using wireform::ScanWireHeaders;
using wireform::WireHeaders;
using wireform::WriteParameter;

std::uint64_t BCommand::GetSerializedSize64() const
{
    std::uint64_t size = 2;
    for (const auto& entry : m_parameters)
    {
        size += 5u + entry.second.length;
    }
    return size;
}

std::uint32_t BCommand::GetSerializedSize() const
{
    return static_cast<std::uint32_t>(GetSerializedSize64());
}

ByteArrayTuple BCommand::Serialize() const
{
    const std::uint64_t size = GetSerializedSize64();
    if (size > std::numeric_limits<std::uint32_t>::max())
    {
        throw CException("BCommand::Serialize(): command too large");
    }
    const auto length = static_cast<std::uint32_t>(size);
    std::shared_ptr<std::uint8_t> buffer(new std::uint8_t[length],
                                         std::default_delete<std::uint8_t[]>());
    SerializeTo(buffer.get());
    return ByteArrayTuple(length, std::move(buffer));
}

void BCommand::SerializeTo(std::uint8_t* out) const
{
    *out++ = m_commandType;
    *out++ = static_cast<std::uint8_t>(m_parameters.size());
    for (const auto& [number, parameter] : m_parameters)
    {
        out = WriteParameter(out, number, parameter.length, parameter.Bytes());
    }
}

void BCommand::Serialize(std::streambuf& out) const
{
    AppendWireForm([&out](const std::uint8_t* bytes, std::size_t count)
                   { out.sputn(reinterpret_cast<const char*>(bytes), count); });
}

bool BCommand::Serialize(CStreamData& out) const
{
    bool appended = true;
    AppendWireForm(
        [&out, &appended](const std::uint8_t* bytes, std::size_t count)
        {
            // Parameter lengths are 32-bit on the wire, so every piece fits.
            appended = appended && out.AddData(bytes, static_cast<std::uint32_t>(count), false);
        });
    return appended && out.Flush();
}

std::size_t BCommand::ReadWireForm(const std::uint8_t* bytes, std::size_t length,
                                   const std::shared_ptr<std::uint8_t>* buffer)
{
    Clear();
    if (length == 0)
    {
        return 0;
    }
    m_commandType = bytes[0];
    if (length < 2)
    {
        return 0;
    }
    const std::uint8_t count = bytes[1];
    // First the headers alone: where the well-formed parameters end.
    const WireHeaders headers = ScanWireHeaders(bytes, length, count, kInlineBytes);
    const std::size_t position = headers.extent.end;
    const unsigned complete = headers.extent.complete;
    const bool anyLong = headers.anyLong;
    // Then the parameters: short ones inside their entries, the others in
    // the given buffer or in one copy of all parameter bytes that they share.
    const std::uint8_t* source = bytes + 2;
    std::shared_ptr<std::uint8_t> shared;
    if (buffer != nullptr)
    {
        shared = *buffer;
    }
    else if (anyLong)
    {
        shared.reset(new std::uint8_t[position - 2], std::default_delete<std::uint8_t[]>());
        std::memcpy(shared.get(), source, position - 2);
        source = shared.get();
    }
    m_parameters.reserve(complete);
    std::size_t at = 0;
    for (unsigned i = 0; i < complete; ++i)
    {
        const std::uint8_t number = source[at];
        const std::uint32_t parameterLength = ReadLE32(source + at + 1);
        at += 5;
        const auto fill = [&](Parameter& parameter)
        {
            parameter.length = parameterLength;
            if (parameterLength > kInlineBytes)
            {
                // Shares the buffer's ownership, points at this parameter's
                // bytes.
                parameter.owned =
                    std::shared_ptr<std::uint8_t>(shared, const_cast<std::uint8_t*>(source) + at);
            }
            else if (parameterLength == 4)
            {
                std::memcpy(parameter.local.data(), source + at, 4);  // the usual value
            }
            else if (parameterLength == 1)
            {
                parameter.local[0] = source[at];
            }
            else if (parameterLength != 0)
            {
                std::memcpy(parameter.local.data(), source + at, parameterLength);
            }
        };
        // Writers send ascending numbers: those are appended in place (at
        // most the wire count, so never more than 255).
        if (m_parameters.size() == 0 || (m_parameters.end() - 1)->first < number)
        {
            fill(m_parameters.append(number));
        }
        else
        {
            Parameter parameter;
            fill(parameter);
            Store(number, std::move(parameter));
        }
        at += parameterLength;
    }
    return complete == count ? position : 0;
}

void BCommand::DeserializeBytes(const std::uint8_t* bytes, std::size_t length,
                                const std::shared_ptr<std::uint8_t>* buffer)
{
    if (bytes == nullptr)
    {
        Clear();
        throw CException("not enough data");
    }
    const std::size_t consumed = ReadWireForm(bytes, length, buffer);
    if (consumed == 0)
    {
        throw CException("not enough data");
    }
    wireform::ReportTrailingBytes(bytes + consumed, length - consumed);
}

void BCommand::Deserialize(const void* bytes, std::int32_t length)
{
    if (length <= 0)
    {
        Clear();
        throw CException("not enough data");
    }
    DeserializeBytes(static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length));
}

void BCommand::Deserialize(const ByteArrayTuple& tuple)
{
    DeserializeBytes(tuple.Data(), tuple.length);
}

void BCommand::DeserializeShared(const ByteArrayTuple& tuple)
{
    DeserializeBytes(tuple.Data(), tuple.length, &tuple.data);
}

std::int32_t BCommand::Parse(const void* bytes, std::int32_t length)
{
    if (length <= 0 || bytes == nullptr)
    {
        Clear();
        return 0;
    }
    return static_cast<std::int32_t>(
        ReadWireForm(static_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)));
}

BCommand BCommand::FromBuffer(const ByteArrayTuple& buffer)
{
    BCommand command;
    if (buffer.Data() == nullptr)
    {
        return command;
    }
    const std::size_t consumed = command.ReadWireForm(buffer.Data(), buffer.length);
    if (consumed == 0 || consumed != buffer.length)
    {
        return BCommand();
    }
    return command;
}

std::shared_ptr<BCommand> BCommand::FromBufferShared(const ByteArrayTuple& buffer)
{
    if (buffer.Data() == nullptr)
    {
        return nullptr;
    }
    auto command = std::make_shared<BCommand>();
    const std::size_t consumed = command->ReadWireForm(buffer.Data(), buffer.length);
    if (consumed == 0 || consumed != buffer.length)
    {
        return nullptr;
    }
    return command;
}

ByteArrayTuple SerializeBCommand(const BCommand& command)
{
    return command.Serialize();
}

BCommand DeserializeBCommand(const ByteArrayTuple& buffer)
{
    BCommand command;
    command.Deserialize(buffer);
    return command;
}

}  // namespace klhelper
