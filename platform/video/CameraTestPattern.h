#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace klplatform
{

// The four-character codes of the pixel formats the stand-in camera delivers.
constexpr std::uint32_t kCameraPixelFormatYuvs = 0x79757673;  // 'yuvs': Y0 Cb Y1 Cr
constexpr std::uint32_t kCameraPixelFormat2vuy = 0x32767579;  // '2vuy': Cb Y0 Cr Y1
constexpr std::uint32_t kCameraPixelFormatBgra = 0x42475241;  // 32BGRA: B G R A

// The stand-in camera's picture: a pure function of the frame number, so
// that a test (or tests/e2e/camera_pattern.py, which draws the same) can
// rebuild what any frame must show.
//
// Layout in units of width / 320 (1 at 320 × 240, 2 at 640 × 480):
// - above the counter band: eight vertical colour bars at 75 % (white,
//   yellow, cyan, green, magenta, red, blue, black, that order turned left
//   by the label, 0 to 7, which tells the cameras of several instances on
//   one machine apart) and a white square of 32 units that moves 4 units
//   to the right with each frame;
// - the counter band (the last 56 units of rows, mid grey): two rows of 20
//   cells of 16 × 24 units; each row starts with the marker white, black,
//   white, black, then the frame number's low 16 bits, most significant
//   first, as white (1) or black (0) cells; the second row holds the bits
//   inverted, so that a damaged picture reads as no counter at all.
// The cells are large and binary, and lie on the 8-pixel blocks of a codec
// at 320 × 240, so the counter survives lossy coding, YUV↔RGB conversion
// and scaling.
//
// Pure functions, any thread.
class CameraTestPattern
{
public:
    static constexpr int kCounterBits = 16;
    static constexpr int kCells = 20;
    static constexpr int kLabels = 8;

    // Whether a picture of that size can be drawn: 320·u × 240·u pixels for
    // a whole u ≥ 1 (320 × 240, 640 × 480, …).
    static bool SupportsSize(int width, int height);

    // The picture as R, G, B bytes, row after row (width × height × 3);
    // empty for a size SupportsSize refuses. A label outside 0 to 7 counts
    // modulo 8.
    static std::vector<std::uint8_t> RenderRgb(std::uint64_t frame, int width, int height,
                                               int label = 0);

    // Draws frame `frame` in `pixelFormat` (one of the three codes above)
    // into `buffer` with rows of `bytesPerRow` bytes (at least the format's
    // width × 2 or × 4). False, and the buffer untouched, for a size,
    // format or row length it cannot draw.
    static bool Render(std::uint64_t frame, std::uint32_t pixelFormat, int width, int height,
                       std::uint8_t* buffer, std::size_t bytesPerRow, int label = 0);

    // Bytes a pixel takes in `pixelFormat` (2 or 4); 0 for another code.
    static int BytesPerPixel(std::uint32_t pixelFormat);

    // Reads the frame counter (its low 16 bits) from an R, G, B picture of
    // any size that shows the whole pattern scaled; none when the marker or
    // the inverted row does not agree.
    static std::optional<std::uint32_t> ReadCounter(const std::uint8_t* rgb, int width, int height,
                                                    std::size_t bytesPerRow);

    // The studio-range BT.601 value of one R, G, B colour, rounded.
    struct Ycbcr
    {
        std::uint8_t y = 0;
        std::uint8_t cb = 0;
        std::uint8_t cr = 0;
    };
    static Ycbcr ToYcbcr(std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

}  // namespace klplatform
