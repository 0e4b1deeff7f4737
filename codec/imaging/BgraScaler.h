#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace klshared::imaging
{

// Scales 32-bit pixels (the four bytes of a pixel filtered alike) for
// pictures redrawn at video rates, with libyuv. A reduction by more than
// two halves the picture with libyuv's exact 2 x 2 box first, as often as
// it stays at least the destination's size, and filters what is left
// bilinearly: libyuv's own filter beyond a half blends two source pixels
// per destination pixel and skips the ones between, so that thin lines and
// sharp edges come and go from picture to picture. An enlargement is
// bilinear. The halved steps lie in buffers this object keeps, so that
// pictures of one size scale without an allocation.
//
// One thread at a time; the pictures are the caller's, must not overlap,
// and are trusted to hold the given sizes and steps.
class BgraScaler
{
public:
    // Does nothing where a size is empty.
    void Scale(const std::uint8_t* source, std::size_t sourceStep, std::size_t sourceWidth,
               std::size_t sourceHeight, std::uint8_t* destination, std::size_t destinationStep,
               std::size_t destinationWidth, std::size_t destinationHeight);

private:
    // The halved steps take turns in these two.
    std::vector<std::uint8_t> m_halves[2];
};

}  // namespace klshared::imaging
