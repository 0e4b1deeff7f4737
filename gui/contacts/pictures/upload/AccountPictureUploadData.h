#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/ui/Images.h"
#include "gui/contacts/pictures/AccountPictureTypes.h"

namespace klgui
{

// The JPEG of an image at a quality of the codec (0 to 100); empty when it
// cannot be written.
using AccountPictureJpegEncoder =
    std::function<std::vector<std::uint8_t>(const klui::Image& image, int quality)>;

// The codec's default quality, the one tried first.
constexpr int kAccountPictureDefaultJpegQuality = 75;

// The JPEG codec of codec/jpeg over the image's pixels.
std::vector<std::uint8_t> EncodeAccountPictureJpeg(const klui::Image& image, int quality);

// The user's picture as the JPEG the picture service takes, on the image's
// size in points: each side from 120 to 6000 (codes 2 and 3), made square
// and at most 2048 on a side, then encoded at the default quality and, while
// over 1 MiB, at the qualities 70 down to 20 (code 5 when none fits). An
// image without pixels is code 1. Any thread.
std::optional<std::vector<std::uint8_t>> PrepareAccountPictureUpload(
    const klui::Image& image, const AccountPictureJpegEncoder& encode, PictureErrorCode& code);

}  // namespace klgui
