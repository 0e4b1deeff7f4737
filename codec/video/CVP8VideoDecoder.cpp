/*
 * Joins VP8 fragments into frames, decodes them with libvpx and paints the pictures into a 32-bit
 * bitmap. Decode accounts for skipped fragment numbers when gap filling is on, then passes the
 * piece to DecodeFragment, which collects bytes in m_frame and calls EndOfFrame at a frame's last
 * position. EndOfFrame decodes or drops the frame and clears the per-frame state. A fragment's
 * place in its frame is m_lastFragment modulo m_fragments, so that index has to advance once for
 * every fragment, received or lost.
 */
#include "codec/video/CVP8VideoDecoder.h"

#include <algorithm>
#include <cstring>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImagePrimitives.h"
#include "core/errors/CException.h"
#include "core/logging/LogFormat.h"
#include "core/logging/Logging.h"
#include "platform/application/desktop/SystemControls.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"

namespace klshared
{
namespace
{

// Above this product of threads and processor speed (MHz) the decoder can
// afford deblocking and demacroblocking as well.
constexpr std::uint64_t kFastMachineMHz = 8000;

}  // namespace

// Zero asks the user setting first; a negative request skips it and goes straight to the core
// count. The clamp comes last, so it also bounds a setting: request 0 with a setting of 100 gives
// 64, and a core count of 0 gives 1.
int CVP8VideoDecoder::ThreadCount(int requested)
{
    int threads = requested;
    if (threads == 0)
    {
        if (const auto settings = GetUserSettings())
        {
            threads = settings->GetInt(UserSettingsKeys::VP8_Threads);
        }
    }
    if (threads <= 0)
    {
        threads = static_cast<int>(klplatform::PhysicalCpuCount());
    }
    return std::clamp(threads, 1, 64);
}

// Multi-frame quality enhancement is on for every machine. The comparison is strict: 2 threads at
// 4000 MHz make exactly 8000 and get nothing more, 3 threads at 3000 MHz make 9000 and get both
// filters. A frequency reported as 0 leaves the basic flag alone.
int CVP8VideoDecoder::PostProcessingFlags(int threads)
{
    int flags = VP8_MFQE;
    const std::uint64_t megahertz = klplatform::MaxCpuFrequencyHz() / 1000000;
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number and pass the test.
    if (static_cast<std::uint64_t>(std::max(threads, 0)) * megahertz > kFastMachineMHz)
    {
        flags |= VP8_DEBLOCK | VP8_DEMACROBLOCK;
    }
    return flags;
}

namespace
{

void LogResult(const wchar_t* format, vpx_codec_err_t result)
{
    klhelper::Log(klhelper::LogFormat(format) % static_cast<int>(result), klhelper::LogLevelError);
}

}  // namespace

// Keeps the libvpx types out of the class's header, which only forward-declares this struct.
struct CVP8VideoDecoder::Impl
{
    vpx_codec_ctx_t context{};
    // The last picture the library gave; it stays valid until the next frame
    // is handed to the library.
    const vpx_image_t* lastImage = nullptr;
};

// Callers must expect null both for an unsupported codec and for a failed libvpx initialisation.
// Only CException is turned into null; other exceptions pass through.
std::shared_ptr<IVideoDecoder> CreateVideoDecoder(int codec, std::int32_t width,
                                                  std::int32_t height, bool gapFilling,
                                                  std::uint32_t fragmentsPerFrame)
{
    if (codec != CVP8VideoDecoder::kCodec)
    {
        return nullptr;
    }
    try
    {
        return std::make_shared<CVP8VideoDecoder>(width, height, gapFilling, fragmentsPerFrame);
    }
    catch (const klhelper::CException& exception)
    {
        klhelper::LogException(L"CreateVideoDecoder()", exception);
        return nullptr;
    }
}

CVP8VideoDecoder::CVP8VideoDecoder(std::int32_t width, std::int32_t height, bool gapFilling,
                                   std::uint32_t fragmentsPerFrame)
    : CVP8VideoDecoder(width, height, gapFilling, fragmentsPerFrame, Options())
{
}

CVP8VideoDecoder::CVP8VideoDecoder(std::int32_t width, std::int32_t height, bool gapFilling,
                                   std::uint32_t fragmentsPerFrame, Options options)
    : IVideoDecoder(width, height, "VP8"),
      m_impl(std::make_unique<Impl>()),
      m_gapFilling(gapFilling),
      m_fragments(std::clamp<std::uint32_t>(fragmentsPerFrame, 1, kMaxFragmentsPerFrame))
{
    const int threads = ThreadCount(options.threads);
    vpx_codec_dec_cfg_t config{};
    config.threads = static_cast<unsigned>(threads);
    // Negative sizes become 0, because the configuration fields are unsigned.
    config.w = static_cast<unsigned>(std::max(width, 0));
    config.h = static_cast<unsigned>(std::max(height, 0));
    vpx_codec_iface_t* const interface = vpx_codec_vp8_dx();
    const vpx_codec_caps_t caps = vpx_codec_get_caps(interface);
    // Error concealment and input fragments only where the library has them.
    // Fragments are joined here all the same: the library's fragment input
    // cannot take the empty placeholder a lost fragment would need.
    vpx_codec_flags_t flags = 0;
    // Post-processing needs both the caller's wish and a library built with it. The same value
    // guards the control call below, which applies only to a context initialised with the matching
    // flag.
    const bool postProcessing = options.postProcessing && (caps & VPX_CODEC_CAP_POSTPROC) != 0;
    if (postProcessing)
    {
        flags |= VPX_CODEC_USE_POSTPROC;
    }
    if (gapFilling && (caps & VPX_CODEC_CAP_ERROR_CONCEALMENT) != 0)
    {
        flags |= VPX_CODEC_USE_ERROR_CONCEALMENT;
    }
    const vpx_codec_err_t result = vpx_codec_dec_init(&m_impl->context, interface, &config, flags);
    if (result != VPX_CODEC_OK)
    {
        // No destructor runs for an object whose constructor throws, so vpx_codec_destroy in the
        // destructor sees only contexts that were initialised.
        throw klhelper::CException(std::string("VP8 decoder initialisation failed: ") +
                                   vpx_codec_err_to_string(result));
    }
    if (postProcessing)
    {
        vp8_postproc_cfg_t postproc{};
        postproc.post_proc_flag = PostProcessingFlags(threads);
        postproc.deblocking_level = kDeblockingLevel;
        postproc.noise_level = 0;
        vpx_codec_control(&m_impl->context, VP8_SET_POSTPROC, &postproc);
    }
}

CVP8VideoDecoder::~CVP8VideoDecoder()
{
    vpx_codec_destroy(&m_impl->context);
}

// Drops a half-collected frame together with its marks. The libvpx context stays as it is, as does
// a lost-frames report not yet taken.
void CVP8VideoDecoder::Reset()
{
    m_lastFragment = 0;
    m_frame.clear();
    m_skipFrame = false;
    m_frameBroken = false;
}

// Without gap filling the frame number is not looked at, and each piece simply takes the next
// index. With it, only a number beyond the next expected one starts the filling below.
void CVP8VideoDecoder::Decode(CBitmapBuffer& bitmap, const CRect& region, const std::uint8_t* data,
                              std::size_t length, std::uint32_t frameNumber,
                              std::uint32_t fragmentCount)
{
    if (m_gapFilling && m_lastFragment + 1 < std::int64_t{frameNumber})
    {
        m_lostFrames = true;
        // Whole frames that went missing are passed over in one step; only
        // the open frame and the start of the current one are filled.
        while (m_lastFragment + 1 < frameNumber && (m_lastFragment + 1) % m_fragments != 0)
        {
            DecodeFragment(bitmap, region, nullptr, 0, 1);
        }
        // With 4 fragments per frame, last index 5 and number 18, the loop above fills 6 and 7 and
        // so closes the open frame. The gap is then 18 - 8 = 10, of which 8 are whole frames, so
        // the index jumps to 15. The loop below fills 16 and 17, and the received piece becomes
        // 18. The jump keeps the work small however large the gap is.
        const std::int64_t gap = std::int64_t{frameNumber} - (m_lastFragment + 1);
        m_lastFragment += gap / m_fragments * m_fragments;
        while (m_lastFragment + 1 < frameNumber)
        {
            DecodeFragment(bitmap, region, nullptr, 0, 1);
        }
    }
    m_timing.BeforeDecodingFragment();
    // A count of 0 is taken as 1; otherwise the piece would be ignored and the index would stand
    // still.
    DecodeFragment(bitmap, region, data, length, std::max<std::uint32_t>(fragmentCount, 1));
    m_timing.AfterDecodingFragment();
}

void CVP8VideoDecoder::DecodeFragment(CBitmapBuffer& bitmap, const CRect& region,
                                      const std::uint8_t* data, std::size_t length,
                                      std::uint32_t fragmentCount)
{
    // A piece standing for several fragments covers their positions; the
    // count cannot run past the frame it starts.
    const std::uint32_t span = std::min(fragmentCount, m_fragments);
    for (std::uint32_t k = 0; k < span; ++k)
    {
        const std::int64_t index = ++m_lastFragment;
        const auto position = static_cast<std::uint32_t>(index % m_fragments);
        // The bytes are appended once, at the first position covered; the further rounds only
        // advance the index. With 4 fragments per frame, a piece of count 3 at index 8 covers
        // positions 0 to 2, and index 11 completes the frame.
        if (k == 0)
        {
            if (data != nullptr && length > 0)
            {
                // Once the first position was empty, later pieces of the frame are dropped, as
                // they lack the frame's beginning.
                if (!m_skipFrame)
                {
                    m_frame.insert(m_frame.end(), data, data + length);
                }
            }
            else if (position == 0)
            {
                m_skipFrame = true;
            }
            else
            {
                m_frameBroken = true;
            }
        }
        if (position == m_fragments - 1)
        {
            EndOfFrame(bitmap, region);
        }
    }
}

// Reads only the frame header, before the library allocates anything for it. Data that cannot be
// parsed and frames that are not key frames return false and go on to the decoder. For a decoder
// made for 1280 x 720, a key frame of 1280 x 800 is refused and one of 640 x 360 passes.
bool CVP8VideoDecoder::IsKeyFrameBeyondSize() const
{
    vpx_codec_stream_info_t info{};
    // libvpx checks this size field and rejects the structure when it is not filled in.
    info.sz = sizeof(info);
    if (vpx_codec_peek_stream_info(
            vpx_codec_vp8_dx(), m_frame.data(),
            static_cast<unsigned>(std::min<std::size_t>(m_frame.size(), 0xFFFFFFFFu)),
            &info) != VPX_CODEC_OK ||
        info.is_kf == 0)
    {
        return false;
    }
    // A negative size counts as 0 here; cast directly it would become a huge limit that lets every
    // key frame through.
    if (info.w <= static_cast<unsigned>(std::max(GetWidth(), 0)) &&
        info.h <= static_cast<unsigned>(std::max(GetHeight(), 0)))
    {
        return false;
    }
    klhelper::Log(klhelper::LogFormat(L"CVP8VideoDecoder: a key frame of %1% x %2% does not fit "
                                      L"the video of %3% x %4%; not decoded") %
                      info.w % info.h % GetWidth() % GetHeight(),
                  klhelper::LogLevelError);
    return true;
}

void CVP8VideoDecoder::EndOfFrame(CBitmapBuffer& bitmap, const CRect& region)
{
    if (!m_skipFrame && !m_frameBroken && !m_frame.empty() && IsKeyFrameBeyondSize())
    {
        // Marking the frame as broken sends it down the same path as a frame with a lost fragment.
        m_frameBroken = true;
    }
    if (m_skipFrame || m_frameBroken || m_frame.empty())
    {
        // The library is called without data, and no picture is fetched, so the bitmap keeps its
        // pixels.
        const vpx_codec_err_t result = vpx_codec_decode(&m_impl->context, nullptr, 0, nullptr, 0);
        if (result != VPX_CODEC_OK)
        {
            LogResult(L"CVP8VideoDecoder::DecodeFragment decode empty frame failed with result=%1%",
                      result);
        }
    }
    else
    {
        // Cleared before decoding because the library may reuse the picture's memory. If this
        // frame yields no picture, LastFrameI420 then returns nothing instead of reading a stale
        // one.
        m_impl->lastImage = nullptr;
        const vpx_codec_err_t result = vpx_codec_decode(
            &m_impl->context, m_frame.data(),
            static_cast<unsigned>(std::min<std::size_t>(m_frame.size(), 0xFFFFFFFFu)), nullptr, 0);
        if (result != VPX_CODEC_OK)
        {
            LogResult(L"CVP8VideoDecoder::DecodeFragment decode frame failed with result=%1%",
                      result);
        }
        vpx_codec_iter_t iterator = nullptr;
        const vpx_image_t* image = nullptr;
        // The iterator is drained, and only the last picture handed out is used.
        while (const vpx_image_t* next = vpx_codec_get_frame(&m_impl->context, &iterator))
        {
            image = next;
        }
        if (image != nullptr && image->fmt == VPX_IMG_FMT_I420)
        {
            const CRect frame(0, 0, static_cast<std::int32_t>(image->d_w),
                              static_cast<std::int32_t>(image->d_h));
            // Frame and bitmap share one origin, so the same left and top address both. A region
            // from (10, 10) to (50, 50), a 40 x 40 bitmap and a 32 x 32 frame leave 22 x 22 pixels
            // from (10, 10). This clipping keeps the conversion inside both buffers.
            const CRect area = region.Intersect(bitmap.GetRect()).Intersect(frame);
            if (!area.IsRectEmpty() && bitmap.GetBitsPerPixel() == 32)
            {
                imaging::YuvPlanes planes;
                planes.y = image->planes[VPX_PLANE_Y];
                planes.u = image->planes[VPX_PLANE_U];
                planes.v = image->planes[VPX_PLANE_V];
                planes.yStride = static_cast<std::size_t>(image->stride[VPX_PLANE_Y]);
                planes.uStride = static_cast<std::size_t>(image->stride[VPX_PLANE_U]);
                planes.vStride = static_cast<std::size_t>(image->stride[VPX_PLANE_V]);
                imaging::I420ToBgra(
                    planes, static_cast<std::size_t>(area.left), static_cast<std::size_t>(area.top),
                    static_cast<std::size_t>(area.Width()), static_cast<std::size_t>(area.Height()),
                    reinterpret_cast<std::uint8_t*>(
                        bitmap.Pixel32(static_cast<std::uint32_t>(area.left),
                                       static_cast<std::uint32_t>(area.top))),
                    bitmap.GetStride());
            }
            // Remembered even when nothing was painted, for instance because the area was empty.
            m_impl->lastImage = image;
        }
    }
    // Cleared on both paths, so that bytes or marks of this frame cannot leak into the next.
    m_frame.clear();
    m_skipFrame = false;
    m_frameBroken = false;
}

std::vector<std::uint8_t> CVP8VideoDecoder::LastFrameI420() const
{
    std::vector<std::uint8_t> out;
    const vpx_image_t* image = m_impl->lastImage;
    if (image == nullptr)
    {
        return out;
    }
    for (int plane = 0; plane < 3; ++plane)
    {
        // Chroma planes have half the size, rounded up. A 5 x 3 picture gives 15 bytes of Y and 3
        // x 2 = 6 each of U and V, 27 in all.
        const std::size_t w = plane == 0 ? image->d_w : (image->d_w + 1) / 2;
        const std::size_t h = plane == 0 ? image->d_h : (image->d_h + 1) / 2;
        for (std::size_t row = 0; row < h; ++row)
        {
            // Copied row by row, since the stride may be larger than the visible width.
            const std::uint8_t* in =
                image->planes[plane] + row * static_cast<std::size_t>(image->stride[plane]);
            out.insert(out.end(), in, in + w);
        }
    }
    return out;
}

}  // namespace klshared
