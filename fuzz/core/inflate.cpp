// Compressed command streams from a partner through the decompressing
// buffer, in pieces whose size the input chooses, with a small output
// limit. A stream taken without complaint must give the same bytes in one
// piece; what comes out, compressed again at the input's compression type and
// inflated, must give the same bytes.
//
// Input: the piece size (one byte, 0 meaning 256), the compression type of
// the round trip (one byte), then the zlib stream.
#include <cstdint>
#include <vector>

#include "core/bytes/CStreamData.h"
#include "fuzz/FuzzSupport.h"

namespace
{

using klfuzz::Require;
using klfuzz::TakeAll;
using klhelper::CStreamData;

constexpr std::uint32_t kMaxInflatedBytes = 1024 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t pieceByte = input.TakeByte();
    const std::size_t pieceSize = pieceByte == 0 ? 256 : pieceByte;
    const std::uint32_t compressionType = input.TakeByte() % 10;
    const std::vector<std::uint8_t> compressed = input.TakeRest();

    CStreamData inflater(CStreamData::ModeDecompress, 0, kMaxInflatedBytes);
    bool accepted = true;
    for (std::size_t position = 0; position < compressed.size(); position += pieceSize)
    {
        const std::size_t length = std::min(pieceSize, compressed.size() - position);
        accepted = inflater.AddData(compressed.data() + position,
                                    static_cast<std::uint32_t>(length), false) &&
                   accepted;
        Require(inflater.GetSize() <= kMaxInflatedBytes);
    }
    const std::vector<std::uint8_t> plain = TakeAll(inflater);

    // A stream taken without complaint in pieces gives the same bytes in one.
    if (accepted)
    {
        CStreamData whole(CStreamData::ModeDecompress, 0, kMaxInflatedBytes);
        Require(
            whole.AddData(compressed.data(), static_cast<std::uint32_t>(compressed.size()), false));
        Require(TakeAll(whole) == plain);
    }

    CStreamData deflater(CStreamData::ModeCompress, compressionType);
    Require(deflater.AddData(plain.data(), static_cast<std::uint32_t>(plain.size()), true));
    const std::vector<std::uint8_t> again = TakeAll(deflater);

    CStreamData check(CStreamData::ModeDecompress, 0, kMaxInflatedBytes);
    Require(check.AddData(again.data(), static_cast<std::uint32_t>(again.size()), false));
    Require(TakeAll(check) == plain);
    return 0;
}
