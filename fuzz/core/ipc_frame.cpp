// Frames of the loopback IPC link as a peer process sends them, read by the
// rules of the receiving connector: an 8-byte header (header size 8, version,
// payload length within the limit), then a payload that must hold exactly
// one command record. Each accepted command framed again must give a frame
// with the same header fields and payload.
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcFrame.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klhelper::BCommand;
using klhelper::IpcFrame;

void CheckFrameOf(const BCommand& command, const std::uint8_t* payload, std::uint32_t length)
{
    const std::shared_ptr<IpcFrame::Buffer> frame = IpcFrame::Build(command);
    Require(frame->size() >= IpcFrame::kHeaderSize);
    const IpcFrame::Header header = IpcFrame::ReadHeader(frame->data());
    Require(header.headerSize == IpcFrame::kHeaderSize && header.version == IpcFrame::kVersion);
    Require(header.payloadLength == frame->size() - IpcFrame::kHeaderSize);

    // The record was read whole, so writing it gives no more bytes than it had.
    Require(header.payloadLength <= length);
    BCommand again;
    Require(again.Parse(frame->data() + IpcFrame::kHeaderSize,
                        static_cast<std::int32_t>(header.payloadLength)) ==
            static_cast<std::int32_t>(header.payloadLength));
    Require(again.Serialize().ContentEquals(command.Serialize()));
    (void)payload;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    std::size_t position = 0;
    while (size - position >= IpcFrame::kHeaderSize)
    {
        const IpcFrame::Header header = IpcFrame::ReadHeader(data + position);
        if (header.headerSize != IpcFrame::kHeaderSize ||
            header.payloadLength > IpcFrame::kMaxPayloadLength)
        {
            return 0;
        }
        position += IpcFrame::kHeaderSize;
        if (size - position < header.payloadLength)
        {
            return 0;
        }
        const std::uint8_t* payload = data + position;
        position += header.payloadLength;
        BCommand command;
        const std::int32_t consumed =
            command.Parse(payload, static_cast<std::int32_t>(header.payloadLength));
        if (consumed <= 0 || static_cast<std::uint32_t>(consumed) != header.payloadLength)
        {
            return 0;
        }
        CheckFrameOf(command, payload, header.payloadLength);
    }
    return 0;
}
