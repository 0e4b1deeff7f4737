/*
 * Pixel work on plain memory: aligned allocation, row copies, 3- and 4-byte conversion, Lanczos
 * resampling and YUV to BGRA conversion. The functions share no state and address rows by a step
 * in bytes, so a row may be longer than its pixels. ResizeLanczos3 first has ComputeTaps work out
 * the weights for each axis, then filters across into floats and down into bytes. The YUV
 * functions leave the colour arithmetic to libyuv and handle odd positions and widths around it.
 */
#include "codec/imaging/ImagePrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <libyuv.h>

#include "core/bytes/BlockMove.h"

namespace klshared::imaging
{
namespace
{

// posix_memalign needs a power of two that is a multiple of a pointer's size. Row steps are
// rounded to the same value, so with the first row aligned the later ones are too.
constexpr std::size_t kRowAlignment = 64;
constexpr double kPi = 3.14159265358979323846;
constexpr int kLobes = 3;

// The windowed sinc 3 sin(πx) sin(πx/3) / (πx)², zero from 3 outwards. Near 0 the quotient would
// be 0/0, so its limit 1 is returned. It also goes negative, about -0.135 at x = 1.5, which is why
// filtered sums can leave the byte range.
double Lanczos3(double x)
{
    x = std::fabs(x);
    if (x < 1e-9)
    {
        return 1.0;
    }
    if (x >= kLobes)
    {
        return 0.0;
    }
    const double px = kPi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The source taps of every destination position along one axis: first tap
// and normalised weights, with positions beyond the border clamped to it.
struct Taps
{
    // Not clamped here: it may be negative, and first + count may pass the end. ResizeLanczos3
    // clamps each index as it reads.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // `width` per position
    int width = 0;
};

Taps ComputeTaps(std::size_t sourceSize, std::size_t destinationSize)
{
    Taps taps;
    const double scale = static_cast<double>(sourceSize) / static_cast<double>(destinationSize);
    // A reduction widens the kernel by the scale so that all source pixels contribute; an
    // enlargement keeps it at its natural width. For 100 to 50 the scale is 2, the support 6 and
    // the width 13.
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    taps.width = static_cast<int>(std::ceil(support)) * 2 + 1;
    taps.first.resize(destinationSize);
    taps.count.resize(destinationSize);
    taps.weights.assign(destinationSize * static_cast<std::size_t>(taps.width), 0.0f);
    for (std::size_t i = 0; i < destinationSize; ++i)
    {
        // Maps pixel centres, not edges; the half pixels keep the picture from shifting. In the
        // 100 to 50 case position 0 has its centre at 0.5 and takes the taps -5 to 6, twelve in
        // all.
        const double centre = (static_cast<double>(i) + 0.5) * scale - 0.5;
        // With the line below this picks the whole positions strictly inside the support; at its
        // very edge the kernel is zero anyway.
        const int first = static_cast<int>(std::floor(centre - support)) + 1;
        const int last = static_cast<int>(std::ceil(centre + support)) - 1;
        const int count = std::min(last - first + 1, taps.width);
        double sum = 0.0;
        float* w = &taps.weights[i * static_cast<std::size_t>(taps.width)];
        for (int k = 0; k < count; ++k)
        {
            w[k] = static_cast<float>(Lanczos3((first + k - centre) / stretch));
            sum += w[k];
        }
        // Makes the weights add up to 1, so that an even area keeps its value. A sum of 0 is left
        // alone to avoid the division.
        for (int k = 0; k < count && sum != 0.0; ++k)
        {
            w[k] = static_cast<float>(w[k] / sum);
        }
        taps.first[i] = first;
        taps.count[i] = count;
    }
    return taps;
}

int Clamp(int value, int low, int high)
{
    return std::min(std::max(value, low), high);
}

// Rounds before clamping: -3.2 becomes 0 and 270.6 becomes 255, where a bare cast would wrap or be
// undefined.
std::uint8_t ToByte(float value)
{
    return static_cast<std::uint8_t>(Clamp(static_cast<int>(std::lround(value)), 0, 255));
}

}  // namespace

std::size_t AlignedStep(std::size_t rowBytes)
{
    // Rounds up to a multiple of 64: 100 gives 128, and an empty row still gets 64.
    return (std::max<std::size_t>(rowBytes, 1) + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

AlignedImage AllocateAlignedImage(std::size_t rowBytes, std::size_t rows)
{
    AlignedImage image;
    const std::size_t step = AlignedStep(rowBytes);
    // The step must fit the 32-bit field of the image, and step * rows must not overflow, or too
    // small a block would be allocated. `rows != 0` guards the division.
    if (step > 0xFFFFFFFFu || (rows != 0 && step > SIZE_MAX / rows))
    {
        throw std::bad_alloc();
    }
    void* memory = nullptr;
    if (posix_memalign(&memory, kRowAlignment, std::max<std::size_t>(step * rows, 1)) != 0)
    {
        throw std::bad_alloc();
    }
    // Memory from posix_memalign has to go back through free, so the pointer carries its own
    // deleter instead of using delete.
    image.memory.reset(static_cast<std::uint8_t*>(memory), [](std::uint8_t* p) { std::free(p); });
    image.step = static_cast<std::uint32_t>(step);
    return image;
}

void Copy2D(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
            std::size_t destinationStep, std::size_t rowBytes, std::size_t rows)
{
    // Rows of a picture shifted sideways can lie a few bytes apart modulo a
    // page, where a plain copy of long rows stalls.
    for (std::size_t row = 0; row < rows; ++row)
    {
        klhelper::MoveBlock(destination + row * destinationStep, source + row * sourceStep,
                            rowBytes);
    }
}

void Copy3To4(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
              std::size_t destinationStep, std::size_t width, std::size_t rows, bool swap,
              std::uint8_t alpha)
{
    // `a` and `c` name the source bytes for output bytes 0 and 2; the middle one stays. With swap
    // and alpha 255, the bytes 10 20 30 become 30 20 10 255. Output grows faster than input is
    // read, so converting within one buffer would overwrite pixels not yet read.
    const std::size_t a = swap ? 2 : 0;
    const std::size_t c = swap ? 0 : 2;
    for (std::size_t row = 0; row < rows; ++row)
    {
        const std::uint8_t* in = source + row * sourceStep;
        std::uint8_t* out = destination + row * destinationStep;
        for (std::size_t x = 0; x < width; ++x, in += 3, out += 4)
        {
            out[0] = in[a];
            out[1] = in[1];
            out[2] = in[c];
            out[3] = alpha;
        }
    }
}

void Copy4To3(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
              std::size_t destinationStep, std::size_t width, std::size_t rows, bool swap)
{
    // The same choice of bytes as in Copy3To4; the fourth source byte is dropped.
    const std::size_t a = swap ? 2 : 0;
    const std::size_t c = swap ? 0 : 2;
    for (std::size_t row = 0; row < rows; ++row)
    {
        const std::uint8_t* in = source + row * sourceStep;
        std::uint8_t* out = destination + row * destinationStep;
        for (std::size_t x = 0; x < width; ++x, in += 4, out += 3)
        {
            out[0] = in[a];
            out[1] = in[1];
            out[2] = in[c];
        }
    }
}

void ResizeLanczos3(const std::uint8_t* source, std::size_t sourceStep, std::size_t sourceWidth,
                    std::size_t sourceHeight, std::uint8_t* destination,
                    std::size_t destinationStep, std::size_t destinationWidth,
                    std::size_t destinationHeight, int channels)
{
    // Other channel counts and empty sizes leave the destination untouched.
    if ((channels != 1 && channels != 4) || sourceWidth == 0 || sourceHeight == 0 ||
        destinationWidth == 0 || destinationHeight == 0)
    {
        return;
    }
    const auto n = static_cast<std::size_t>(channels);
    const Taps across = ComputeTaps(sourceWidth, destinationWidth);
    const Taps down = ComputeTaps(sourceHeight, destinationHeight);
    const int maxX = static_cast<int>(sourceWidth) - 1;
    const int maxY = static_cast<int>(sourceHeight) - 1;

    // Horizontal pass over every source row into floats, then the vertical one.
    std::vector<float> middle(sourceHeight * destinationWidth * n);
    // The intermediate picture has the new width but the old height: 4000 x 3000 to 1000 x 750
    // with 4 channels holds 12 million floats, 48 MB. Floats keep fractions and overshoot until
    // the second pass, so rounding happens once.
    for (std::size_t y = 0; y < sourceHeight; ++y)
    {
        const std::uint8_t* in = source + y * sourceStep;
        float* out = &middle[y * destinationWidth * n];
        for (std::size_t x = 0; x < destinationWidth; ++x)
        {
            const float* w = &across.weights[x * static_cast<std::size_t>(across.width)];
            for (std::size_t ch = 0; ch < n; ++ch)
            {
                float sum = 0.0f;
                for (int k = 0; k < across.count[x]; ++k)
                {
                    // Taps beyond the border repeat the edge pixel: with first = -5, the taps 0 to
                    // 5 all read pixel 0.
                    const auto sx = static_cast<std::size_t>(Clamp(across.first[x] + k, 0, maxX));
                    sum += w[k] * in[sx * n + ch];
                }
                out[x * n + ch] = sum;
            }
        }
    }
    for (std::size_t y = 0; y < destinationHeight; ++y)
    {
        const float* w = &down.weights[y * static_cast<std::size_t>(down.width)];
        std::uint8_t* out = destination + y * destinationStep;
        // Columns and channels need no telling apart here, since a value is mixed only with those
        // at the same offset in other rows.
        for (std::size_t i = 0; i < destinationWidth * n; ++i)
        {
            float sum = 0.0f;
            for (int k = 0; k < down.count[y]; ++k)
            {
                const auto sy = static_cast<std::size_t>(Clamp(down.first[y] + k, 0, maxY));
                sum += w[k] * middle[sy * destinationWidth * n + i];
            }
            out[i] = ToByte(sum);
        }
    }
}

void I420ToBgra(const YuvPlanes& planes, std::size_t x, std::size_t y, std::size_t width,
                std::size_t height, std::uint8_t* destination, std::size_t destinationStep)
{
    // libyuv pairs columns and rows from the start it is given; an odd
    // start column or row is converted on its own so that every pixel reads
    // the chroma at half its own position.
    const std::size_t firstWidth = x % 2 != 0 ? 1 : 0;
    const std::size_t firstHeight = y % 2 != 0 ? 1 : 0;
    // For x = 3 and width 5 the parts are {3, 1} and {4, 4}; for an even x the first part is
    // empty. The min keeps the second width from wrapping when the width is 0.
    const std::size_t columns[2][2] = {{x, std::min(firstWidth, width)},
                                       {x + firstWidth, width - std::min(firstWidth, width)}};
    const std::size_t rows[2][2] = {{y, std::min(firstHeight, height)},
                                    {y + firstHeight, height - std::min(firstHeight, height)}};
    for (const auto& row : rows)
    {
        for (const auto& column : columns)
        {
            if (row[1] == 0 || column[1] == 0)
            {
                continue;
            }
            const std::size_t lx = column[0];
            const std::size_t ly = row[0];
            // At most four blocks are converted. Source offsets count from the planes' origin,
            // with chroma at half the position, so column 3 reads chroma 1 and column 4 chroma 2;
            // destination offsets count from (x, y), which lands at the first byte.
            libyuv::I420ToARGB(
                planes.y + ly * planes.yStride + lx, static_cast<int>(planes.yStride),
                planes.u + (ly / 2) * planes.uStride + lx / 2, static_cast<int>(planes.uStride),
                planes.v + (ly / 2) * planes.vStride + lx / 2, static_cast<int>(planes.vStride),
                destination + (ly - y) * destinationStep + (lx - x) * 4,
                static_cast<int>(destinationStep), static_cast<int>(column[1]),
                static_cast<int>(row[1]));
        }
    }
}

void Yuy2ToBgra(const std::uint8_t* source, std::size_t sourceStep, std::uint8_t* destination,
                std::size_t destinationStep, std::size_t width, std::size_t height)
{
    if (source == nullptr || destination == nullptr || width == 0 || height == 0)
    {
        return;
    }
    // libyuv's ARGB is the 32-bit word A R G B: bytes blue, green, red, alpha.
    // It reads whole pairs, also for an odd last pixel, which would take two
    // bytes beyond a row of exactly 2 × width bytes: the pairs are converted
    // and an odd last column repeats its neighbour (opaque black alone).
    const std::size_t pairs = width / 2;
    // A width of 5 makes 2 pairs: columns 0 to 3 are converted here and column 4 is filled in
    // below.
    if (pairs > 0)
    {
        libyuv::YUY2ToARGB(source, static_cast<int>(sourceStep), destination,
                           static_cast<int>(destinationStep), static_cast<int>(pairs * 2),
                           static_cast<int>(height));
    }
    if (width % 2 == 0)
    {
        return;
    }
    const std::uint8_t black[4] = {0, 0, 0, 255};
    for (std::size_t row = 0; row < height; ++row)
    {
        std::uint8_t* line = destination + row * destinationStep;
        // Must follow the conversion, since it copies the finished neighbour. With a width of 1
        // there is no column width - 2, hence the black pixel.
        std::memcpy(line + (width - 1) * 4, pairs > 0 ? line + (width - 2) * 4 : black, 4);
    }
}

}  // namespace klshared::imaging
