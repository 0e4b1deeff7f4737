#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace klhelper
{

class BCommand;

// The frame of one command record on the loopback TCP link: an 8-byte
// header (header size 8, version 1, payload length; 16, 16 and 32 bits,
// little-endian) followed by the record's wire form.
struct IpcFrame
{
    using Buffer = std::vector<std::uint8_t>;

    static constexpr std::uint16_t kHeaderSize = 8;
    static constexpr std::uint16_t kVersion = 1;
    // The largest payload a connector sends or accepts. Commands of the IPC
    // link are far smaller; the limit keeps a broken or hostile peer from
    // making the receiver allocate gigabytes from one announced length.
    static constexpr std::uint32_t kMaxPayloadLength = 64u * 1024 * 1024;

    struct Header
    {
        std::uint16_t headerSize = kHeaderSize;
        std::uint16_t version = 0;
        std::uint32_t payloadLength = 0;
    };

    // Reads the 8 header bytes at `bytes`.
    static Header ReadHeader(const std::uint8_t* bytes);
    static void WriteHeader(std::uint8_t* out, std::uint32_t payloadLength);
    // The whole frame of the command in one buffer (the caller checks the
    // command's size against kMaxPayloadLength first).
    static std::shared_ptr<Buffer> Build(const BCommand& command);
};

}  // namespace klhelper
