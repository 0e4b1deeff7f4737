#pragma once

#include "media/video/CVideoFrame.h"

namespace klmultimedia
{

// What the conversion routines change of a frame beyond its pixels.
class VideoFrameAccess
{
public:
    // The target takes the source's geometry (not its pixel format) and all
    // of its planes; `exchangeChroma` swaps the U and V pointers.
    static void ShowPlanesOf(CVideoFrame& target, const CVideoFrame& source, bool exchangeChroma)
    {
        target.m_format.width = source.m_format.width;
        target.m_format.height = source.m_format.height;
        target.m_format.bitsPerPixel = source.m_format.bitsPerPixel;
        target.m_format.planeCount = source.m_format.planeCount;
        target.m_plane0 = source.m_plane0;
        target.m_plane0Size = source.m_plane0Size;
        target.m_plane0Stride = source.m_plane0Stride;
        target.m_uPlane = exchangeChroma ? source.m_vPlane : source.m_uPlane;
        target.m_vPlane = exchangeChroma ? source.m_uPlane : source.m_vPlane;
        target.m_chromaSize = source.m_chromaSize;
        target.m_chromaStride = source.m_chromaStride;
        target.m_isView = true;
    }

    // The target's JPEG decoder, made at its first JPEG picture.
    static JpegDecoderState& JpegDecoder(CVideoFrame& target);
};

}  // namespace klmultimedia
