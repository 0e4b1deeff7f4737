#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace klshared
{
class CBitmapBuffer;
}

namespace klplatform
{
struct ViewDescription;
}

// Image operations of the interface: tinting icons, account pictures with
// their mask and border, overlays, scaling and cropping (account pictures
// are sent and cached at fixed side lengths) and plain-colour images. Every
// operation returns a new image and leaves its arguments unchanged, except
// where said. Drawing scales with the Lanczos filter of three lobes. No
// state; any thread (an image is not locked: one thread at a time).
namespace klui
{

// Sizes and rectangles in points, origin at the bottom left.
struct ImageSize
{
    double width = 0;
    double height = 0;

    bool operator==(const ImageSize& other) const
    {
        return width == other.width && height == other.height;
    }
};

struct ImageRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool IsEmpty() const { return width <= 0 || height <= 0; }
};

// Components from 0 to 1.
struct ImageColor
{
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// How a drawing combines with what is below it: the source replaces it
// (copy), lies over it (source-over) or shows only where it is opaque
// (source-in).
enum class CompositeOperation
{
    Copy = 1,
    SourceOver = 2,
    SourceIn = 3,
};

// An image: a size in points and its pixels, a 32-bit bitmap of 0xAARRGGBB
// words (alpha not premultiplied) with as many pixels per point as its
// scale. Copies share the pixels; the operations never change them.
class Image
{
public:
    Image() = default;
    Image(ImageSize size, std::shared_ptr<klshared::CBitmapBuffer> pixels);
    // A transparent image of the size, with `scale` pixels per point (the
    // pixel counts are the products, truncated).
    static Image Transparent(ImageSize size, double scale = 1);

    ImageSize GetSize() const { return m_size; }
    // The size in points; the pixels stay as they are.
    void SetSize(ImageSize size) { m_size = size; }
    // Null for an image without pixels.
    const klshared::CBitmapBuffer* GetPixels() const { return m_pixels.get(); }
    std::uint32_t PixelWidth() const;
    std::uint32_t PixelHeight() const;
    // The pixel in column x, row y from the top; 0 outside the image.
    std::uint32_t PixelAt(std::uint32_t x, std::uint32_t y) const;
    // Sets one pixel (outside the image: nothing). Like Draw, only on an
    // image that no other holds.
    void SetPixelAt(std::uint32_t x, std::uint32_t y, std::uint32_t pixel);
    // Whether both are the same image (they share their pixels).
    bool IsSameImage(const Image& other) const { return m_pixels == other.m_pixels; }
    // An image of the same size with pixels of its own.
    Image Copy() const;

    // Draws `sourceRect` of `source` (the empty rectangle: all of it) into
    // `destinationRect` of this image, scaled to fit, with the operation and
    // an opacity from 0 to 1. Changes this image's pixels in place (so only
    // on an image that no other holds: the operations below draw only into
    // images they made).
    void Draw(const Image& source, ImageRect sourceRect, ImageRect destinationRect,
              CompositeOperation operation, double fraction);

private:
    ImageSize m_size;
    std::shared_ptr<klshared::CBitmapBuffer> m_pixels;
};

// The image multiplied by the colour, on the integral size around the
// image's (10.4 x 10.6 points give 11 x 11): each pixel is the multiply
// composite of the colour over the image, so where the image is transparent
// the colour shows. Without a colour, a copy of the image.
Image TintedImageWithColor(const Image& image, const std::optional<ImageColor>& color);

// A grey version of the image, of its size: each colour becomes a shade of
// light grey (its luminance, weights 0.299, 0.587 and 0.114, times 0.75),
// then the colour controls work on it in this order: saturation (0 all
// grey, 1 as it is, above 1 stronger), brightness (added, 0 none) and
// contrast ((value - 0.5) x contrast + 0.5, 1 none). The result is drawn with
// the opacity `alpha`; the image's own alpha stays under it.
Image GrayscaleImage(const Image& image, double alpha, double saturation, double brightness,
                     double contrast);

// The picture drawn into a copy of the mask (source-in): it shows only where
// the mask is opaque.
Image ImageWithImageMask(const Image& picture, const Image& mask);
// An image of the border's size: the picture at (2, 5), the border over it.
Image ImageWithBorderImage(const Image& picture, const Image& border);
Image ImageWithBorderImage(const Image& picture, const Image& border, const Image& mask);
// Sets `image`'s own size to the overlay's (this changes `image`), then
// draws it and the overlay over it, both centred, into an image of the
// larger width and the larger height of the two.
Image ImageWithOverlayImage(Image& image, const Image& overlay);

// The image itself when the size is its own or zero; else an image of that
// size with `imageRect` of the image (empty: all of it) drawn into all of it.
Image ImageResizedToSize(const Image& image, ImageSize size, ImageRect imageRect = {});
// A new image of `size` points with `scale` pixels per point (truncated),
// `imageRect` of the image drawn into all of it (copy).
Image ImageResizedToSize(const Image& image, ImageSize size, ImageRect imageRect, double scale);
// Scaled, up or down, so that the larger side is `length` (scale 1).
Image ImageResizedToMaxSidelength(const Image& image, double length);
// A square image: a square image is scaled to `length` (also upwards); any
// other is cropped to its centred square, which is scaled down to `length`
// when larger and never up.
Image SquaredImageResizedToMaxSidelength(const Image& image, double length);

// An image of the size filled with the colour.
Image ImageWithColor(const ImageColor& color, ImageSize size);

// A picture of the view as the window layer draws it (its own pictures at
// their frames, at one pixel a point), over a plain fill of the window's
// background colour, framed by a light-grey line one point wide inside the
// view's bounds. Of the view's size; a view without a frame gives an image
// without pixels.
Image ImageRepresentationWithBackground(const klplatform::ViewDescription& view,
                                        const ImageColor& windowBackground);

// The image as a bitmap of its own for drawing into a layer, owned by the
// caller: its size in points truncated to whole pixels, 32-bit pixels that
// lie in memory as blue, green, red and alpha with the colour premultiplied
// by alpha, the image drawn into all of it (copy). Null for an image that
// has no pixels or a size below one pixel.
std::unique_ptr<klshared::CBitmapBuffer> CreateBitmapFromImage(const Image& image);

// Writes the image's pixels as a PNG file (RGB, alpha left out). False when
// it has none, or (with a log line) when the file cannot be written.
bool WriteImageAsPng(const Image& image, const std::string& path);

}  // namespace klui
