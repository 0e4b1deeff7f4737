#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "app/ui/Images.h"
#include "core/bytes/ByteArrayTuple.h"

namespace klgui
{

// One picture: the image and the bytes of the file it was made from. A
// picture made from another (resized, grey) shares its source bytes, so the
// number of holders of the source tells whether any picture of it lives.
// Always held by a shared pointer, an empty one meaning no picture; the
// container never changes, so it may be handed between threads.
class PictureContainer
{
public:
    PictureContainer(std::shared_ptr<klhelper::ByteArrayTuple> pictureData, klui::Image image)
        : m_pictureData(std::move(pictureData)), m_image(std::move(image))
    {
    }

    // The image shares the container's pixels and stays usable after the
    // last holder of the container let it go.
    klui::Image GetImage() const { return m_image; }
    // A new share of the bytes the image was made from.
    std::shared_ptr<klhelper::ByteArrayTuple> GetPictureData() const { return m_pictureData; }

private:
    // In this order, so that the image goes before the container's share of
    // the bytes.
    const std::shared_ptr<klhelper::ByteArrayTuple> m_pictureData;
    const klui::Image m_image;
};

// The picture of the bytes (JPEG or PNG) shown on `edgeLength` x
// `edgeLength` points, decoded to no more than that many pixels on a side
// (a smaller picture keeps its own; 0: shown and kept at its own size);
// empty when there are no bytes or the decoder refuses them. Any thread.
std::shared_ptr<PictureContainer> CreatePictureContainer(
    const std::shared_ptr<klhelper::ByteArrayTuple>& pictureData, std::uint32_t edgeLength);

}  // namespace klgui
