/*
 * Maps one memory file twice in a row, so that a copy running past the end of the first half lands
 * at the start of the ring. The producer alone moves m_head and the consumer alone m_tail; they
 * meet only in m_fillCount, raised after the bytes are written and lowered after they are read.
 * Initialise and Cleanup reset all of this without a lock, so neither thread may be using the
 * buffer then.
 */
#include "platform/audio/MirroredRingBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/files/FileDescriptor.h"

namespace klplatform
{

namespace
{

// The step that failed and the system's text for errno, for the caller's log.
bool MirroredFail(std::string* error, const char* step)
{
    if (error)
    {
        *error = std::string(step) + ": " + std::strerror(errno);
    }
    return false;
}

}  // namespace

MirroredRingBuffer::~MirroredRingBuffer()
{
    Cleanup();
}

bool MirroredRingBuffer::Initialise(std::uint32_t bytes, std::string* error)
{
    Cleanup();
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t wanted = bytes == 0 ? 1 : bytes;
    // With 4096-byte pages, 1 becomes 4096 and 5000 becomes 8192.
    const std::uint64_t length = (wanted + page - 1) / page * page;
    // Offsets and the fill count are 32-bit, and both halves must fit.
    if (length > std::numeric_limits<std::int32_t>::max())
    {
        // No system call failed here, so errno is set by hand for the message.
        errno = EOVERFLOW;
        return MirroredFail(error, "Buffer allocation");
    }

    FileDescriptor memory(::memfd_create("kl-ring", MFD_CLOEXEC));
    if (!memory.IsValid())
    {
        return MirroredFail(error, "Buffer allocation");
    }
    // A new memory file has no length, and touching mapped pages beyond its end would raise
    // SIGBUS.
    if (::ftruncate(memory.Get(), static_cast<off_t>(length)) != 0)
    {
        return MirroredFail(error, "Buffer allocation");
    }
    // Reserve twice the length, then map the same pages over both halves at
    // fixed addresses inside the reservation: no other mapping can land there.
    void* reserved = ::mmap(nullptr, 2 * length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED)
    {
        return MirroredFail(error, "Buffer allocation");
    }
    auto* base = static_cast<std::uint8_t*>(reserved);
    for (int half = 0; half < 2; ++half)
    {
        void* at = base + half * length;
        // MAP_SHARED makes both halves show the same bytes; private mappings would part at the
        // first write.
        if (::mmap(at, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, memory.Get(), 0) !=
            at)
        {
            // munmap may change errno, which the message still needs.
            const int saved = errno;
            ::munmap(reserved, 2 * length);
            errno = saved;
            return MirroredFail(error, "Remap buffer memory");
        }
    }
    m_buffer = base;
    m_length = static_cast<std::uint32_t>(length);
    m_head = 0;
    m_tail = 0;
    m_fillCount.store(0, std::memory_order_release);
    return true;
}

void MirroredRingBuffer::Cleanup()
{
    if (m_buffer)
    {
        ::munmap(m_buffer, 2 * static_cast<std::size_t>(m_length));
    }
    m_buffer = nullptr;
    m_length = 0;
    m_head = 0;
    m_tail = 0;
    m_fillCount.store(0, std::memory_order_release);
}

std::uint8_t* MirroredRingBuffer::Head(std::uint32_t& availableBytes)
{
    // The consumer can only add room meanwhile, so the producer may rely on this figure.
    availableBytes = m_length - FillCount();
    return availableBytes == 0 ? nullptr : m_buffer + m_head;
}

void MirroredRingBuffer::Produce(std::uint32_t bytes)
{
    if (!m_buffer)
    {
        return;
    }
    // With a length of 4096, 200 bytes from offset 4000 leave the head at 104. The caller must not
    // exceed the room Head gave.
    m_head = (m_head + bytes) % m_length;
    m_fillCount.fetch_add(bytes, std::memory_order_seq_cst);
}

bool MirroredRingBuffer::ProduceBytes(const void* source, std::uint32_t bytes)
{
    std::uint32_t room = 0;
    std::uint8_t* head = Head(room);
    if (!m_buffer || room < bytes)
    {
        return false;
    }
    // A full buffer has a null head, which memcpy must not get even for 0 bytes.
    if (bytes > 0)
    {
        std::memcpy(head, source, bytes);
        Produce(bytes);
    }
    return true;
}

const std::uint8_t* MirroredRingBuffer::Tail(std::uint32_t& availableBytes) const
{
    availableBytes = FillCount();
    return availableBytes == 0 ? nullptr : m_buffer + m_tail;
}

void MirroredRingBuffer::Consume(std::uint32_t bytes)
{
    if (!m_buffer)
    {
        return;
    }
    m_tail = (m_tail + bytes) % m_length;
    // Comes last, because the producer may overwrite these bytes from here on.
    m_fillCount.fetch_sub(bytes, std::memory_order_seq_cst);
}

}  // namespace klplatform
