// VP8 pieces of a partner's video region as the decoder takes them, straight
// into a 32 x 32 decoder that draws into a region of a 40 x 24 picture. The
// first byte: bit 0 gap filling, bits 1-3 the fragments per frame less one,
// bit 4 post-processing, bits 5-7 the region (whole, inside, partly outside,
// beyond the picture). Then pieces: a step byte (the piece's number is the
// last one plus the step; 255: a 32-bit number follows, 254: a reset
// first), a byte of fragments the piece stands for, a 16-bit length and the
// bytes. Nothing is written outside the picture, whatever size the
// partner's key frames claim.
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/video/CVP8VideoDecoder.h"
#include "core/system/CRect.h"
#include "fuzz/FuzzSupport.h"

namespace vp8piecesfuzz
{

constexpr std::int32_t kCodedSide = 32;
constexpr std::uint32_t kPictureWidth = 40;
constexpr std::uint32_t kPictureHeight = 24;
constexpr std::uint32_t kBytesPerPixel = 4;
// Guard rows above and below the picture, filled with a pattern that must
// survive every decode.
constexpr std::size_t kGuardBytes = 4096;
constexpr std::uint8_t kGuard = 0xA5;
constexpr int kMostPieces = 64;

CRect RegionOf(std::uint8_t choice)
{
    switch (choice & 3)
    {
        case 0:
            return CRect(0, 0, kPictureWidth, kPictureHeight);
        case 1:
            return CRect(4, 2, 30, 20);
        case 2:
            return CRect(-8, -8, 48, 16);
        default:
            return CRect(100, 100, 140, 124);
    }
}

}  // namespace vp8piecesfuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    namespace v = vp8piecesfuzz;
    klfuzz::FuzzInput input(data, size);
    const std::uint8_t setup = input.TakeByte();

    const std::size_t pictureBytes = v::kPictureWidth * v::kPictureHeight * v::kBytesPerPixel;
    std::vector<std::uint8_t> memory(v::kGuardBytes + pictureBytes + v::kGuardBytes, v::kGuard);
    std::uint8_t* const picture = memory.data() + v::kGuardBytes;
    klshared::CBitmapBuffer bitmap(picture, v::kPictureWidth, v::kPictureHeight, 32, 0,
                                   klshared::Dimensions{},
                                   klshared::CBitmapBuffer::ColorFormat::Default);
    klshared::CVP8VideoDecoder::Options options;
    options.threads = 1;
    options.postProcessing = (setup & 16) != 0;
    klshared::CVP8VideoDecoder decoder(v::kCodedSide, v::kCodedSide, (setup & 1) != 0,
                                       1 + ((setup >> 1) & 7), options);
    const CRect region = v::RegionOf(static_cast<std::uint8_t>(setup >> 5));

    std::uint32_t number = 0;
    for (int pieces = 0; pieces < v::kMostPieces && input.Left() != 0; ++pieces)
    {
        const std::uint8_t step = input.TakeByte();
        if (step == 255)
        {
            number = input.TakeUInt32();
        }
        else
        {
            if (step == 254)
            {
                decoder.Reset();
            }
            number += step == 254 ? 1 : step;
        }
        const std::uint8_t fragments = input.TakeByte();
        const std::uint32_t length =
            input.TakeByte() | (static_cast<std::uint32_t>(input.TakeByte()) << 8);
        const std::vector<std::uint8_t> bytes = input.TakeBytes(length);
        decoder.Decode(bitmap, region, bytes.empty() ? nullptr : bytes.data(), bytes.size(), number,
                       fragments);
    }
    for (std::size_t i = 0; i < v::kGuardBytes; ++i)
    {
        klfuzz::Require(memory[i] == v::kGuard);
        klfuzz::Require(memory[v::kGuardBytes + pictureBytes + i] == v::kGuard);
    }
    return 0;
}
