#pragma once

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/video/v4l2/V4l2Io.h"

namespace kltest
{

// A buffer the recorded driver hands out, as VIDIOC_DQBUF describes it.
struct RecordedFrame
{
    std::vector<std::uint8_t> bytes;
    std::uint32_t flags = 0;
    std::uint32_t sequence = 0;
    std::uint32_t index = 0;  // which mapped buffer it lies in
};

// A video node as its driver answers, in the structures of the kernel's
// documented forms: capabilities, format and size lists, the format it
// sets, its buffers, and the frames it fills. Each request can be made to
// fail with an errno; every request made is recorded by name.
class RecordedV4l2Io : public klplatform::V4l2Io
{
public:
    // The descriptor of the node (one node: one descriptor).
    static constexpr int kFd = 7;

    v4l2_capability capability{};
    std::vector<std::uint32_t> formats;
    std::map<std::uint32_t, std::vector<v4l2_frmsizeenum>> sizes;
    // 0: the driver sets what was asked.
    std::uint32_t setsPixelFormat = 0;
    std::uint32_t bufferCount = 4;
    std::size_t bufferLength = 1 << 20;
    std::deque<RecordedFrame> frames;
    std::map<unsigned long, int> failures;  // request → errno
    // 1: a buffer is ready once a frame is recorded (waiting for one up to
    // the time-out); anything else is answered at once.
    std::atomic<int> waitAnswer{1};
    std::vector<std::string> calls;
    std::size_t mapped = 0;

    RecordedV4l2Io()
    {
        std::strcpy(reinterpret_cast<char*>(capability.card), "USB Camera");
        std::strcpy(reinterpret_cast<char*>(capability.bus_info), "usb-0000:00:14.0-2");
        capability.capabilities = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE |
                                  V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
        capability.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    }

    static v4l2_frmsizeenum Discrete(std::uint32_t width, std::uint32_t height)
    {
        v4l2_frmsizeenum entry{};
        entry.type = V4L2_FRMSIZE_TYPE_DISCRETE;
        entry.discrete = {width, height};
        return entry;
    }

    int Open(const std::string&) override { return kFd; }
    void Close(int) override {}

    // A frame the driver fills while a reader may wait for it.
    void Push(RecordedFrame frame)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            frames.push_back(std::move(frame));
        }
        m_arrived.notify_all();
    }

    void Fail(unsigned long request, int error)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (error == 0)
        {
            failures.erase(request);
        }
        else
        {
            failures[request] = error;
        }
    }

    int Ioctl(int fd, unsigned long request, void* argument) override
    {
        EXPECT_EQ(kFd, fd);
        std::lock_guard<std::mutex> lock(m_lock);
        calls.push_back(Name(request));
        if (const auto failure = failures.find(request); failure != failures.end())
        {
            return -failure->second;
        }
        switch (request)
        {
            case VIDIOC_QUERYCAP:
                *static_cast<v4l2_capability*>(argument) = capability;
                return 0;
            case VIDIOC_ENUM_FMT:
            {
                auto* format = static_cast<v4l2_fmtdesc*>(argument);
                if (format->index >= formats.size())
                {
                    return -EINVAL;
                }
                format->pixelformat = formats[format->index];
                return 0;
            }
            case VIDIOC_ENUM_FRAMESIZES:
            {
                auto* entry = static_cast<v4l2_frmsizeenum*>(argument);
                const auto& list = sizes[entry->pixel_format];
                if (entry->index >= list.size())
                {
                    return -EINVAL;
                }
                const std::uint32_t index = entry->index;
                const std::uint32_t format = entry->pixel_format;
                *entry = list[index];
                entry->index = index;
                entry->pixel_format = format;
                return 0;
            }
            case VIDIOC_S_FMT:
            {
                auto& pix = static_cast<v4l2_format*>(argument)->fmt.pix;
                if (setsPixelFormat)
                {
                    pix.pixelformat = setsPixelFormat;
                }
                pix.bytesperline = pix.pixelformat == V4L2_PIX_FMT_YUYV ? pix.width * 2 : 0;
                return 0;
            }
            case VIDIOC_REQBUFS:
            {
                auto* buffers = static_cast<v4l2_requestbuffers*>(argument);
                buffers->count = buffers->count == 0 ? 0 : bufferCount;
                m_memory.assign(buffers->count, std::vector<std::uint8_t>(bufferLength));
                return 0;
            }
            case VIDIOC_QUERYBUF:
            {
                auto* buffer = static_cast<v4l2_buffer*>(argument);
                buffer->length = static_cast<std::uint32_t>(bufferLength);
                buffer->m.offset = buffer->index * 4096;
                return 0;
            }
            case VIDIOC_DQBUF:
            {
                if (frames.empty())
                {
                    return -EAGAIN;
                }
                const RecordedFrame frame = frames.front();
                frames.pop_front();
                auto* buffer = static_cast<v4l2_buffer*>(argument);
                buffer->index = frame.index;
                buffer->flags = frame.flags;
                buffer->sequence = frame.sequence;
                buffer->bytesused = static_cast<std::uint32_t>(frame.bytes.size());
                buffer->timestamp = {12, 345678};
                if (frame.index < m_memory.size())
                {
                    std::memcpy(m_memory[frame.index].data(), frame.bytes.data(),
                                std::min(frame.bytes.size(), bufferLength));
                }
                return 0;
            }
            default:
                return 0;
        }
    }

    const std::uint8_t* Map(int, std::size_t length, std::uint32_t offset) override
    {
        EXPECT_EQ(bufferLength, length);
        ++mapped;
        return m_memory.at(offset / 4096).data();
    }

    void Unmap(const std::uint8_t*, std::size_t) override { --mapped; }
    bool Holds(const std::uint8_t* address) const
    {
        return std::any_of(m_memory.begin(), m_memory.end(),
                           [&](const std::vector<std::uint8_t>& buffer)
                           { return buffer.data() == address; });
    }

    int WaitReadable(int, int timeoutMilliseconds) override
    {
        const int answer = waitAnswer;
        if (answer != 1)
        {
            return answer;
        }
        std::unique_lock<std::mutex> lock(m_lock);
        return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                                  [this] { return !frames.empty() || waitAnswer != 1; })
                   ? (waitAnswer == 1 ? 1 : waitAnswer.load())
                   : 0;
    }

    // Wakes a reader that waits, to answer what waitAnswer says now.
    void Wake() { m_arrived.notify_all(); }

private:
    static std::string Name(unsigned long request)
    {
        switch (request)
        {
            case VIDIOC_QUERYCAP:
                return "QUERYCAP";
            case VIDIOC_ENUM_FMT:
                return "ENUM_FMT";
            case VIDIOC_ENUM_FRAMESIZES:
                return "ENUM_FRAMESIZES";
            case VIDIOC_S_FMT:
                return "S_FMT";
            case VIDIOC_S_PARM:
                return "S_PARM";
            case VIDIOC_REQBUFS:
                return "REQBUFS";
            case VIDIOC_QUERYBUF:
                return "QUERYBUF";
            case VIDIOC_QBUF:
                return "QBUF";
            case VIDIOC_DQBUF:
                return "DQBUF";
            case VIDIOC_STREAMON:
                return "STREAMON";
            case VIDIOC_STREAMOFF:
                return "STREAMOFF";
            default:
                return "?";
        }
    }

    std::vector<std::vector<std::uint8_t>> m_memory;
    std::mutex m_lock;  // the answers, against a reading thread
    std::condition_variable m_arrived;
};

// Several recorded nodes under their paths, each opened as a descriptor
// of its own (the node's answers see the one descriptor they know); a path
// without a node is refused as the system refuses it. Opening and closing
// are counted, so that a test sees every descriptor given back.
class RecordedV4l2Machine : public klplatform::V4l2Io
{
public:
    // The node answers at `path` from now on (null: none does).
    void SetNode(const std::string& path, std::shared_ptr<RecordedV4l2Io> node)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (node)
        {
            m_nodes[path] = std::move(node);
        }
        else
        {
            m_nodes.erase(path);
        }
    }

    int OpenDescriptors() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return static_cast<int>(m_open.size());
    }

    int Open(const std::string& path) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto node = m_nodes.find(path);
        if (node == m_nodes.end())
        {
            return -ENOENT;
        }
        const int fd = m_nextFd++;
        m_open[fd] = node->second;
        return fd;
    }
    void Close(int fd) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        EXPECT_EQ(1u, m_open.erase(fd)) << "closed twice or never opened: " << fd;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override
    {
        const auto node = Node(fd);
        return node ? node->Ioctl(RecordedV4l2Io::kFd, request, argument) : -EBADF;
    }
    const std::uint8_t* Map(int fd, std::size_t length, std::uint32_t offset) override
    {
        const auto node = Node(fd);
        return node ? node->Map(RecordedV4l2Io::kFd, length, offset) : nullptr;
    }
    void Unmap(const std::uint8_t* address, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& node : m_open)
        {
            if (node.second->mapped > 0 && node.second->Holds(address))
            {
                node.second->Unmap(address, length);
                return;
            }
        }
    }
    int WaitReadable(int fd, int timeoutMilliseconds) override
    {
        const auto node = Node(fd);
        return node ? node->WaitReadable(RecordedV4l2Io::kFd, timeoutMilliseconds) : -EBADF;
    }

private:
    std::shared_ptr<RecordedV4l2Io> Node(int fd) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto open = m_open.find(fd);
        return open == m_open.end() ? nullptr : open->second;
    }

    mutable std::mutex m_lock;  // what follows, against the watch's thread
    std::map<std::string, std::shared_ptr<RecordedV4l2Io>> m_nodes;
    int m_nextFd = 20;
    std::map<int, std::shared_ptr<RecordedV4l2Io>> m_open;
};

}  // namespace kltest
