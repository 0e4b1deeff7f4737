#pragma once

#include <unistd.h>

#include <utility>

namespace klplatform
{

// Owns one file descriptor (a file, socket or pipe end) and closes it when
// it goes away; -1 stands for none. Movable, not copyable; not
// synchronised.
class FileDescriptor
{
public:
    explicit FileDescriptor(int descriptor = -1) noexcept : m_descriptor(descriptor) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept
        : m_descriptor(std::exchange(other.m_descriptor, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other)
        {
            Reset(std::exchange(other.m_descriptor, -1));
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_descriptor; }
    bool IsValid() const { return m_descriptor >= 0; }

    // Closes the one held and takes `descriptor` instead.
    void Reset(int descriptor = -1) noexcept
    {
        if (m_descriptor >= 0)
        {
            ::close(m_descriptor);
        }
        m_descriptor = descriptor;
    }

private:
    int m_descriptor;
};

}  // namespace klplatform
