// Theora at the camera's 640 x 480: encoding and decoding one picture
// through the product's codec class beside the same libtheora calls made
// directly, with the same settings and the same pictures. The two sides
// alternate picture by picture within one benchmark, so that both see the
// same machine; the benchmark prints the ratio itself.
#include <benchmark/benchmark.h>

#include <theora/theora.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/CallgrindWindow.h"
#include "bench/DirectTheoraEncoder.h"
#include "core/wire/BCommand.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "media/video/codecs/TheoraInitCommand.h"

namespace
{

constexpr std::uint32_t kWidth = 640;
constexpr std::uint32_t kHeight = 480;
constexpr std::uint32_t kPictureBytes = kWidth * kHeight * 3 / 2;
constexpr int kPictures = 32;

using Clock = std::chrono::steady_clock;

klmultimedia::VideoFormat CameraFormat()
{
    klmultimedia::VideoFormat format;
    format.width = kWidth;
    format.height = kHeight;
    format.bitsPerPixel = 12;
    format.pixelFormat = klmultimedia::KLC_YV12;
    format.planeCount = 3;
    return format;
}

// YV12 pictures of a slowly moving gradient with a bright square: a camera
// picture's mix of still and moving parts.
std::vector<std::vector<std::uint8_t>> MakePictures()
{
    std::vector<std::vector<std::uint8_t>> pictures(kPictures);
    for (int index = 0; index < kPictures; ++index)
    {
        std::vector<std::uint8_t>& picture = pictures[index];
        picture.resize(kPictureBytes);
        for (std::uint32_t row = 0; row < kHeight; ++row)
        {
            for (std::uint32_t column = 0; column < kWidth; ++column)
            {
                const bool square = row >= 100 && row < 200 && column >= 40u + 6u * index &&
                                    column < 140u + 6u * index;
                picture[row * kWidth + column] =
                    square ? 235 : static_cast<std::uint8_t>((row + column + index) / 5 + 16);
            }
        }
        std::memset(picture.data() + kWidth * kHeight, 110, kWidth * kHeight / 4);
        std::memset(picture.data() + kWidth * kHeight * 5 / 4, 140, kWidth * kHeight / 4);
    }
    return pictures;
}

// libtheora's decoder set up from an init command's header packets.
class DirectDecoder
{
public:
    explicit DirectDecoder(const klhelper::BCommand& initCommand)
    {
        const auto parameters = klmultimedia::TheoraInitParameters::Read(initCommand);
        theora_info info;
        theora_comment comment;
        theora_info_init(&info);
        theora_comment_init(&comment);
        bool accepted = true;
        for (std::size_t index = 0; index < 3 && accepted; ++index)
        {
            ogg_packet packet;
            std::memset(&packet, 0, sizeof(packet));
            packet.packet = parameters.headers[index].Data();
            packet.bytes = parameters.headers[index].Length();
            packet.b_o_s = index == 0;
            packet.packetno = static_cast<ogg_int64_t>(index + 1);
            accepted = theora_decode_header(&info, &comment, &packet) == 0;
        }
        m_ready = accepted && theora_decode_init(&m_state, &info) == 0;
        theora_comment_clear(&comment);
        theora_info_clear(&info);
    }
    ~DirectDecoder()
    {
        if (m_ready)
        {
            theora_clear(&m_state);
        }
    }
    DirectDecoder(const DirectDecoder&) = delete;
    DirectDecoder& operator=(const DirectDecoder&) = delete;

    bool Ready() const { return m_ready; }
    const std::uint8_t* Decode(std::vector<std::uint8_t>& bytes)
    {
        ogg_packet packet;
        std::memset(&packet, 0, sizeof(packet));
        packet.packet = bytes.data();
        packet.bytes = static_cast<long>(bytes.size());
        yuv_buffer picture;
        if (theora_decode_packetin(&m_state, &packet) < 0 ||
            theora_decode_YUVout(&m_state, &picture) != 0)
        {
            return nullptr;
        }
        return picture.y;
    }

private:
    theora_state m_state{};
    bool m_ready = false;
};

void ReportRatio(benchmark::State& state, Clock::duration product, Clock::duration direct,
                 std::int64_t pictures)
{
    const auto perPictureUs = [pictures](Clock::duration total)
    { return std::chrono::duration<double, std::micro>(total).count() / double(pictures); };
    state.counters["libtheora_us"] = perPictureUs(direct);
    state.counters["product_us"] = perPictureUs(product);
    state.counters["ratio"] = perPictureUs(product) / perPictureUs(direct);
    state.SetItemsProcessed(pictures);
}

// Time: one picture through the codec class. Counters: the same picture
// through libtheora alone, and the ratio product / libtheora.
void BM_TheoraEncode640x480BesideLibtheora(benchmark::State& state)
{
    std::vector<std::vector<std::uint8_t>> pictures = MakePictures();
    std::vector<std::shared_ptr<klmultimedia::CVideoFrame>> frames;
    for (auto& picture : pictures)
    {
        frames.push_back(std::make_shared<klmultimedia::CVideoFrame>(CameraFormat(), picture.data(),
                                                                     kPictureBytes, false));
    }
    std::shared_ptr<klmultimedia::IVideoCodec> encoder;
    std::shared_ptr<klhelper::BCommand> initCommand;
    klmultimedia::IVideoCodec::CreateEncoder(
        encoder, initCommand, klmultimedia::IVideoCodec::kCodecTypeTheora, CameraFormat());
    klbench::DirectTheoraEncoder direct(static_cast<int>(kWidth), static_cast<int>(kHeight), 32);
    if (!encoder || !encoder->IsInitialised() || !direct.Ready())
    {
        state.SkipWithError("no Theora encoder");
        return;
    }
    Clock::duration productTime{};
    Clock::duration directTime{};
    std::int64_t encoded = 0;
    std::size_t next = 0;
    klbench::CallgrindWindow::Open();
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(encoder->Process(frames[next]));
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(direct.EncodeYV12(pictures[next].data()));
        const Clock::time_point end = Clock::now();
        productTime += middle - start;
        directTime += end - middle;
        ++encoded;
        next = (next + 1) % pictures.size();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    klbench::CallgrindWindow::Close();
    ReportRatio(state, productTime, directTime, encoded);
}
BENCHMARK(BM_TheoraEncode640x480BesideLibtheora)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Time: one packet through the codec class. Counters: the same packet
// through libtheora alone, and the ratio product / libtheora.
void BM_TheoraDecode640x480BesideLibtheora(benchmark::State& state)
{
    std::vector<std::vector<std::uint8_t>> pictures = MakePictures();
    std::shared_ptr<klmultimedia::IVideoCodec> encoder;
    std::shared_ptr<klhelper::BCommand> initCommand;
    klmultimedia::IVideoCodec::CreateEncoder(
        encoder, initCommand, klmultimedia::IVideoCodec::kCodecTypeTheora, CameraFormat());
    if (!encoder || !encoder->IsInitialised())
    {
        state.SkipWithError("no Theora encoder");
        return;
    }
    std::vector<std::vector<std::uint8_t>> packets;
    for (auto& picture : pictures)
    {
        const auto packet = encoder->Process(std::make_shared<klmultimedia::CVideoFrame>(
            CameraFormat(), picture.data(), kPictureBytes, false));
        packets.emplace_back(packet->GetBuffer(), packet->GetBuffer() + packet->GetBufferSize());
    }
    std::shared_ptr<klmultimedia::IVideoCodec> decoder;
    klmultimedia::IVideoCodec::CreateDecoder(decoder, initCommand);
    DirectDecoder direct(*initCommand);
    if (!decoder || !decoder->IsInitialised() || !direct.Ready())
    {
        state.SkipWithError("no Theora decoder");
        return;
    }
    Clock::duration productTime{};
    Clock::duration directTime{};
    std::int64_t decoded = 0;
    std::size_t next = 0;
    klbench::CallgrindWindow::Open();
    for (auto _ : state)
    {
        std::vector<std::uint8_t>& packet = packets[next];
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(decoder->Process(std::make_shared<klmultimedia::CVideoFrame>(
            packet.data(), static_cast<std::uint32_t>(packet.size()), false)));
        const Clock::time_point middle = Clock::now();
        benchmark::DoNotOptimize(direct.Decode(packet));
        const Clock::time_point end = Clock::now();
        productTime += middle - start;
        directTime += end - middle;
        ++decoded;
        next = (next + 1) % packets.size();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    klbench::CallgrindWindow::Close();
    ReportRatio(state, productTime, directTime, decoded);
}
BENCHMARK(BM_TheoraDecode640x480BesideLibtheora)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
