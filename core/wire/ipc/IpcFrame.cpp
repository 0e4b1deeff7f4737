#include "core/wire/ipc/IpcFrame.h"

#include <limits>

#include "core/bytes/ValueSerialization.h"
#include "core/errors/CException.h"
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
    const std::uint64_t size = command.GetSerializedSize64();
    if (size > std::numeric_limits<std::uint32_t>::max())
    {
        throw CException("IpcFrame::Build(): command too large");
    }
    const auto payloadLength = static_cast<std::uint32_t>(size);
    auto frame = std::make_shared<Buffer>(kHeaderSize + static_cast<std::size_t>(payloadLength));
    WriteHeader(frame->data(), payloadLength);
    command.SerializeTo(frame->data() + kHeaderSize);
    return frame;
}

}  // namespace klhelper
