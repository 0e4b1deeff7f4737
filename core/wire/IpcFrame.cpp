#include "core/wire/IpcFrame.h"

#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"

namespace klhelper
{

IpcFrame::Header IpcFrame::ReadHeader(const std::uint8_t* bytes)
{
    Header header;
    header.headerSize = ReadLE16(bytes);
    header.version = ReadLE16(bytes + 2);
    header.payloadLength = ReadLE32(bytes + 4);
    return header;
}

void IpcFrame::WriteHeader(std::uint8_t* out, std::uint32_t payloadLength)
{
    WriteLE16(out, kHeaderSize);
    WriteLE16(out + 2, kVersion);
    WriteLE32(out + 4, payloadLength);
}

std::shared_ptr<IpcFrame::Buffer> IpcFrame::Build(const BCommand& command)
{
    const std::uint32_t payloadLength = command.GetSerializedSize();
    auto frame = std::make_shared<Buffer>(kHeaderSize);
    frame->reserve(kHeaderSize + static_cast<std::size_t>(payloadLength));
    WriteHeader(frame->data(), payloadLength);
    const ByteArrayTuple payload = command.Serialize();
    frame->insert(frame->end(), payload.Data(), payload.Data() + payload.length);
    return frame;
}

}  // namespace klhelper
