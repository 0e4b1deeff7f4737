#include "gui/contacts/pictures/AccountPictureImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace klgui
{
namespace
{

bool IsAccountPictureSize(int size)
{
    return size == 16 || size == 64 || size == 128 || size == 256;
}

// The shapes, in fractions of the side, as the catalogue's SVGs draw them
// (platform/application/qt/pictures/buddy_info_contact_placeholder_*.svg):
// a light rounded square, a head and the shoulders of a person in grey,
// and as the border a grey rounded frame.
constexpr double kPictureCornerRadius = 0.125;
constexpr double kPictureHeadCentreY = 0.375;
constexpr double kPictureHeadRadius = 0.1875;
constexpr double kPictureShouldersRadiusX = 0.34375;
constexpr double kPictureShouldersRadiusY = 0.375;
// The frame is a 32nd of the side wide, at least one point.
constexpr double kPictureBorderWidthPerSide = 1.0 / 32;
constexpr std::uint32_t kPictureLightGrey = 0xE1E3E6;
constexpr std::uint32_t kPictureGrey = 0x8A93A0;

// The samples per pixel and axis that smooth the edges.
constexpr int kPictureSamples = 4;

// Whether the point lies in the square [inset, side - inset] with corners
// rounded by `radius`.
bool InRoundedSquare(double x, double y, double side, double inset, double radius)
{
    const double low = inset + radius;
    const double high = side - inset - radius;
    const double dx = x - std::clamp(x, low, high);
    const double dy = y - std::clamp(y, low, high);
    return x >= inset && x <= side - inset && y >= inset && y <= side - inset &&
           dx * dx + dy * dy <= radius * radius;
}

// The colour (0xRRGGBB) at a point measured from the top left in units of
// the side, or none (transparent).
using PictureShape = std::function<bool(double x, double y, std::uint32_t& colour)>;

bool PlaceholderColourAt(double x, double y, std::uint32_t& colour)
{
    if (!InRoundedSquare(x, y, 1, 0, kPictureCornerRadius))
    {
        return false;
    }
    const double hx = x - 0.5;
    const double hy = y - kPictureHeadCentreY;
    const double sx = (x - 0.5) / kPictureShouldersRadiusX;
    const double sy = (y - 1.0) / kPictureShouldersRadiusY;
    const bool person =
        hx * hx + hy * hy <= kPictureHeadRadius * kPictureHeadRadius || sx * sx + sy * sy <= 1;
    colour = person ? kPictureGrey : kPictureLightGrey;
    return true;
}

PictureShape PictureBorderShape(int size)
{
    const double width = std::max(1.0, size * kPictureBorderWidthPerSide) / size;
    return [width](double x, double y, std::uint32_t& colour)
    {
        colour = kPictureGrey;
        return InRoundedSquare(x, y, 1, 0, kPictureCornerRadius) &&
               !InRoundedSquare(x, y, 1, width, kPictureCornerRadius - width);
    };
}

// The shape drawn on a `size`-point image at `scale` pixels per point: each
// pixel the average of its samples (alpha not premultiplied).
klui::Image DrawPictureShape(int size, double scale, const PictureShape& shape)
{
    klui::Image image =
        klui::Image::Transparent({static_cast<double>(size), static_cast<double>(size)}, scale);
    const std::uint32_t width = image.PixelWidth();
    const std::uint32_t height = image.PixelHeight();
    for (std::uint32_t row = 0; row < height; ++row)
    {
        for (std::uint32_t column = 0; column < width; ++column)
        {
            double red = 0, green = 0, blue = 0, covered = 0;
            for (int sy = 0; sy < kPictureSamples; ++sy)
            {
                for (int sx = 0; sx < kPictureSamples; ++sx)
                {
                    const double x = (column + (sx + 0.5) / kPictureSamples) / width;
                    const double y = (row + (sy + 0.5) / kPictureSamples) / height;
                    std::uint32_t colour = 0;
                    if (shape(x, y, colour))
                    {
                        red += (colour >> 16) & 0xFF;
                        green += (colour >> 8) & 0xFF;
                        blue += colour & 0xFF;
                        covered += 1;
                    }
                }
            }
            if (covered == 0)
            {
                continue;
            }
            const auto channel = [covered](double sum)
            { return static_cast<std::uint32_t>(std::lround(sum / covered)); };
            const auto alpha = static_cast<std::uint32_t>(
                std::lround(255.0 * covered / (kPictureSamples * kPictureSamples)));
            image.SetPixelAt(
                column, row,
                alpha << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue));
        }
    }
    return image;
}

}  // namespace

std::string AccountPicturePlaceholderName(int size)
{
    return IsAccountPictureSize(size) ? "buddy_info_contact_placeholder_" + std::to_string(size)
                                      : std::string();
}

std::string AccountPictureBorderName(int size)
{
    return IsAccountPictureSize(size)
               ? "buddy_info_contact_placeholder_border_" + std::to_string(size)
               : std::string();
}

klui::Image AccountPicturePlaceholderForSize(int size, double scale)
{
    if (!IsAccountPictureSize(size))
    {
        return {};
    }
    return DrawPictureShape(size, scale, PlaceholderColourAt);
}

klui::Image AccountPictureBorderForSize(int size, double scale)
{
    if (!IsAccountPictureSize(size))
    {
        return {};
    }
    return DrawPictureShape(size, scale, PictureBorderShape(size));
}

klui::Image BorderedAccountPicturePlaceholderForSize(int size, double scale)
{
    return ImageByAddingAccountPictureBorderForSize(AccountPicturePlaceholderForSize(size, scale),
                                                    size);
}

klui::Image ImageByAddingAccountPictureBorderForSize(const klui::Image& image, int size)
{
    const klui::Image border = AccountPictureBorderForSize(size);
    if (image.GetPixels() == nullptr || border.GetPixels() == nullptr)
    {
        return image;
    }
    klui::Image picture = image;
    return klui::ImageWithOverlayImage(picture, border);
}

}  // namespace klgui
