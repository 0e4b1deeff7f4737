#include "media/video/CVideoFrame.h"

#include <cstring>
#include <limits>
#include <vector>

#include "core/logging/Logging.h"
#include "media/video/CVideoFormatException.h"
#include "media/video/conversions/ConversionRoutines.h"
#include "media/video/conversions/JpegDecoderState.h"

namespace klmultimedia
{

namespace
{

// The byte count a caller's buffer must have for `format`; nothing for a
// format outside 1 to 8. Counted in 64 bits: a geometry whose size does not
// fit the 32-bit size field can never match a buffer.
std::uint64_t RequiredSize(const VideoFormat& format)
{
    const std::uint64_t pixels = std::uint64_t{format.width} * format.height;
    if (IsPlanarFormat(format.pixelFormat))
    {
        return pixels + 2 * (pixels / 4);
    }
    return pixels * (format.bitsPerPixel / 8);
}

}  // namespace

CVideoFrame::CVideoFrame(PixelFormat pixelFormat, std::int32_t scaleDivisor)
    : m_routine(ConvertNone), m_kind(kVideoFrameOwned)
{
    m_format.pixelFormat = pixelFormat;
    m_format.scaleDivisor = scaleDivisor;
}

CVideoFrame::CVideoFrame(const std::uint8_t* data, std::uint32_t size, bool keyFrame)
    : m_routine(ConvertNone), m_kind(kVideoFrameEncodedPacket)
{
    // The packet is only ever read; plane 0 is not const because the other
    // kinds' planes are written by conversions.
    m_plane0 = const_cast<std::uint8_t*>(data);
    m_plane0Size = size;
    m_keyFrame = keyFrame;
}

CVideoFrame::CVideoFrame(const VideoFormat& format, std::uint8_t* data, std::uint32_t size,
                         bool flip)
    : m_routine(ConvertNone), m_kind(kVideoFrameCallerBuffer)
{
    InitByBuffer(format, data, size, flip);
}

CVideoFrame::CVideoFrame(const VideoFormat& format, std::uint8_t* y, std::uint32_t ySize,
                         std::int32_t yStride, std::uint8_t* u, std::uint8_t* v,
                         std::uint32_t chromaSize, std::uint32_t chromaStride, bool keyFrame)
    : m_routine(ConvertNone), m_kind(kVideoFrameDecodedPicture), m_format(format)
{
    if (format.pixelFormat != KLC_YV12)
    {
        klhelper::Log(klhelper::LogFormat(L"VideoFrame: unsupported format %1%") %
                          PixelFormatName(format.pixelFormat),
                      klhelper::LogLevelError);
    }
    m_plane0 = y;
    m_plane0Size = ySize;
    m_plane0Stride = yStride;
    m_uPlane = u;
    m_vPlane = v;
    m_chromaSize = chromaSize;
    m_chromaStride = chromaStride;
    m_keyFrame = keyFrame;
}

CVideoFrame::~CVideoFrame() = default;

bool CVideoFrame::OwnsPixels() const
{
    return m_ownBuffer && m_plane0 >= m_ownBuffer.get() &&
           m_plane0 < m_ownBuffer.get() + m_ownBufferSize;
}

void CVideoFrame::ClearPlanes()
{
    m_plane0 = nullptr;
    m_plane0Size = 0;
    m_plane0Stride = 0;
    m_uPlane = nullptr;
    m_vPlane = nullptr;
    m_chromaSize = 0;
    m_chromaStride = 0;
    m_isView = false;
}

void CVideoFrame::InitByBuffer(const VideoFormat& format, std::uint8_t* data, std::uint32_t size,
                               bool flip)
{
    m_kind = kVideoFrameCallerBuffer;
    m_format = format;
    m_routine = ConvertNone;
    // The routine is forgotten, so is the format it was chosen for: the next
    // conversion chooses again instead of keeping "no conversion".
    m_cachedSourceFormat = VideoFormat();
    ClearPlanes();
    m_keyFrame = false;
    if (data == nullptr || size == 0)
    {
        return;
    }
    if (format.pixelFormat < KLC_RGB_16 || format.pixelFormat > KLC_MJPG)
    {
        klhelper::Log(klhelper::LogFormat(L"VideoFrame: unsupported format %1%") %
                          PixelFormatName(format.pixelFormat),
                      klhelper::LogLevelError);
        throw CVideoFormatException("unsupported format");
    }
    if (format.pixelFormat == KLC_MJPG)
    {
        m_plane0 = data;
        m_plane0Size = size;
        return;
    }
    const std::uint64_t required = RequiredSize(format);
    if (required != size)
    {
        klhelper::Log(klhelper::LogFormat(L"CVideoFrame::InitByBuffer invalid format (%1%, %2%)") %
                          size % required,
                      klhelper::LogLevelError);
        throw CVideoFormatException("buffer mismatch");
    }
    const std::uint32_t w = format.width;
    const std::uint32_t h = format.height;
    if (IsPlanarFormat(format.pixelFormat))
    {
        const std::uint32_t ySize = w * h;
        std::uint8_t* first = data + ySize;
        std::uint8_t* second = data + ySize * 5 / 4;
        m_plane0 = data;
        m_plane0Size = ySize;
        m_plane0Stride = static_cast<std::int32_t>(w);
        m_vPlane = format.pixelFormat == KLC_YV12 ? first : second;
        m_uPlane = format.pixelFormat == KLC_YV12 ? second : first;
        m_chromaSize = ySize / 4;
        m_chromaStride = w / 2;
        return;
    }
    const std::uint32_t rowBytes = w * (format.bitsPerPixel / 8);
    m_plane0 = data;
    m_plane0Size = size;
    m_plane0Stride = static_cast<std::int32_t>(rowBytes);
    if (IsRgbFormat(format.pixelFormat) && flip && h > 0)
    {
        m_plane0 = data + (h - 1) * rowBytes;
        m_plane0Stride = -static_cast<std::int32_t>(rowBytes);
    }
}

namespace
{

// Buffers of a conversion are sized for the source's geometry, and their
// sizes and strides are 32-bit: a geometry whose biggest surface (4 bytes a
// pixel) would not fit, as a camera may announce, gets no buffer at all
// rather than one whose size wrapped.
bool FitsOwnBuffers(const VideoFormat& format)
{
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(format.width) * static_cast<std::uint64_t>(format.height);
    return pixels * 4 <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

bool CVideoFrame::ConvertFrom(const CVideoFrame& source)
{
    if (m_cachedSourceFormat != source.m_format)
    {
        if (m_ownBuffer || m_isView)
        {
            // A view is re-pointed to a buffer of its own too: writing the
            // new routine's output into another frame's pixels would be a
            // write through a view.
            const bool planesInOwnBuffer = OwnsPixels();
            m_ownBuffer.reset();
            m_ownBufferSize = 0;
            if (planesInOwnBuffer || m_isView)
            {
                ClearPlanes();
            }
        }
        m_cachedSourceFormat = source.m_format;
        if (FitsOwnBuffers(source.m_format))
        {
            ChooseRoutine(source);
        }
        else
        {
            klhelper::Log(klhelper::LogFormat(L"VideoFrame: a %1%x%2% picture is too large to "
                                              L"convert") %
                              source.m_format.width % source.m_format.height,
                          klhelper::LogLevelError);
            m_routine = ConvertNone;
        }
    }
    m_routine(*this, source);
    return m_routine != ConvertNone;
}

void CVideoFrame::AllocatePlanar(const VideoFormat& source)
{
    const int shift = m_format.scaleDivisor == 2 ? 1 : 0;
    const std::uint32_t w = source.width >> shift;
    const std::uint32_t h = source.height >> shift;
    const std::uint32_t ySize = w * h;
    const std::uint32_t chromaSize = ySize / 4;
    m_ownBufferSize = ySize + 2 * chromaSize;
    m_ownBuffer.reset(new std::uint8_t[m_ownBufferSize]());
    m_format.width = w;
    m_format.height = h;
    m_format.bitsPerPixel = 12;
    m_format.planeCount = 3;
    m_plane0 = m_ownBuffer.get();
    m_plane0Size = ySize;
    m_plane0Stride = static_cast<std::int32_t>(w);
    // The KLC_YV12 layout whatever the planar format: the planes are reached
    // through their pointers only.
    m_vPlane = m_plane0 + ySize;
    m_uPlane = m_plane0 + ySize * 5 / 4;
    m_chromaSize = chromaSize;
    m_chromaStride = w / 2;
    m_isView = false;
    klhelper::Log(
        klhelper::LogFormat(L"VideoFrame: converter allocated %1% bytes for %2% surface") %
            m_ownBufferSize % PixelFormatName(m_format.pixelFormat),
        klhelper::LogLevelInfo);
}

void CVideoFrame::AllocatePackedRgb(const VideoFormat& source)
{
    const int shift = m_format.scaleDivisor == 2 ? 1 : 0;
    const std::uint32_t w = source.width >> shift;
    const std::uint32_t h = source.height >> shift;
    std::uint32_t bytes = m_format.bitsPerPixel / 8;
    switch (m_format.pixelFormat)
    {
        case KLC_RGB_16:
            bytes = 2;
            break;
        case KLC_RGB_24:
            bytes = 3;
            break;
        case KLC_RGB_32:
            bytes = 4;
            break;
        default:
            break;
    }
    const std::uint32_t rowBytes = w * bytes;
    m_ownBufferSize = rowBytes * h;
    m_ownBuffer.reset(new std::uint8_t[m_ownBufferSize]());
    m_format.width = w;
    m_format.height = h;
    m_format.bitsPerPixel = bytes * 8;
    m_format.planeCount = 1;
    // Bottom-up: the picture's first row is the buffer's last.
    m_plane0 = m_ownBuffer.get() + (h > 0 ? (h - 1) * rowBytes : 0);
    m_plane0Size = m_ownBufferSize;
    m_plane0Stride = -static_cast<std::int32_t>(rowBytes);
    m_uPlane = m_vPlane = nullptr;
    m_chromaSize = m_chromaStride = 0;
    m_isView = false;
    klhelper::Log(
        klhelper::LogFormat(L"VideoFrame: converter allocated %1% bytes for %2% surface") %
            m_ownBufferSize % PixelFormatName(m_format.pixelFormat),
        klhelper::LogLevelInfo);
}

void CVideoFrame::AllocateYuy2(const VideoFormat& source)
{
    // Never halved: the display path shows decoded pictures at full size.
    const std::uint32_t w = source.width;
    const std::uint32_t h = source.height;
    m_ownBufferSize = 2 * w * h;
    m_ownBuffer.reset(new std::uint8_t[m_ownBufferSize]());
    m_format.width = w;
    m_format.height = h;
    m_format.bitsPerPixel = 16;
    m_format.planeCount = 1;
    m_plane0 = m_ownBuffer.get();
    m_plane0Size = m_ownBufferSize;
    m_plane0Stride = static_cast<std::int32_t>(2 * w);
    m_uPlane = m_vPlane = nullptr;
    m_chromaSize = m_chromaStride = 0;
    m_isView = false;
}

}  // namespace klmultimedia
