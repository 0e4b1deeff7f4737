// What a connection that has not authenticated yet may send the network
// side's IPC server, read by the TCP connector's frame reader with the limit
// the server sets until the digest exchange is done. The input is one byte
// giving the size of the pieces in which the bytes arrive (1 to 256), then
// the bytes. No command above the handshake's size may come out, nothing may
// be waited for beyond it, and a rejected stream stays rejected.
#include <cstdint>
#include <memory>

#include "core/bytes/CStreamData.h"
#include "core/wire/BCommand.h"
#include "core/wire/ipc/IpcFrameReader.h"
#include "fuzz/FuzzSupport.h"
#include "network/ipc/IpcAdmission.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::size_t piece = std::size_t{input.TakeByte()} + 1;
    constexpr std::uint32_t kLimit = klnetwork::IpcAdmission::kMaxHandshakePayload;
    klhelper::IpcFrameReader reader;
    reader.SetMaxPayloadLength(kLimit);
    klhelper::CStreamData received(klhelper::CStreamData::ModePlain, 0);
    bool rejected = false;
    while (input.Left() > 0)
    {
        const std::vector<std::uint8_t> bytes = input.TakeBytes(piece);
        klfuzz::Require(
            received.AddData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), false));
        for (;;)
        {
            std::shared_ptr<klhelper::BCommand> command;
            const auto result = reader.Next(received, command, 0);
            if (result == klhelper::IpcFrameReader::Result::Rejected)
            {
                rejected = true;
                break;
            }
            klfuzz::Require(!rejected);
            if (result == klhelper::IpcFrameReader::Result::NeedMore)
            {
                klfuzz::Require(!command);
                // Never more than one frame of the limit is held back.
                klfuzz::Require(received.GetSize() <=
                                kLimit + klhelper::IpcFrame::kHeaderSize + piece);
                break;
            }
            klfuzz::Require(command && command->GetSerializedSize64() <= kLimit);
        }
        if (rejected)
        {
            std::shared_ptr<klhelper::BCommand> command;
            klfuzz::Require(reader.Next(received, command, 0) ==
                                klhelper::IpcFrameReader::Result::Rejected &&
                            !command);
            return 0;
        }
    }
    return 0;
}
