#include <gtest/gtest.h>

#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/tiles/CTileArrayDecoder.h"
#include "codec/video/CVP8VideoDecoder.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::Bytes;

constexpr std::uint32_t kWidth = 176;
constexpr std::uint32_t kHeight = 144;
constexpr int kFrames = 6;

// The frames of an IVF file: a 32-byte file header, then per frame a 12-byte
// header (u32 size, u64 time stamp) and the frame.
std::vector<Bytes> ReadIvf(const Bytes& file)
{
    std::vector<Bytes> frames;
    std::size_t at = 32;
    while (at + 12 <= file.size())
    {
        const std::size_t size = klhelper::ReadLE32(file.data() + at);
        at += 12;
        if (at + size > file.size())
        {
            break;
        }
        frames.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return frames;
}

struct Vp8Corpus
{
    kltest::TempDir dir;
    std::vector<Bytes> frames;

    Vp8Corpus()
    {
        kltest::RunTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "testsrc=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) + ":rate=10",
             "-frames:v", std::to_string(kFrames), "-pix_fmt", "yuv420p", dir.File("in.y4m")});
        kltest::RunTool({"vpxenc", "--codec=vp8", "--ivf", "--quiet", "--good", "--cpu-used=4",
                         "--target-bitrate=800", "-o", dir.File("out.ivf"), dir.File("in.y4m")});
        frames = ReadIvf(kltest::ReadFile(dir.File("out.ivf")));
    }
};

TEST(Vp8DecodeTest, PlanesMatchVpxdecsMd5)
{
    KL_REQUIRE_TOOLS("ffmpeg", "vpxenc", "vpxdec");
    Vp8Corpus corpus;
    ASSERT_EQ(corpus.frames.size(), static_cast<std::size_t>(kFrames));
    CVP8VideoDecoder::Options options;
    options.postProcessing = false;  // vpxdec shows the frames as decoded
    CVP8VideoDecoder decoder(kWidth, kHeight, false, 1, options);
    auto bitmap = kltest::MakeBitmap(kWidth, kHeight, 32);
    Bytes planes;
    for (std::size_t i = 0; i < corpus.frames.size(); ++i)
    {
        decoder.Decode(*bitmap, bitmap->GetRect(), corpus.frames[i].data(), corpus.frames[i].size(),
                       static_cast<std::uint32_t>(i), 1);
        const Bytes frame = decoder.LastFrameI420();
        ASSERT_EQ(frame.size(), kWidth * kHeight * 3 / 2);
        planes.insert(planes.end(), frame.begin(), frame.end());
    }
    kltest::WriteFile(corpus.dir.File("ours.yuv"), planes);
    // vpxdec prints the MD5 of all decoded I420 frames.
    const std::string theirs =
        kltest::RunTool({"vpxdec", "--i420", "--md5", "-o", corpus.dir.File("md5.txt"),
                         corpus.dir.File("out.ivf")});
    const std::string expected = theirs.substr(0, 32);
    const auto ours = kltest::RunPython(
        "import sys, hashlib\nprint(hashlib.md5(open(sys.argv[1], 'rb').read()).hexdigest())",
        {corpus.dir.File("ours.yuv")});
    ASSERT_TRUE(ours.has_value());
    EXPECT_EQ(ours->substr(0, 32), expected) << theirs;
}

// A key frame larger than the video the decoder was made for is not
// decoded, neither vpxenc's own nor one whose header claims the largest size
// VP8 can name (which made the library allocate about a gigabyte); the
// frames of a decoder of the stream's size are.
TEST(Vp8DecodeTest, KeyFramesBeyondTheDecodersSizeAreNotDecoded)
{
    KL_REQUIRE_TOOLS("ffmpeg", "vpxenc", "vpxdec");
    const kltest::LogFileCapture log;
    Vp8Corpus corpus;
    ASSERT_FALSE(corpus.frames.empty());
    Bytes claimingLargest = corpus.frames[0];
    ASSERT_GE(claimingLargest.size(), 10u);
    // Bytes 6 to 9 of a key frame: width and height, 14 bits each.
    for (const std::size_t at : {6, 8})
    {
        claimingLargest[at] = 0xFF;
        claimingLargest[at + 1] = 0x3F;
    }
    const struct
    {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        const Bytes& frame;
        bool decoded;
    } cases[] = {
        {"the stream's size", kWidth, kHeight, corpus.frames[0], true},
        {"a narrower decoder", kWidth - 16, kHeight, corpus.frames[0], false},
        {"a lower decoder", kWidth, kHeight - 16, corpus.frames[0], false},
        {"a header claiming 16383 x 16383", kWidth, kHeight, claimingLargest, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVP8VideoDecoder::Options options;
        options.threads = 1;
        CVP8VideoDecoder decoder(c.width, c.height, false, 1, options);
        auto bitmap = kltest::MakeBitmap(kWidth, kHeight, 32);
        const std::size_t refusals = log.CountContaining("does not fit the video of");
        decoder.Decode(*bitmap, bitmap->GetRect(), c.frame.data(), c.frame.size(), 0, 1);
        EXPECT_EQ(!decoder.LastFrameI420().empty(), c.decoded);
        EXPECT_EQ(log.CountContaining("does not fit the video of"), refusals + (c.decoded ? 0 : 1));
    }
}

TEST(Vp8DecodeTest, ThroughTheScreenDecoderPixelsAreCloseToFfmpegsConversion)
{
    KL_REQUIRE_TOOLS("ffmpeg", "vpxenc", "vpxdec");
    Vp8Corpus corpus;
    kltest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", corpus.dir.File("out.ivf"), "-f",
                     "rawvideo", "-pix_fmt", "bgra", corpus.dir.File("ref.bgra")});
    const Bytes reference = kltest::ReadFile(corpus.dir.File("ref.bgra"));
    ASSERT_EQ(reference.size(), std::size_t{kWidth} * kHeight * 4 * kFrames);

    // A screen larger than the video: the region lies inside it at (16, 8).
    auto bitmap = kltest::MakeBitmap(kWidth + 32, kHeight + 16, 32);
    CScreenUpdateDecoder decoder;
    decoder.SetTileArrayDecoder(
        CTileArrayDecoder::Create(64, kWidth, kHeight, 32, nullptr, nullptr));
    // Video status 1 for the own video, then the screen area; the region is
    // their intersection.
    auto status = kltest::ScreenUpdate(19, 0, 0, kWidth - 1, kHeight - 1);
    kltest::AddByte(status, 20, 1);
    status.AddParamUInt(24, 1);
    decoder.Decode(status, bitmap, {}, true);
    decoder.Decode(status, bitmap, {}, false);
    ASSERT_EQ(decoder.GetTileArrayDecoder()->GetVideoRegion(), CRect(0, 0, kWidth, kHeight));

    std::vector<CRect> redrawn;
    for (int i = 0; i < kFrames; ++i)
    {
        auto data = kltest::ScreenUpdate(19, 0, 0, 0, 0);
        data.AddParamUInt(21, static_cast<std::uint32_t>(i));
        kltest::AddBytes(data, 29, corpus.frames[static_cast<std::size_t>(i)]);
        decoder.Decode(
            data, bitmap,
            [&](const CRect& r, bool flush, bool)
            {
                if (!flush)
                {
                    redrawn.push_back(r);
                }
            },
            true);
        std::uint64_t error = 0;
        std::size_t far = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y)
        {
            for (std::uint32_t x = 0; x < kWidth; ++x)
            {
                const std::uint8_t* ours = bitmap->Row(y) + 4 * x;
                const std::uint8_t* theirs =
                    &reference[4 * ((std::size_t{static_cast<std::uint32_t>(i)} * kHeight + y) *
                                        kWidth +
                                    x)];
                for (int c = 0; c < 3; ++c)
                {
                    const int d = std::abs(int{ours[c]} - int{theirs[c]});
                    error += static_cast<std::uint64_t>(d);
                    far += d > 24;
                }
                ASSERT_EQ(ours[3], 0xFF);
            }
        }
        SCOPED_TRACE(i);
        EXPECT_LT(error, std::uint64_t{kWidth} * kHeight * 3 * 3);  // a mean below 3 per channel
        EXPECT_LT(far, std::size_t{kWidth} * kHeight * 3 / 100);
    }
    EXPECT_EQ(kltest::PixelAt(*bitmap, kWidth + 4, 0), 0u);  // outside the frame
    ASSERT_FALSE(redrawn.empty());
    EXPECT_EQ(redrawn.back(), CRect(0, 0, kWidth, kHeight));
}

TEST(Vp8DecodeTest, GapFillingReportsLostFramesAndEmptyPiecesSkipFrames)
{
    KL_REQUIRE_TOOLS("ffmpeg", "vpxenc", "vpxdec");
    Vp8Corpus corpus;
    auto bitmap = kltest::MakeBitmap(kWidth, kHeight, 32);
    // Four fragments a frame: the first frame's bytes in fragments 0, 1 and
    // 3; fragment 2 never arrives.
    CVP8VideoDecoder decoder(kWidth, kHeight, true, 4);
    const Bytes& first = corpus.frames[0];
    const std::size_t quarter = first.size() / 4;
    decoder.Decode(*bitmap, bitmap->GetRect(), first.data(), quarter, 0, 1);
    decoder.Decode(*bitmap, bitmap->GetRect(), first.data() + quarter, quarter, 1, 1);
    EXPECT_FALSE(decoder.TakeLostFrames());
    decoder.Decode(*bitmap, bitmap->GetRect(), first.data() + 3 * quarter,
                   first.size() - 3 * quarter, 3, 1);
    EXPECT_TRUE(decoder.TakeLostFrames());
    EXPECT_FALSE(decoder.TakeLostFrames());
    EXPECT_TRUE(decoder.LastFrameI420().empty());  // the broken frame was not decoded
    EXPECT_EQ(kltest::PixelAt(*bitmap, 10, 10), 0u);

    // A whole frame in four pieces decodes at its last position.
    CVP8VideoDecoder joined(kWidth, kHeight, true, 4);
    for (std::uint32_t k = 0; k < 4; ++k)
    {
        const std::size_t end = k == 3 ? first.size() : (k + 1) * quarter;
        joined.Decode(*bitmap, bitmap->GetRect(), first.data() + k * quarter, end - k * quarter, k,
                      1);
    }
    EXPECT_FALSE(joined.TakeLostFrames());
    EXPECT_EQ(joined.LastFrameI420().size(), kWidth * kHeight * 3 / 2);

    // An empty piece at a frame's first position skips that frame, and the
    // next frame (key frame again) decodes.
    CVP8VideoDecoder skipping(kWidth, kHeight, false, 1);
    auto untouched = kltest::MakeBitmap(kWidth, kHeight, 32);
    skipping.Decode(*untouched, untouched->GetRect(), nullptr, 0, 0, 1);
    EXPECT_EQ(kltest::PixelAt(*untouched, 10, 10), 0u);
    skipping.Decode(*untouched, untouched->GetRect(), first.data(), first.size(), 1, 1);
    EXPECT_EQ(kltest::PixelAt(*untouched, 10, 10) >> 24, 0xFFu);

    // A frame number far ahead is passed over in bounded time.
    CVP8VideoDecoder far(kWidth, kHeight, true, 4);
    far.Decode(*bitmap, bitmap->GetRect(), first.data(), first.size(), 0xFFFFFFF0u, 4);
    EXPECT_TRUE(far.TakeLostFrames());
}

TEST(Vp8DecodeTest, VideoDataBeforeStatusAndOtherCodecs)
{
    kltest::LogFileCapture log;
    auto bitmap = kltest::MakeBitmap(64, 64, 32);
    CScreenUpdateDecoder decoder;
    decoder.SetTileArrayDecoder(CTileArrayDecoder::Create(64, 64, 64, 32, nullptr, nullptr));
    auto data = kltest::ScreenUpdate(19, 0, 0, 63, 63);
    kltest::AddBytes(data, 29, Bytes(100, 0x55));
    decoder.Decode(data, bitmap, {}, true);
    EXPECT_TRUE(
        log.Contains("CTileArrayDecoder::DecodeVideo() received video data before video status"));
    EXPECT_EQ(kltest::PixelAt(*bitmap, 0, 0), 0u);

    // Encoding 14 has no decoder: its status leaves the tile array without one.
    auto status = kltest::ScreenUpdate(14, 0, 0, 63, 63);
    kltest::AddByte(status, 20, 1);
    decoder.Decode(status, bitmap, {}, true);
    EXPECT_EQ(decoder.GetTileArrayDecoder()->GetVideoDecoder(), nullptr);
    EXPECT_EQ(CreateVideoDecoder(19, 64, 64, false, 1)->GetCodec(), 19);
    EXPECT_EQ(CreateVideoDecoder(14, 64, 64, false, 1), nullptr);
}

}  // namespace
}  // namespace klshared
