// What the core reads of a received transport packet: the payload rotation
// undone, the piece flags of a long header, and the bandwidth test header.
// The frame writers must give back the payload a receiver undoes, and a
// bandwidth test header must survive being written again. (The stream frame
// reader of the transport connections has a target of its own.)
//
// Input: the command type (u16 LE), the long header's flags word (u32 LE),
// then the payload.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "core/measurement/BandwidthTestHeader.h"
#include "core/wire/BitScramble.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klhelper::CCommand;

void CheckFrameWriters(const CCommand& packet)
{
    std::vector<std::uint8_t> datagram;
    const bool fits = packet.GetLength() <= CCommand::kMaxPayloadLength;
    Require(packet.WriteTo(datagram) == fits);
    std::stringbuf stream;
    Require(packet.Write(stream) == fits);
    if (!fits)
    {
        Require(datagram.empty() && stream.str().empty());
        return;
    }
    const std::string frame = stream.str();
    Require(frame.size() == packet.GetWireSize() && datagram.size() == frame.size());
    Require(std::memcmp(frame.data(), datagram.data(), frame.size()) == 0);

    // What a receiver does with the payload of the frame.
    std::vector<std::uint8_t> payload(datagram.begin() + CCommand::kShortHeaderSize,
                                      datagram.end());
    if (klhelper::IsBitScrambledCommand(static_cast<std::int16_t>(packet.GetCommandType())))
    {
        klhelper::BitDescramble(payload.data(), payload.size());
    }
    Require(
        payload.size() == packet.GetLength() &&
        (payload.empty() || std::memcmp(payload.data(), packet.GetData(), payload.size()) == 0));
}

void CheckBandwidthTestHeader(const CCommand& packet)
{
    const auto header = klhelper::ParseBandwidthTestPacket(packet);
    if (!header)
    {
        return;
    }
    const auto again =
        klhelper::ParseBandwidthTestPacket(klhelper::MakeBandwidthTestPacket(*header));
    Require(again && again->testType == header->testType && again->isAnswer == header->isAnswer &&
            again->trainPosition == header->trainPosition &&
            again->sequenceNumber == header->sequenceNumber &&
            again->elapsedMicroseconds == header->elapsedMicroseconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const auto type = static_cast<std::uint16_t>(input.TakeByte() | (input.TakeByte() << 8));
    const std::uint32_t headerFlags = input.TakeUInt32();
    const std::vector<std::uint8_t> payload = input.TakeRest();

    CCommand packet(type, payload.data(), static_cast<std::uint32_t>(payload.size()));
    packet.SetPieceFlagsFromHeader(headerFlags);
    const std::uint32_t pieceBits =
        CCommand::kHeaderFirstPiece | CCommand::kHeaderLastPiece | CCommand::kHeaderPriority;
    Require(packet.ToHeaderFlags() == (headerFlags & pieceBits));

    // The rotation and its inverse on the bytes as they came.
    std::vector<std::uint8_t> rotated = payload;
    klhelper::BitDescramble(rotated.data(), rotated.size());
    klhelper::BitScramble(rotated.data(), rotated.size());
    Require(rotated == payload);

    CheckFrameWriters(packet);
    CheckBandwidthTestHeader(packet);
    packet.IsMeetingControl();
    return 0;
}
