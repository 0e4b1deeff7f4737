#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/video/CVideoFrame.h"
#include "tests/support/media/Yv12Format.h"

namespace kltest
{

// The eight bars of the test pattern, left to right, as red, green, blue.
inline constexpr std::array<std::array<int, 3>, 8> kBars = {{{255, 255, 255},
                                                             {255, 255, 0},
                                                             {0, 255, 255},
                                                             {0, 255, 0},
                                                             {255, 0, 255},
                                                             {255, 0, 0},
                                                             {0, 0, 255},
                                                             {0, 0, 0}}};

inline std::uint8_t Studio(double value)
{
    return static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

// A YV12 picture of the bars (Y plane, then Cr, then Cb), each sample from
// the bar's colour by ITU-R BT.601 for studio range; it wraps the buffer,
// as a decoder's picture wraps the decoder's planes.
struct ColourBarsPicture
{
    ColourBarsPicture(std::uint32_t width, std::uint32_t height) : bytes(width * height * 3 / 2)
    {
        std::uint8_t* y = bytes.data();
        std::uint8_t* cr = y + width * height;
        std::uint8_t* cb = cr + width * height / 4;
        for (std::uint32_t row = 0; row < height; ++row)
        {
            for (std::uint32_t column = 0; column < width; ++column)
            {
                const auto& bar = kBars[column * 8 / width];
                const double r = bar[0], g = bar[1], b = bar[2];
                y[row * width + column] =
                    Studio(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
                if (row % 2 == 0 && column % 2 == 0)
                {
                    const std::size_t chroma = (row / 2) * (width / 2) + column / 2;
                    cb[chroma] = Studio(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
                    cr[chroma] = Studio(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
                }
            }
        }
        klmultimedia::VideoFormat format = kltest::Yv12Format(width, height);
        frame = std::make_shared<klmultimedia::CVideoFrame>(
            format, bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
    }

    std::vector<std::uint8_t> bytes;
    std::shared_ptr<klmultimedia::CVideoFrame> frame;
};

}  // namespace kltest
