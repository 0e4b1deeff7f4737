#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The image operations of the screen codec, in plain C++: aligned rows, 2-D
// copies, Lanczos resizing, channel copies and the 4:2:0 colour conversion
// of decoded video. Every function works on caller-owned memory and trusts
// its arguments: the callers check rectangles against their bitmaps first.
// No state; any thread.
namespace klshared::imaging
{

// Rows of at least `rowBytes` bytes each, the first byte of every row on a
// 64-byte boundary: (memory, row step). Throws std::bad_alloc.
struct AlignedImage
{
    std::shared_ptr<std::uint8_t> memory;
    std::uint32_t step = 0;
};
AlignedImage AllocateAlignedImage(std::size_t rowBytes, std::size_t rows);
// The row step AllocateAlignedImage gives rows of `rowBytes`.
std::size_t AlignedStep(std::size_t rowBytes);

// Copies `rows` rows of `rowBytes` bytes; source and destination must not overlap.
void Copy2D(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
            std::size_t destinationStep, std::size_t rowBytes, std::size_t rows);

// Three-channel pixels to four-channel ones with the fourth byte `alpha`.
// With `swap` the first and third byte change places (RGB -> BGRA).
void Copy3To4(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
              std::size_t destinationStep, std::size_t width, std::size_t rows, bool swap,
              std::uint8_t alpha = 0xFF);

// Four-channel pixels to three-channel ones, dropping the fourth byte, with
// the first and third exchanged when `swap` is set.
void Copy4To3(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
              std::size_t destinationStep, std::size_t width, std::size_t rows, bool swap);

// Lanczos resize with three lobes, border pixels replicated, for 8-bit
// samples with 1 or 4 interleaved channels (other channel counts do nothing).
void ResizeLanczos3(const std::uint8_t* source, std::size_t sourceStep, std::size_t sourceWidth,
                    std::size_t sourceHeight, std::uint8_t* destination,
                    std::size_t destinationStep, std::size_t destinationWidth,
                    std::size_t destinationHeight, int channels);

// One 4:2:0 picture (ITU-R BT.601, limited range: Y 16-235, U and V 16-240)
// to 32-bit pixels 0xFFRRGGBB (bytes blue, green, red, alpha). (x, y) is the
// luma position of the area's top-left corner in the planes; chroma is read
// at half that position. The caller keeps the area inside the planes.
struct YuvPlanes
{
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
    std::size_t yStride = 0;
    std::size_t uStride = 0;
    std::size_t vStride = 0;
};
void I420ToBgra(const YuvPlanes& planes, std::size_t x, std::size_t y, std::size_t width,
                std::size_t height, std::uint8_t* destination, std::size_t destinationStep);

// Packed 4:2:2 pixels (bytes Y0 Cb Y1 Cr, limited range) to 32-bit pixels
// (bytes blue, green, red, alpha 255). Reads 2 × width bytes of each source
// row, never more: of an odd width the last column repeats its neighbour.
void Yuy2ToBgra(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
                std::size_t destinationStep, std::size_t width, std::size_t height);

}  // namespace klshared::imaging
