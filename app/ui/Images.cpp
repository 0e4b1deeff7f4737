#include "app/ui/Images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImagePrimitives.h"
#include "codec/imaging/PngFile.h"
#include "platform/application/windows/WindowSnapshot.h"
#include "platform/application/windows/views/ViewDescription.h"

namespace klui
{
namespace
{

using klshared::CBitmapBuffer;

// A colour with its alpha multiplied in, components from 0 to 1.
struct Premultiplied
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};

Premultiplied FromImagePixel(std::uint32_t pixel)
{
    const double alpha = ((pixel >> 24) & 0xFF) / 255.0;
    return {((pixel >> 16) & 0xFF) / 255.0 * alpha, ((pixel >> 8) & 0xFF) / 255.0 * alpha,
            (pixel & 0xFF) / 255.0 * alpha, alpha};
}

Premultiplied FromColor(const ImageColor& color)
{
    const double alpha = std::clamp(color.alpha, 0.0, 1.0);
    return {std::clamp(color.red, 0.0, 1.0) * alpha, std::clamp(color.green, 0.0, 1.0) * alpha,
            std::clamp(color.blue, 0.0, 1.0) * alpha, alpha};
}

std::uint32_t ToColorByte(double value)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

std::uint32_t ToImagePixel(const Premultiplied& color)
{
    if (color.alpha <= 0)
    {
        return 0;
    }
    return ToColorByte(color.alpha) << 24 | ToColorByte(color.red / color.alpha) << 16 |
           ToColorByte(color.green / color.alpha) << 8 | ToColorByte(color.blue / color.alpha);
}

Premultiplied ScaledColor(const Premultiplied& color, double factor)
{
    return {color.red * factor, color.green * factor, color.blue * factor, color.alpha * factor};
}

Premultiplied CompositeColors(const Premultiplied& source, const Premultiplied& below,
                              CompositeOperation operation)
{
    switch (operation)
    {
        case CompositeOperation::Copy:
            return source;
        case CompositeOperation::SourceIn:
            return ScaledColor(source, below.alpha);
        case CompositeOperation::SourceOver:
            break;
    }
    const double rest = 1 - source.alpha;
    return {source.red + below.red * rest, source.green + below.green * rest,
            source.blue + below.blue * rest, source.alpha + below.alpha * rest};
}

// A pixel count of a side in points: truncated, 0 for a side that is no
// positive number.
std::uint32_t ImagePixelCount(double points, double scale)
{
    const double pixels = points * scale;
    if (!(pixels >= 1))
    {
        return 0;
    }
    return pixels >= std::numeric_limits<std::uint32_t>::max()
               ? std::numeric_limits<std::uint32_t>::max()
               : static_cast<std::uint32_t>(pixels);
}

// A rectangle of pixels, rows counted from the top; may reach outside the
// bitmap.
struct PixelRect
{
    long long left = 0;
    long long top = 0;
    long long right = 0;
    long long bottom = 0;

    long long Width() const { return right - left; }
    long long Height() const { return bottom - top; }
};

PixelRect ToImagePixels(const ImageRect& rect, ImageSize size, std::uint32_t pixelWidth,
                        std::uint32_t pixelHeight)
{
    const double perPointX = pixelWidth / size.width;
    const double perPointY = pixelHeight / size.height;
    return {std::llround(rect.x * perPointX),
            std::llround((size.height - rect.y - rect.height) * perPointY),
            std::llround((rect.x + rect.width) * perPointX),
            std::llround((size.height - rect.y) * perPointY)};
}

PixelRect ClippedToImage(PixelRect rect, std::uint32_t width, std::uint32_t height)
{
    rect.left = std::clamp<long long>(rect.left, 0, width);
    rect.right = std::clamp<long long>(rect.right, 0, width);
    rect.top = std::clamp<long long>(rect.top, 0, height);
    rect.bottom = std::clamp<long long>(rect.bottom, 0, height);
    return rect;
}

// Larger drawings than this are refused: the scaled copy of the source is
// held in memory at the destination's size.
constexpr long long kMaximumDrawnPixels = 1LL << 28;

ImageRect CentredImageRect(ImageSize inner, ImageSize outer)
{
    return {(outer.width - inner.width) / 2, (outer.height - inner.height) / 2, inner.width,
            inner.height};
}

ImageRect WholeImageRect(ImageSize size)
{
    return {0, 0, size.width, size.height};
}

// The colour every shade of a grey image is made of.
constexpr double kGreyShade = 0.75;
// The frame of a captured view: the platform's light grey (two thirds white).
constexpr ImageColor kLightGrey{2.0 / 3, 2.0 / 3, 2.0 / 3, 1};

double Luminance(double red, double green, double blue)
{
    return 0.299 * red + 0.587 * green + 0.114 * blue;
}

// A grey pixel of GrayscaleImage, with the image pixel's alpha.
std::uint32_t GreyPixel(std::uint32_t pixel, double saturation, double brightness, double contrast)
{
    const double red = ((pixel >> 16) & 0xFF) / 255.0;
    const double green = ((pixel >> 8) & 0xFF) / 255.0;
    const double blue = (pixel & 0xFF) / 255.0;
    const double shade = Luminance(red, green, blue) * kGreyShade;
    double channels[3] = {shade, shade, shade};
    const double grey = Luminance(channels[0], channels[1], channels[2]);
    for (double& channel : channels)
    {
        channel = grey + (channel - grey) * saturation;
        channel += brightness;
        channel = (channel - 0.5) * contrast + 0.5;
    }
    return (pixel & 0xFF000000u) | ToColorByte(channels[0]) << 16 | ToColorByte(channels[1]) << 8 |
           ToColorByte(channels[2]);
}

// An image of `size` points over the pixels of the window layer.
Image FromPicturePixels(const klplatform::PicturePixels& picture, ImageSize size)
{
    Image image = Image::Transparent(
        {static_cast<double>(picture.width), static_cast<double>(picture.height)});
    for (int row = 0; row < picture.height; ++row)
    {
        for (int column = 0; column < picture.width; ++column)
        {
            image.SetPixelAt(static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row),
                             picture.At(column, row));
        }
    }
    image.SetSize(size);
    return image;
}

// A line one pixel wide along the inside of the image's edges, drawn over
// what is there.
void FrameImage(Image& image, const ImageColor& color)
{
    const std::uint32_t width = image.PixelWidth();
    const std::uint32_t height = image.PixelHeight();
    const Premultiplied line = FromColor(color);
    const auto paint = [&](std::uint32_t x, std::uint32_t y)
    {
        image.SetPixelAt(x, y,
                         ToImagePixel(CompositeColors(line, FromImagePixel(image.PixelAt(x, y)),
                                                      CompositeOperation::SourceOver)));
    };
    for (std::uint32_t x = 0; x < width; ++x)
    {
        paint(x, 0);
        if (height > 1)
        {
            paint(x, height - 1);
        }
    }
    for (std::uint32_t y = 1; y + 1 < height; ++y)
    {
        paint(0, y);
        if (width > 1)
        {
            paint(width - 1, y);
        }
    }
}

}  // namespace

Image::Image(ImageSize size, std::shared_ptr<CBitmapBuffer> pixels)
    : m_size(size),
      m_pixels(pixels && pixels->GetBitsPerPixel() == 32 ? std::move(pixels) : nullptr)
{
}

Image Image::Transparent(ImageSize size, double scale)
{
    const std::uint32_t width = ImagePixelCount(size.width, scale);
    const std::uint32_t height = ImagePixelCount(size.height, scale);
    if (width == 0 || height == 0)
    {
        return Image(size, nullptr);
    }
    auto pixels = std::make_shared<CBitmapBuffer>(width, height, 32, 0, klshared::Dimensions{},
                                                  CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t row = 0; row < height; ++row)
    {
        std::memset(pixels->Row(row), 0, std::size_t{width} * 4);
    }
    return Image(size, std::move(pixels));
}

std::uint32_t Image::PixelWidth() const
{
    return m_pixels ? m_pixels->GetWidth() : 0;
}

std::uint32_t Image::PixelHeight() const
{
    return m_pixels ? m_pixels->GetHeight() : 0;
}

std::uint32_t Image::PixelAt(std::uint32_t x, std::uint32_t y) const
{
    if (!m_pixels || x >= m_pixels->GetWidth() || y >= m_pixels->GetHeight())
    {
        return 0;
    }
    return *m_pixels->Pixel32(x, y);
}

void Image::SetPixelAt(std::uint32_t x, std::uint32_t y, std::uint32_t pixel)
{
    if (m_pixels && x < m_pixels->GetWidth() && y < m_pixels->GetHeight())
    {
        *m_pixels->Pixel32(x, y) = pixel;
    }
}

Image Image::Copy() const
{
    if (!m_pixels)
    {
        return Image(m_size, nullptr);
    }
    auto pixels =
        std::make_shared<CBitmapBuffer>(PixelWidth(), PixelHeight(), 32, 0, klshared::Dimensions{},
                                        CBitmapBuffer::ColorFormat::Default);
    for (std::uint32_t row = 0; row < PixelHeight(); ++row)
    {
        std::memcpy(pixels->Row(row), m_pixels->Row(row), std::size_t{PixelWidth()} * 4);
    }
    return Image(m_size, std::move(pixels));
}

void Image::Draw(const Image& source, ImageRect sourceRect, ImageRect destinationRect,
                 CompositeOperation operation, double fraction)
{
    if (!m_pixels || !source.m_pixels || destinationRect.IsEmpty())
    {
        return;
    }
    if (sourceRect.IsEmpty())
    {
        sourceRect = WholeImageRect(source.m_size);
    }
    const PixelRect from = ClippedToImage(
        ToImagePixels(sourceRect, source.m_size, source.PixelWidth(), source.PixelHeight()),
        source.PixelWidth(), source.PixelHeight());
    const PixelRect to = ToImagePixels(destinationRect, m_size, PixelWidth(), PixelHeight());
    if (from.Width() <= 0 || from.Height() <= 0 || to.Width() <= 0 || to.Height() <= 0 ||
        to.Width() * to.Height() > kMaximumDrawnPixels)
    {
        return;
    }
    const PixelRect visible = ClippedToImage(to, PixelWidth(), PixelHeight());
    if (visible.Width() <= 0 || visible.Height() <= 0)
    {
        return;
    }

    // The source area scaled to the destination's pixels.
    const auto width = static_cast<std::size_t>(to.Width());
    const auto height = static_cast<std::size_t>(to.Height());
    std::vector<std::uint8_t> scaled(width * height * 4);
    const std::uint8_t* origin =
        source.m_pixels->Row(static_cast<std::uint32_t>(from.top)) + from.left * 4;
    const std::size_t sourceStep = source.m_pixels->GetStride();
    if (static_cast<std::size_t>(from.Width()) == width &&
        static_cast<std::size_t>(from.Height()) == height)
    {
        klshared::imaging::Copy2D(origin, sourceStep, scaled.data(), width * 4, width * 4, height);
    }
    else
    {
        klshared::imaging::ResizeLanczos3(
            origin, sourceStep, static_cast<std::size_t>(from.Width()),
            static_cast<std::size_t>(from.Height()), scaled.data(), width * 4, width, height, 4);
    }

    const double opacity = std::clamp(fraction, 0.0, 1.0);
    for (long long row = visible.top; row < visible.bottom; ++row)
    {
        for (long long column = visible.left; column < visible.right; ++column)
        {
            std::uint32_t sourcePixel = 0;
            std::memcpy(&sourcePixel,
                        scaled.data() + ((row - to.top) * to.Width() + (column - to.left)) * 4, 4);
            std::uint32_t* target = m_pixels->Pixel32(static_cast<std::uint32_t>(column),
                                                      static_cast<std::uint32_t>(row));
            *target =
                ToImagePixel(CompositeColors(ScaledColor(FromImagePixel(sourcePixel), opacity),
                                             FromImagePixel(*target), operation));
        }
    }
}

Image TintedImageWithColor(const Image& image, const std::optional<ImageColor>& color)
{
    if (!color)
    {
        return image.Copy();
    }
    // The integral rectangle around (0, 0, size): the size rounded outward.
    const ImageSize size{std::ceil(image.GetSize().width), std::ceil(image.GetSize().height)};
    Image tinted = Image::Transparent(size);
    const Premultiplied tint = FromColor(*color);
    const ImageSize own = image.GetSize();
    for (std::uint32_t row = 0; row < tinted.PixelHeight(); ++row)
    {
        // Rows from the top of the tinted image, whose bottom edge the
        // image shares.
        const double fromBottom = size.height - (row + 0.5);
        for (std::uint32_t column = 0; column < tinted.PixelWidth(); ++column)
        {
            const double x = column + 0.5;
            Premultiplied below;
            if (x < own.width && fromBottom < own.height && fromBottom >= 0)
            {
                const auto sourceColumn =
                    static_cast<std::uint32_t>(x * image.PixelWidth() / own.width);
                const auto sourceRow = static_cast<std::uint32_t>((own.height - fromBottom) *
                                                                  image.PixelHeight() / own.height);
                below = FromImagePixel(image.PixelAt(sourceColumn, sourceRow));
            }
            // The multiply composite: S x D + S x (1 - Da) + D x (1 - Sa).
            const auto multiply = [&](double s, double d)
            { return s * d + s * (1 - below.alpha) + d * (1 - tint.alpha); };
            const Premultiplied result{multiply(tint.red, below.red),
                                       multiply(tint.green, below.green),
                                       multiply(tint.blue, below.blue),
                                       tint.alpha + below.alpha - tint.alpha * below.alpha};
            tinted.SetPixelAt(column, row, ToImagePixel(result));
        }
    }
    return tinted;
}

Image GrayscaleImage(const Image& image, double alpha, double saturation, double brightness,
                     double contrast)
{
    Image grey = image.Copy();
    for (std::uint32_t row = 0; row < grey.PixelHeight(); ++row)
    {
        for (std::uint32_t column = 0; column < grey.PixelWidth(); ++column)
        {
            grey.SetPixelAt(column, row,
                            GreyPixel(grey.PixelAt(column, row), saturation, brightness, contrast));
        }
    }
    Image result = Image::Transparent(image.GetSize());
    result.Draw(grey, {}, WholeImageRect(image.GetSize()), CompositeOperation::Copy, alpha);
    return result;
}

Image ImageWithImageMask(const Image& picture, const Image& mask)
{
    Image masked = mask.Copy();
    masked.Draw(picture, {}, WholeImageRect(picture.GetSize()), CompositeOperation::SourceIn, 1);
    return masked;
}

Image ImageWithBorderImage(const Image& picture, const Image& border)
{
    Image framed = Image::Transparent(border.GetSize());
    framed.Draw(picture, {}, {2, 5, picture.GetSize().width, picture.GetSize().height},
                CompositeOperation::SourceOver, 1);
    framed.Draw(border, {}, WholeImageRect(border.GetSize()), CompositeOperation::SourceOver, 1);
    return framed;
}

Image ImageWithBorderImage(const Image& picture, const Image& border, const Image& mask)
{
    return ImageWithBorderImage(ImageWithImageMask(picture, mask), border);
}

Image ImageWithOverlayImage(Image& image, const Image& overlay)
{
    image.SetSize(overlay.GetSize());
    const ImageSize size{std::max(image.GetSize().width, overlay.GetSize().width),
                         std::max(image.GetSize().height, overlay.GetSize().height)};
    Image combined = Image::Transparent(size);
    combined.Draw(image, {}, CentredImageRect(image.GetSize(), size), CompositeOperation::Copy, 1);
    combined.Draw(overlay, {}, CentredImageRect(overlay.GetSize(), size),
                  CompositeOperation::SourceOver, 1);
    return combined;
}

Image ImageResizedToSize(const Image& image, ImageSize size, ImageRect imageRect)
{
    if (size == image.GetSize() || size == ImageSize{})
    {
        return image;
    }
    Image resized = Image::Transparent(size);
    resized.Draw(image, imageRect, WholeImageRect(size), CompositeOperation::SourceOver, 1);
    return resized;
}

Image ImageResizedToSize(const Image& image, ImageSize size, ImageRect imageRect, double scale)
{
    Image resized = Image::Transparent(size, scale);
    resized.Draw(image, imageRect, WholeImageRect(size), CompositeOperation::Copy, 1);
    return resized;
}

Image ImageResizedToMaxSidelength(const Image& image, double length)
{
    const ImageSize size = image.GetSize();
    const double larger = std::max(size.width, size.height);
    if (!(larger > 0))
    {
        // Nothing to scale.
        return image;
    }
    const double factor = length / larger;
    return ImageResizedToSize(image, {size.width * factor, size.height * factor}, {}, 1);
}

Image SquaredImageResizedToMaxSidelength(const Image& image, double length)
{
    const ImageSize size = image.GetSize();
    if (std::fabs(size.width - size.height) < std::numeric_limits<float>::epsilon())
    {
        return ImageResizedToMaxSidelength(image, length);
    }
    const double smaller = std::min(size.width, size.height);
    const double side = std::min(length, smaller);
    const ImageRect crop{(size.width - smaller) * 0.5, (size.height - smaller) * 0.5, smaller,
                         smaller};
    return ImageResizedToSize(image, {side, side}, crop, 1);
}

Image ImageWithColor(const ImageColor& color, ImageSize size)
{
    Image filled = Image::Transparent(size);
    const std::uint32_t pixel = ToImagePixel(FromColor(color));
    for (std::uint32_t row = 0; row < filled.PixelHeight(); ++row)
    {
        for (std::uint32_t column = 0; column < filled.PixelWidth(); ++column)
        {
            filled.SetPixelAt(column, row, pixel);
        }
    }
    return filled;
}

Image ImageRepresentationWithBackground(const klplatform::ViewDescription& view,
                                        const ImageColor& windowBackground)
{
    if (!view.frame)
    {
        return Image({}, nullptr);
    }
    const ImageSize size{view.frame->width, view.frame->height};
    Image result = ImageWithColor(windowBackground, size);
    const klplatform::PicturePixels captured = klplatform::DrawViewSnapshot(view);
    if (captured.IsWhole())
    {
        result.Draw(FromPicturePixels(captured, size), {}, WholeImageRect(size),
                    CompositeOperation::SourceOver, 1);
    }
    FrameImage(result, kLightGrey);
    return result;
}

std::unique_ptr<CBitmapBuffer> CreateBitmapFromImage(const Image& image)
{
    const std::uint32_t width = ImagePixelCount(image.GetSize().width, 1);
    const std::uint32_t height = ImagePixelCount(image.GetSize().height, 1);
    if (image.GetPixels() == nullptr || width == 0 || height == 0)
    {
        return nullptr;
    }
    const ImageSize size{static_cast<double>(width), static_cast<double>(height)};
    Image drawn = Image::Transparent(size);
    drawn.Draw(image, {}, WholeImageRect(size), CompositeOperation::Copy, 1);
    auto bitmap = std::make_unique<CBitmapBuffer>(width, height, 32, 0, klshared::Dimensions{},
                                                  CBitmapBuffer::ColorFormat::Default);
    // Words 0xAARRGGBB lie in memory as blue, green, red, alpha on this
    // (little-endian) machine, as the layer takes them.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel words are little-endian");
    for (std::uint32_t row = 0; row < height; ++row)
    {
        for (std::uint32_t column = 0; column < width; ++column)
        {
            const Premultiplied color = FromImagePixel(drawn.PixelAt(column, row));
            *bitmap->Pixel32(column, row) = ToColorByte(color.alpha) << 24 |
                                            ToColorByte(color.red) << 16 |
                                            ToColorByte(color.green) << 8 | ToColorByte(color.blue);
        }
    }
    return bitmap;
}

bool WriteImageAsPng(const Image& image, const std::string& path)
{
    if (image.GetPixels() == nullptr)
    {
        return false;
    }
    return klshared::WriteBitmapAsPng(*image.GetPixels(), path);
}

}  // namespace klui
