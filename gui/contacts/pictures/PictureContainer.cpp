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
    // A picture is kept as long as it is shown: only at the size it is shown
    // at, never as the full image a server or partner sent.
    auto pixels = edgeLength != 0
                      ? klshared::DecodeImageFileToFit(pictureData->Data(), pictureData->Length(),
                                                       edgeLength, edgeLength)
                      : klshared::DecodeImageFile(pictureData->Data(), pictureData->Length());
    if (!pixels)
    {
        return nullptr;
    }
    const klui::ImageSize points =
        edgeLength != 0
            ? klui::ImageSize{static_cast<double>(edgeLength), static_cast<double>(edgeLength)}
            : klui::ImageSize{static_cast<double>(pixels->GetWidth()),
                              static_cast<double>(pixels->GetHeight())};
    return std::make_shared<PictureContainer>(pictureData, klui::Image(points, std::move(pixels)));
}

}  // namespace klgui
