// The screen cast's frames from a producer of the test's own on a PipeWire
// daemon of its own (run_under_pipewire.py): DMA-BUFs of linear layout are
// mapped and read as the producer drew them (its rows' offset and stride
// honoured), and a producer whose DMA-BUFs cannot be read (a layout that
// is not linear, memory that cannot be mapped) is met in shared memory.

#include <gtest/gtest.h>
#include <spa/buffer/buffer.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/desktop/wayland/PipeWireCapture.h"
#include "tests/platform/desktop/pipewire/PictureProducer.h"

namespace
{

using kltest::PictureProducer;

// I915_FORMAT_MOD_X_TILED: a device's own tiled layout.
constexpr std::uint64_t kTiledModifier = (std::uint64_t{0x01} << 56) | 1;
constexpr std::uint64_t kLinearModifier = 0;

// Sends pictures of `seed` until the capture hands one of them over, and
// answers where its first pixel that differs from the producer's lies (""
// when none does), or why none came.
std::string ReceivePicture(PictureProducer& producer, klplatform::PipeWireCapture& capture,
                           std::uint32_t seed, const PictureProducer::Offer& offer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline)
    {
        producer.Send(seed);
        if (!capture.WaitForFrame(std::chrono::milliseconds(200)))
        {
            continue;
        }
        std::string found = "no picture handed over";
        capture.TakeFrames(
            [&](std::size_t, const klplatform::StreamFrame& frame)
            {
                if (frame.width != offer.width || frame.height != offer.height)
                {
                    found = "a picture of " + std::to_string(frame.width) + "x" +
                            std::to_string(frame.height);
                    return;
                }
                // A picture sent before (while the two sides were still
                // agreeing) is skipped.
                const auto* first = reinterpret_cast<const std::uint32_t*>(frame.pixels);
                for (std::uint32_t earlier = 0; earlier < seed; ++earlier)
                {
                    if (*first == PictureProducer::PixelOf(earlier, 0, 0))
                    {
                        return;
                    }
                }
                found.clear();
                for (std::uint32_t y = 0; y < frame.height && found.empty(); ++y)
                {
                    const auto* row =
                        reinterpret_cast<const std::uint32_t*>(frame.pixels + y * frame.stride);
                    for (std::uint32_t x = 0; x < frame.width && found.empty(); ++x)
                    {
                        if (row[x] != PictureProducer::PixelOf(seed, x, y))
                        {
                            found = "pixel " + std::to_string(x) + "," + std::to_string(y);
                        }
                    }
                }
            });
        if (found != "no picture handed over")
        {
            return found;
        }
    }
    return "no picture came: " + capture.Failure();
}

TEST(PipeWireCaptureTest, EachOfferIsReadAsTheProducerDrewIt)
{
    struct Case
    {
        const char* name;
        PictureProducer::Offer offer;
        // What the two sides agree on: a DMA-BUF's modifier, or shared memory.
        std::optional<std::uint64_t> agreed;
        std::uint32_t bufferType;
    };
    PictureProducer::Offer linear;
    linear.modifiers = {kLinearModifier};
    PictureProducer::Offer tiled;
    tiled.modifiers = {kTiledModifier};
    PictureProducer::Offer either;
    either.modifiers = {kTiledModifier, kLinearModifier};
    PictureProducer::Offer unmappable = linear;
    unmappable.unmappable = true;
    PictureProducer::Offer sharedMemory;
    sharedMemory.stride = sharedMemory.width * 4;
    sharedMemory.offset = 0;
    for (const Case& each : {
             Case{"a linear DMA-BUF", linear, kLinearModifier, SPA_DATA_DmaBuf},
             Case{"a tiled DMA-BUF", tiled, std::nullopt, SPA_DATA_MemFd},
             Case{"a DMA-BUF tiled or linear", either, kLinearModifier, SPA_DATA_DmaBuf},
             Case{"shared memory", sharedMemory, std::nullopt, SPA_DATA_MemFd},
             // Given up once the mapping failed, and met again in shared memory.
             Case{"a DMA-BUF that cannot be mapped", unmappable, std::nullopt, SPA_DATA_MemFd},
         })
    {
        SCOPED_TRACE(each.name);
        PictureProducer producer(each.offer);
        const std::uint32_t node = producer.WaitForNode();
        ASSERT_NE(node, 0u) << "the producer's node never came";
        klplatform::PipeWireCapture capture(-1, {node});
        EXPECT_EQ(ReceivePicture(producer, capture, 1, each.offer), "");
        EXPECT_EQ(producer.WaitForBuffers(), each.agreed);
        EXPECT_EQ(producer.BufferType(), each.bufferType);
        // The buffers go round: a later picture is read from them too.
        EXPECT_EQ(ReceivePicture(producer, capture, 2, each.offer), "");
    }
}

}  // namespace
