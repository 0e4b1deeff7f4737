// The screen cast's frames from a producer of the test's own on a PipeWire
// daemon of its own (run_under_pipewire.py): DMA-BUFs of linear layout are
// mapped and read as the producer drew them (its rows' offset and stride
// honoured), and a producer whose DMA-BUFs cannot be read (a layout that
// is not linear, memory that cannot be mapped) is met in shared memory;
// and the modifier of a format read only once the producer fixed it.

#include <gtest/gtest.h>
#include <spa/buffer/buffer.h>
#include <spa/param/video/format-utils.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/wayland/PipeWireCapture.h"
#include "platform/desktop/wayland/StreamMetadata.h"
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

// A picture held while the producer's buffers go (a new size, here down to
// a single buffer, so that the held one is gone for good) is not handed
// over from the memory that went with them; the pictures of the new size
// are.
TEST(PipeWireCaptureTest, APictureHeldWhenTheBuffersGoIsDropped)
{
    PictureProducer::Offer offer;
    offer.stride = offer.width * 4;
    offer.offset = 0;
    offer.firstDrawn = 1;
    PictureProducer producer(offer);
    const std::uint32_t node = producer.WaitForNode();
    ASSERT_NE(node, 0u) << "the producer's node never came";
    klplatform::PipeWireCapture capture(-1, {node});
    ASSERT_EQ(ReceivePicture(producer, capture, 1, offer), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool held = false;
    while (!held && std::chrono::steady_clock::now() < deadline)
    {
        producer.Send(2);
        held = capture.WaitForFrame(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(held) << "no picture came: " << capture.Failure();

    PictureProducer::Offer resized = offer;
    resized.width = 200;
    resized.height = 120;
    resized.stride = resized.width * 4;
    resized.buffers = 1;
    resized.firstDrawn = 0;
    producer.Resize(resized);
    // Shared memory: agreed on without a modifier.
    EXPECT_EQ(producer.WaitForBuffers(), std::nullopt);
    ASSERT_TRUE(producer.WaitForReturn()) << "the capture never got the new buffers";
    EXPECT_FALSE(capture.WaitForFrame(std::chrono::milliseconds(0)));
    // What came instead, for the failure's message: its size and its first
    // pixel (PixelOf of seed 2 at the old size, or of another).
    std::vector<std::string> handedOver;
    capture.TakeFrames(
        [&](std::size_t, const klplatform::StreamFrame& frame)
        {
            std::uint32_t first = 0;
            if (frame.pixels != nullptr)
            {
                std::memcpy(&first, frame.pixels, sizeof(first));
            }
            handedOver.push_back(std::to_string(frame.width) + "x" + std::to_string(frame.height) +
                                 " first pixel " + std::to_string(first));
        });
    EXPECT_TRUE(handedOver.empty()) << testing::PrintToString(handedOver) << "; seed 2 at 0, 0 is "
                                    << PictureProducer::PixelOf(2, 0, 0);
    EXPECT_EQ(ReceivePicture(producer, capture, 3, resized), "");
}

// A format object as PipeWire hands it over, with the modifier's property
// (`values`: one plain value, or a choice of them of `choice`'s kind);
// none without values.
std::vector<std::uint8_t> FormatWith(const std::vector<std::int64_t>& values,
                                     std::optional<std::uint32_t> choice)
{
    std::uint8_t memory[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(memory, sizeof(memory));
    spa_pod_frame object{};
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_Format);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx), 0);
    if (!values.empty())
    {
        spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
        spa_pod_frame list{};
        if (choice)
        {
            spa_pod_builder_push_choice(&builder, &list, *choice, 0);
        }
        for (const std::int64_t value : values)
        {
            spa_pod_builder_long(&builder, value);
        }
        if (choice)
        {
            spa_pod_builder_pop(&builder, &list);
        }
    }
    const auto* pod = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pod);
    return std::vector<std::uint8_t>(bytes, bytes + SPA_POD_SIZE(pod));
}

// The modifier counts once the producer fixed it: a plain value, or a
// choice whose values all agree; a choice still open, a format without a
// modifier and a malformed one give none.
TEST(PipeWireCaptureTest, TheModifierCountsOnceTheProducerFixedIt)
{
    const auto tiled = static_cast<std::int64_t>(kTiledModifier);
    std::vector<std::uint8_t> cut = FormatWith({0, 0}, SPA_CHOICE_Enum);
    // The choice's size made smaller than its own header: the format's
    // last property is the modifier, whose value ends the object.
    {
        auto* object = reinterpret_cast<spa_pod*>(cut.data());
        const spa_pod_prop* prop = spa_pod_find_prop(object, nullptr, SPA_FORMAT_VIDEO_modifier);
        ASSERT_NE(prop, nullptr);
        const_cast<spa_pod_prop*>(prop)->value.size = 4;
    }
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> format;
        std::optional<std::uint64_t> expected;
    };
    const std::vector<Case> cases = {
        {"fixed linear", FormatWith({0}, std::nullopt), kLinearModifier},
        {"fixed tiled", FormatWith({tiled}, std::nullopt), kTiledModifier},
        {"a choice of none", FormatWith({tiled}, SPA_CHOICE_None), kTiledModifier},
        {"a choice of one", FormatWith({0, 0}, SPA_CHOICE_Enum), kLinearModifier},
        {"a choice still open", FormatWith({0, 0, tiled}, SPA_CHOICE_Enum), std::nullopt},
        {"shared memory", FormatWith({}, std::nullopt), std::nullopt},
        {"a choice cut short", cut, std::nullopt},
        {"the object cut short", std::vector<std::uint8_t>(cut.begin(), cut.begin() + 12),
         std::nullopt},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // 8-byte aligned, as PipeWire's pods are.
        std::vector<std::uint64_t> aligned((each.format.size() + 7) / 8);
        std::memcpy(aligned.data(), each.format.data(), each.format.size());
        EXPECT_EQ(klplatform::ReadFixedModifier(aligned.data(), each.format.size()), each.expected);
    }
}

}  // namespace
