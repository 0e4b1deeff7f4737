/*
 * Forwards the camera reader's calls to the kernel and hands failures back as return values
 * instead of errno. No state is kept here, so the caller owns each descriptor and must remember
 * each mapping's length for Unmap.
 */
#include "platform/video/v4l2/V4l2Io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace klplatform
{

namespace
{

class SystemV4l2Io : public V4l2Io
{
public:
    int Open(const std::string& path) override
    {
        // Non-blocking, so dequeuing with no filled buffer fails with EAGAIN at once; the waiting
        // is left to WaitReadable and its time-out.
        const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        return fd >= 0 ? fd : -errno;
    }

    void Close(int fd) override { ::close(fd); }

    int Ioctl(int fd, unsigned long request, void* argument) override
    {
        int result = 0;
        do
        {
            result = ::ioctl(fd, request, argument);
        } while (result < 0 && errno == EINTR);
        return result < 0 ? -errno : 0;
    }

    const std::uint8_t* Map(int fd, std::size_t length, std::uint32_t offset) override
    {
        void* address = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, offset);
        // MAP_FAILED is not null, so it is translated for callers that test for null.
        return address == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(address);
    }

    void Unmap(const std::uint8_t* address, std::size_t length) override
    {
        ::munmap(const_cast<std::uint8_t*>(address), length);
    }

    int WaitReadable(int fd, int timeoutMilliseconds) override
    {
        pollfd entry{fd, POLLIN, 0};
        int result = 0;
        do
        {
            result = ::poll(&entry, 1, timeoutMilliseconds);
        } while (result < 0 && errno == EINTR);
        // POLLIN wins over an error flag: POLLIN with POLLERR answers 1, POLLERR alone -ENODEV.
        if (result > 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
            (entry.revents & POLLIN) == 0)
        {
            // A device unplugged while streaming answers POLLERR.
            return -ENODEV;
        }
        return result < 0 ? -errno : result;
    }
};

}  // namespace

V4l2Io& V4l2Io::System()
{
    // Built on the first call, which C++ makes thread-safe.
    static SystemV4l2Io io;
    return io;
}

}  // namespace klplatform
