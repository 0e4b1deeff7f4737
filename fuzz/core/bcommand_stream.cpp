// The command stream reader on a byte stream from a partner, delivered in
// pieces whose sizes the input chooses, plain or compressed. On a plain
// stream, as it is or compressed by the sending side's buffer first, the
// commands it rebuilds must be the ones the record parser reads from the
// plain bytes in one piece (apart from the stream-boundary marks the reader
// adds).
//
// Input: an options byte (bit 0: the stream is compressed; bit 1 start-of-
// stream flag; bit 2 end-of-stream flag; bit 3: compress the plain stream
// first, at the compression type in bits 4 to 7), a count byte, that many
// piece sizes (one byte each, 0 meaning 256), then the stream.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "core/wire/BCommand.h"
#include "core/wire/BCommandStreamReader.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klhelper::BCommand;
using klhelper::BCommandStreamReader;

// Enough for every command a short input can describe; a small limit keeps
// a compressed input from inflating for long.
constexpr std::uint32_t kMaxDecompressedBytes = 1024 * 1024;

klhelper::ByteArrayTuple WireFormWithoutMarks(BCommand command)
{
    command.RemoveParam(BCommandStreamReader::kParamStreamBoundary);
    return command.Serialize();
}

// The stream as the sending side's compressing buffer emits it.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& plain,
                                   std::uint32_t compressionType)
{
    klhelper::CStreamData deflater(klhelper::CStreamData::ModeCompress, compressionType);
    Require(deflater.AddData(plain.data(), static_cast<std::uint32_t>(plain.size()), true));
    return klfuzz::TakeAll(deflater);
}

// The commands the record parser reads one after the other from the start.
std::vector<BCommand> ParseOneByOne(const std::vector<std::uint8_t>& stream)
{
    std::vector<BCommand> commands;
    std::size_t position = 0;
    while (position < stream.size())
    {
        BCommand command;
        const std::int32_t consumed = command.Parse(
            stream.data() + position, static_cast<std::int32_t>(stream.size() - position));
        if (consumed <= 0)
        {
            break;
        }
        commands.push_back(std::move(command));
        position += static_cast<std::size_t>(consumed);
    }
    return commands;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t options = input.TakeByte();
    const bool compressed = (options & 1) != 0;
    std::vector<std::uint8_t> pieceSizes = input.TakeBytes(input.TakeByte() % 16);
    if (pieceSizes.empty())
    {
        pieceSizes.push_back(0);
    }
    const std::vector<std::uint8_t> stream = input.TakeRest();
    const bool recompressed = !compressed && (options & 8) != 0;
    const std::vector<std::uint8_t> wire =
        recompressed ? Compress(stream, static_cast<std::uint32_t>(options >> 4)) : stream;

    auto buffer = std::make_shared<klhelper::CStreamData>(
        compressed || recompressed ? klhelper::CStreamData::ModeDecompress
                                   : klhelper::CStreamData::ModePlain,
        0, kMaxDecompressedBytes);
    BCommandStreamReader reader(buffer);
    if ((options & 2) != 0)
    {
        reader.AddStreamFlags(BCommandStreamReader::kStreamStart);
    }
    if ((options & 4) != 0)
    {
        reader.AddStreamFlags(BCommandStreamReader::kStreamEnd);
    }

    std::vector<std::shared_ptr<BCommand>> delivered;
    std::size_t position = 0;
    for (std::size_t piece = 0; position < wire.size(); ++piece)
    {
        const std::size_t wanted = pieceSizes[piece % pieceSizes.size()];
        const std::size_t length = std::min(wanted == 0 ? 256 : wanted, wire.size() - position);
        reader.Append(wire.data() + position, static_cast<std::uint32_t>(length));
        position += length;
        while (auto command = reader.TryReadCommand())
        {
            delivered.push_back(std::move(command));
        }
    }
    if (compressed)
    {
        return 0;
    }

    const std::vector<BCommand> expected = ParseOneByOne(stream);
    Require(delivered.size() >= expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        Require(
            WireFormWithoutMarks(*delivered[i]).ContentEquals(WireFormWithoutMarks(expected[i])));
    }
    return 0;
}
