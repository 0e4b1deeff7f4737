#pragma once

#include <cstdint>
#include <memory>

#include "media/video/PixelFormat.h"
#include "media/video/VideoFormat.h"

namespace klmultimedia
{

class CVideoFrame;
class JpegDecoderState;

// Makes `target` hold `source`'s picture; chosen by ConvertFrom per source
// format (media/video/conversions/).
using ConversionRoutine = void (*)(CVideoFrame& target, const CVideoFrame& source);

// What a frame's pixels are and whom they belong to.
enum VideoFrameKind : std::int32_t
{
    kVideoFrameOwned = 1,           // made for a format: owns (or will own) its pixels
    kVideoFrameCallerBuffer = 2,    // over a caller's buffer
    kVideoFrameDecodedPicture = 3,  // planes that belong to a decoder
    kVideoFrameEncodedPacket = 6    // an encoded packet (plane 0 and its size)
};

// One picture of the video path: a camera picture, the same converted or
// cropped for an encoder, an encoded packet, a decoded picture, what a view
// shows. Wraps buffers of others without copying them, owns the buffers it
// allocates, crops to a centred region and converts from another frame
// through a routine chosen once per source format.
//
// Planes: plane 0 is the Y plane, the packed pixels (for RGB the picture's
// first row; a bottom-up picture has a negative stride) or the packet.
// The U and V planes exist for planar formats only.
//
// No lock: one thread at a time; whoever hands a frame to another thread
// stops using it. A frame over memory of others (kinds 2, 3 and 6, and
// views made by ConvertFrom) is valid only while that memory is.
class CVideoFrame
{
public:
    // Kind 1: a frame of `pixelFormat` whose geometry and pixels come with
    // its first conversion.
    CVideoFrame(PixelFormat pixelFormat, std::int32_t scaleDivisor);
    // Kind 6: an encoded packet; the bytes stay the caller's.
    CVideoFrame(const std::uint8_t* data, std::uint32_t size, bool keyFrame);
    // Kind 2: InitByBuffer(format, data, size, flip); throws as it does.
    CVideoFrame(const VideoFormat& format, std::uint8_t* data, std::uint32_t size, bool flip);
    // Kind 3: a decoded picture over the decoder's planes. Only KLC_YV12 is
    // expected; another format is logged and the planes are kept all the same.
    CVideoFrame(const VideoFormat& format, std::uint8_t* y, std::uint32_t ySize,
                std::int32_t yStride, std::uint8_t* u, std::uint8_t* v, std::uint32_t chromaSize,
                std::uint32_t chromaStride, bool keyFrame);
    virtual ~CVideoFrame();

    CVideoFrame(const CVideoFrame&) = delete;
    CVideoFrame& operator=(const CVideoFrame&) = delete;

    // (Re)describes the frame over a caller's `size` bytes at `data` (kind 2):
    // takes `format`, forgets the conversion routine, clears the planes and
    // the key-frame flag, then lays the planes out for the format. `flip`
    // marks a bottom-up RGB picture. A null `data` or a `size` of 0 leaves
    // the frame without planes. Throws CVideoFormatException "unsupported
    // format" for a format outside 1 to 8 and "buffer mismatch" when `size`
    // is not the format's (KLC_MJPG takes any size).
    void InitByBuffer(const VideoFormat& format, std::uint8_t* data, std::uint32_t size, bool flip);

    // Makes this frame hold `source`'s picture in this frame's pixel format.
    // The routine (and any buffer it needs) is chosen again only when the
    // source's format differs from the last one's. False when there is no
    // routine for the pair; the pixels are then untouched.
    bool ConvertFrom(const CVideoFrame& source);

    // Cuts planar and 4:2:2 frames down to the centred width × height region
    // in place. Nothing happens unless the size fits and differs.
    void Crop(std::uint32_t width, std::uint32_t height);

    std::uint8_t* GetBuffer() const { return m_plane0; }
    std::uint32_t GetBufferSize() const { return m_plane0Size; }
    PixelFormat GetPixelFormat() const { return m_format.pixelFormat; }
    std::uint32_t GetWidth() const { return m_format.width; }
    std::uint32_t GetHeight() const { return m_format.height; }
    std::int32_t GetStride() const { return m_plane0Stride; }
    std::uint8_t* GetUPlane() const { return m_uPlane; }
    std::uint8_t* GetVPlane() const { return m_vPlane; }
    std::uint32_t GetChromaSize() const { return m_chromaSize; }
    std::uint32_t GetChromaStride() const { return m_chromaStride; }
    const VideoFormat& GetFormat() const { return m_format; }
    bool IsKeyFrame() const { return m_keyFrame; }
    VideoFrameKind GetKind() const { return m_kind; }
    // True while the frame's plane 0 lies in a buffer the frame allocated.
    bool OwnsPixels() const;

private:
    friend class VideoFrameAccess;

    void ClearPlanes();
    void ChooseRoutine(const CVideoFrame& source);
    void AllocatePlanar(const VideoFormat& source);
    void AllocatePackedRgb(const VideoFormat& source);
    void AllocateYuy2(const VideoFormat& source);
    void CropPacked422(std::uint32_t width, std::uint32_t height);
    void CropPlanar(std::uint32_t width, std::uint32_t height);
    // A buffer of `size` bytes for a crop: the own one when plane 0 lies in
    // it (rows then move towards its start), otherwise a new own buffer.
    std::uint8_t* CropTarget(std::uint32_t size);
    // Lays the frame out over a crop's pixels (from CropTarget) and keeps
    // them: its own buffer when the crop ran in place.
    void AdoptCrop(std::uint8_t* array, std::uint32_t size, std::uint32_t width,
                   std::uint32_t height);

    ConversionRoutine m_routine;
    std::unique_ptr<JpegDecoderState> m_jpeg;
    VideoFrameKind m_kind;
    VideoFormat m_format;
    VideoFormat m_cachedSourceFormat;
    std::shared_ptr<std::uint8_t[]> m_ownBuffer;
    std::uint32_t m_ownBufferSize = 0;
    std::uint8_t* m_plane0 = nullptr;
    std::uint32_t m_plane0Size = 0;
    std::int32_t m_plane0Stride = 0;
    std::uint8_t* m_uPlane = nullptr;
    std::uint8_t* m_vPlane = nullptr;
    std::uint32_t m_chromaSize = 0;
    std::uint32_t m_chromaStride = 0;
    bool m_keyFrame = false;
    // Plane 0 points at another frame's pixels (a plane or packed view).
    bool m_isView = false;
};

}  // namespace klmultimedia
