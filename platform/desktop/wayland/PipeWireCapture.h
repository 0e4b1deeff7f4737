#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/ScreenAreas.h"
#include "platform/desktop/ScreenCaptureX11.h"

namespace klplatform
{

// A stream's newest picture: 32-bit little-endian 0xXXRRGGBB words (BGRx
// or BGRA in memory), rows `stride` bytes apart, and where it changed since
// the frame handed over before.
struct StreamFrame
{
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    std::vector<ScreenArea> damage;
    // The damage is the compositor's own (its damage metadata); false when
    // it only says what may have changed (the whole of a first picture, or
    // of every picture of a compositor that sends no damage).
    bool exact = false;
};

// The pointer as a stream's cursor metadata gave it last.
struct StreamPointer
{
    // The stream it is over and its hot spot there.
    std::size_t stream = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Once after each change of shape: the new one (its serial counting
    // the shapes seen), or one clear pixel when it is hidden.
    std::optional<PointerShape> shape;
};

// The frames of a remote-desktop session's streams through libpipewire-0.3,
// one stream per node, on a thread loop of its own: BGRx or BGRA as a
// DMA-BUF of linear layout where the compositor offers one (mapped for
// reading; one that cannot be mapped turns the stream to shared memory), or
// in shared memory, with the damage and cursor metadata the compositor adds. The
// compositor sends a frame only when the picture (or the pointer) changes,
// so an idle desktop costs nothing here. Each stream keeps its newest
// picture's buffer until the next TakeFrames hands it over; a frame that
// comes before that gives its damage to the next and its buffer back, so
// the picture read is always the newest and no change is lost.
//
// TakeFrames and TakePointer from one thread at a time; the streams'
// format and state callbacks run on the loop, their pictures are taken on
// PipeWire's data thread within the cycle that brings them (so that each
// buffer goes back in time for the compositor's next picture).
class PipeWireCapture
{
public:
    // Connects to the remote `fd` (taken over; -1: the session's PipeWire
    // daemon) and to each node; throws std::runtime_error when PipeWire
    // cannot be reached.
    PipeWireCapture(int fd, const std::vector<std::uint32_t>& nodes);
    ~PipeWireCapture();
    PipeWireCapture(const PipeWireCapture&) = delete;
    PipeWireCapture& operator=(const PipeWireCapture&) = delete;

    // Waits until every stream sent its first picture; false when `timeout`
    // passed first or a stream failed (Failure says why).
    bool WaitForFirstFrames(std::chrono::milliseconds timeout);
    // Waits until some stream has a picture not handed over yet; false
    // when `timeout` passed first or a stream failed.
    bool WaitForFrame(std::chrono::milliseconds timeout);
    // Hands each stream's newest picture since the last call to `use`, in
    // the streams' order, then gives its buffer back to the compositor. The
    // first picture of a stream counts as changed everywhere.
    void TakeFrames(const std::function<void(std::size_t stream, const StreamFrame&)>& use);
    // The pointer as of the newest metadata; none before any came.
    std::optional<StreamPointer> TakePointer();
    // Why the streams stopped, in words; empty while they run.
    std::string Failure() const;

    // The loop's and each stream's state (the source file's).
    struct Loop;
    struct Stream;

private:
    std::unique_ptr<Loop> m_loop;
};

}  // namespace klplatform
