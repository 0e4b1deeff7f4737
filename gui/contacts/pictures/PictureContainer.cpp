#include "gui/contacts/pictures/PictureContainer.h"

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImageFileDecoding.h"

namespace klgui
{

std::shared_ptr<PictureContainer> CreatePictureContainer(
    const std::shared_ptr<klhelper::ByteArrayTuple>& pictureData, std::uint32_t edgeLength)
{
    if (!pictureData || pictureData->Empty())
    {
        return nullptr;
    }
    auto pixels = klshared::DecodeImageFile(pictureData->Data(), pictureData->Length());
    if (!pixels)
    {
        return nullptr;
    }
    // At an edge length the bitmap is shown on that many points, its pixels
    // not resampled.
    const klui::ImageSize points =
        edgeLength != 0
            ? klui::ImageSize{static_cast<double>(edgeLength), static_cast<double>(edgeLength)}
            : klui::ImageSize{static_cast<double>(pixels->GetWidth()),
                              static_cast<double>(pixels->GetHeight())};
    return std::make_shared<PictureContainer>(pictureData, klui::Image(points, std::move(pixels)));
}

}  // namespace klgui
