#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kltest
{

// A video source on the session's PipeWire for the screen cast's tests, as
// a compositor offers its monitor: a pw_stream in output mode that
// allocates its own buffers. It offers DMA-BUFs of the given modifiers
// (backed by memfds, as a device's memory of linear layout reads the same
// once mapped) beside shared memory; without modifiers it offers shared
// memory only. Its rows lie `stride` bytes apart, after `offset` bytes.
class PictureProducer
{
public:
    struct Offer
    {
        std::vector<std::uint64_t> modifiers;
        // The DMA-BUFs' descriptors cannot be mapped (as a device's memory
        // that only the device reads).
        bool unmappable = false;
        std::uint32_t width = 320;
        std::uint32_t height = 200;
        std::uint32_t stride = 320 * 4 + 64;
        std::uint32_t offset = 256;
        // How many buffers the stream makes.
        std::uint32_t buffers = 4;
        // Pictures are drawn only in the buffers from this one on; the ones
        // before go out empty (as when only the pointer moved).
        std::uint32_t firstDrawn = 0;
    };

    explicit PictureProducer(const Offer& offer);
    ~PictureProducer();
    PictureProducer(const PictureProducer&) = delete;
    PictureProducer& operator=(const PictureProducer&) = delete;

    // The stream's node, once PipeWire made it; 0 when it did not in time.
    std::uint32_t WaitForNode();
    // Waits until buffers were agreed on for a format, then answers its
    // modifier (none for shared memory); none either when nothing was
    // agreed in time.
    std::optional<std::uint64_t> WaitForBuffers();
    // Sends a picture drawn from `seed` (PixelOf) in the next buffer free.
    void Send(std::uint32_t seed);
    // Offers the stream's pictures as `offer` from now on (as a monitor
    // resized): the stream's format and buffers are agreed again; the
    // pictures go out empty until WaitForReturn.
    void Resize(const Offer& offer);
    // Sends empty pictures until a buffer made since the last Resize came
    // back from the consumer (which has its new buffers then), and goes on
    // sending them until the next Send; false when none came back in time.
    bool WaitForReturn();
    // The data type of the buffers made last (SPA_DATA_*).
    std::uint32_t BufferType();

    static std::uint32_t PixelOf(std::uint32_t seed, std::uint32_t x, std::uint32_t y);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace kltest
