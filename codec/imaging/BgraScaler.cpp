/*
 * Brings a picture to its new size by halving it while both sides are at least twice the wanted
 * ones, then closing the remaining gap with one bilinear step. `pixels`, `step`, `width` and
 * `height` describe the current input: first the caller's picture, later the last halved one in a
 * scratch buffer.
 */
#include "codec/imaging/BgraScaler.h"

#include <libyuv.h>

#include <cstring>

namespace klshared::imaging
{

namespace
{

constexpr std::size_t kChannels = 4;

}  // namespace

void BgraScaler::Scale(const std::uint8_t* source, std::size_t sourceStep, std::size_t sourceWidth,
                       std::size_t sourceHeight, std::uint8_t* destination,
                       std::size_t destinationStep, std::size_t destinationWidth,
                       std::size_t destinationHeight)
{
    if (source == nullptr || destination == nullptr || sourceWidth == 0 || sourceHeight == 0 ||
        destinationWidth == 0 || destinationHeight == 0)
    {
        return;
    }
    const std::uint8_t* pixels = source;
    std::size_t step = sourceStep;
    std::size_t width = sourceWidth;
    std::size_t height = sourceHeight;
    std::size_t turn = 0;
    // From 1000 x 600 to 200 x 100 the sides go to 500 x 300 and 250 x 150; 250 is below 400, so
    // the bilinear step does the rest.
    while (width >= 2 * destinationWidth && height >= 2 * destinationHeight)
    {
        // An odd last column or row is left out, so that libyuv takes its
        // exact 2 x 2 mean (any other ratio leaves its box filter).
        const std::size_t halfWidth = width / 2;
        const std::size_t halfHeight = height / 2;
        // A halving that hits the wanted size writes straight into the destination and needs no
        // scratch buffer or further step.
        const bool last = halfWidth == destinationWidth && halfHeight == destinationHeight;
        std::uint8_t* out = destination;
        std::size_t outStep = destinationStep;
        if (!last)
        {
            // The previous half is the input of this one, so the output must go to the other
            // buffer; resizing or writing the same one would destroy the pixels being read.
            std::vector<std::uint8_t>& half = m_halves[turn++ % 2];
            outStep = halfWidth * kChannels;
            half.resize(outStep * halfHeight);
            out = half.data();
        }
        libyuv::ARGBScale(pixels, static_cast<int>(step), static_cast<int>(halfWidth * 2),
                          static_cast<int>(halfHeight * 2), out, static_cast<int>(outStep),
                          static_cast<int>(halfWidth), static_cast<int>(halfHeight),
                          libyuv::kFilterBox);
        if (last)
        {
            return;
        }
        pixels = out;
        step = outStep;
        width = halfWidth;
        height = halfHeight;
    }
    // True only when the source had the wanted size from the start, since a halving that reaches
    // it has already returned.
    if (width == destinationWidth && height == destinationHeight)
    {
        for (std::size_t row = 0; row < height; ++row)
        {
            std::memcpy(destination + row * destinationStep, pixels + row * step,
                        width * kChannels);
        }
        return;
    }
    libyuv::ARGBScale(pixels, static_cast<int>(step), static_cast<int>(width),
                      static_cast<int>(height), destination, static_cast<int>(destinationStep),
                      static_cast<int>(destinationWidth), static_cast<int>(destinationHeight),
                      libyuv::kFilterBilinear);
}

}  // namespace klshared::imaging
