#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace klplatform
{

// The calls the camera reader makes of a video device node, at the level of
// the kernel's interface: the system's own (System()) on a machine, answers
// recorded from the driver's documented forms in tests. Failures answer the
// negated errno.
//
// Threads: the system's is stateless (any thread); a recorded one is used by
// one reader at a time.
class V4l2Io
{
public:
    virtual ~V4l2Io() = default;

    // A descriptor, read-write and non-blocking, or -errno.
    virtual int Open(const std::string& path) = 0;
    virtual void Close(int fd) = 0;
    // 0 or -errno; `argument` is the request's structure.
    virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
    // The driver's buffer at `offset` (as VIDIOC_QUERYBUF gave it) shared
    // read-only; null when it cannot be mapped.
    virtual const std::uint8_t* Map(int fd, std::size_t length, std::uint32_t offset) = 0;
    virtual void Unmap(const std::uint8_t* address, std::size_t length) = 0;
    // >0 when a buffer is ready, 0 after the time-out, -errno on failure.
    virtual int WaitReadable(int fd, int timeoutMilliseconds) = 0;

    static V4l2Io& System();
};

}  // namespace klplatform
