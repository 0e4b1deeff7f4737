#include "core/files/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#include "core/logging/Logging.h"
#include "platform/files/ContainedFileOpen.h"

namespace klhelper
{
namespace
{
constexpr std::uint64_t kCrcChunkSize = 0x10000;
static_assert(sizeof(z_off_t) == sizeof(std::int64_t), "zlib's lengths must reach past 4 GiB");

// zlib's CRC-32 of `count` zero bytes, by doubling a run of zeros: the hole
// of a sparse file of gibibytes costs a few dozen combines instead of
// reading it.
uLong CrcOfZeros(std::uint64_t count)
{
    const unsigned char zero = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    uLong run = crc32(0L, &zero, 1);
    std::uint64_t runLength = 1;
    while (count > 0)
    {
        if ((count & 1) != 0)
        {
            crc = crc32_combine(crc, run, static_cast<z_off_t>(runLength));
        }
        count >>= 1;
        if (count > 0)
        {
            run = crc32_combine(run, run, static_cast<z_off_t>(runLength));
            runLength *= 2;
        }
    }
    return crc;
}

// The open(2) flags that std::filebuf uses for an open mode (the fopen
// table), or -1 for a mode it refuses.
int OpenFlagsOf(std::ios_base::openmode mode)
{
    using std::ios_base;
    const ios_base::openmode kind = mode & ~(ios_base::binary | ios_base::ate);
    const struct
    {
        ios_base::openmode mode;
        int flags;
    } table[] = {
        {ios_base::in, O_RDONLY},
        {ios_base::out, O_WRONLY | O_CREAT | O_TRUNC},
        {ios_base::out | ios_base::trunc, O_WRONLY | O_CREAT | O_TRUNC},
        {ios_base::app, O_WRONLY | O_CREAT | O_APPEND},
        {ios_base::out | ios_base::app, O_WRONLY | O_CREAT | O_APPEND},
        {ios_base::in | ios_base::out, O_RDWR},
        {ios_base::in | ios_base::out | ios_base::trunc, O_RDWR | O_CREAT | O_TRUNC},
        {ios_base::in | ios_base::app, O_RDWR | O_CREAT | O_APPEND},
        {ios_base::in | ios_base::out | ios_base::app, O_RDWR | O_CREAT | O_APPEND},
    };
    for (const auto& entry : table)
    {
        if (entry.mode == kind)
        {
            return entry.flags;
        }
    }
    return -1;
}

}  // namespace

FileStream::~FileStream()
{
    Close();
}

bool FileStream::Open(const std::string& path, std::ios_base::openmode mode)
{
    Close();
    if (open(path, mode) == nullptr)
    {
        return false;
    }
    m_path = path;
    return true;
}

bool FileStream::OpenBelowFolder(const std::string& folder, const std::string& relativePath,
                                 std::ios_base::openmode mode, bool createFolders, int& error)
{
    Close();
    const int flags = OpenFlagsOf(mode);
    if (flags < 0)
    {
        error = EINVAL;
        return false;
    }
    const klplatform::FileDescriptor descriptor =
        klplatform::OpenFileBelowFolder(folder, relativePath, flags, 0666, createFolders, error);
    if (!descriptor.IsValid())
    {
        return false;
    }
    // std::filebuf opens only by name. The descriptor's entry in /proc names
    // the very file that was opened safely: opening it reaches that file
    // again without walking the path a second time. It was truncated already
    // where the mode asks for it, so the buffer must not create or truncate
    // anything else.
    const std::string reopen = "/proc/self/fd/" + std::to_string(descriptor.Get());
    if (open(reopen, mode & ~std::ios_base::trunc) == nullptr)
    {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    m_path = klplatform::JoinBelowFolder(folder, relativePath);
    error = 0;
    return true;
}

void FileStream::Close()
{
    if (is_open())
    {
        close();
    }
    m_path.clear();
    m_position = 0;
}

std::int64_t FileStream::Read(void* destination, std::int64_t count)
{
    if (count <= 0 || destination == nullptr)
    {
        return 0;
    }
    const std::streamsize read = sgetn(static_cast<char*>(destination), count);
    if (read > 0)
    {
        m_position += static_cast<std::uint64_t>(read);
    }
    return read > 0 ? read : 0;
}

std::int64_t FileStream::Write(const void* source, std::int64_t count)
{
    std::streamsize written = 0;
    if (count > 0 && source != nullptr)
    {
        written = sputn(static_cast<const char*>(source), count);
        if (written > 0)
        {
            m_position += static_cast<std::uint64_t>(written);
        }
    }
    if (pubsync() != 0)
    {
        return -1;
    }
    return written;
}

bool FileStream::SeekTo(std::int64_t offset, std::ios_base::seekdir origin, std::uint64_t& reached)
{
    const pos_type result = pubseekoff(offset, origin, std::ios_base::in | std::ios_base::out);
    if (result == pos_type(off_type(-1)))
    {
        return false;
    }
    reached = static_cast<std::uint64_t>(static_cast<off_type>(result));
    return true;
}

void FileStream::Seek(std::int64_t offset, std::ios_base::seekdir origin)
{
    std::uint64_t reached = 0;
    if (SeekTo(offset, origin, reached))
    {
        m_position = reached;
    }
}

std::uint64_t FileStream::GetSize()
{
    const std::uint64_t remembered = m_position;
    std::uint64_t size = 0;
    if (!SeekTo(0, std::ios_base::end, size))
    {
        return 0;
    }
    Seek(static_cast<std::int64_t>(remembered), std::ios_base::beg);
    return size;
}

std::uint32_t FileStream::CalculateCRC32(std::uint64_t length)
{
    const std::uint64_t remembered = m_position;
    Seek(0, std::ios_base::beg);
    if (length == 0)
    {
        SeekToEnd();
        length = m_position;
        SeekToBegin();
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    if (!CrcSkippingHoles(length, crc))
    {
        crc = crc32(0L, Z_NULL, 0);
        std::vector<unsigned char> buffer(kCrcChunkSize);
        std::uint64_t remaining = length;
        while (remaining > 0)
        {
            const std::uint64_t chunk = std::min(remaining, kCrcChunkSize);
            const std::int64_t read = Read(buffer.data(), static_cast<std::int64_t>(chunk));
            if (static_cast<std::uint64_t>(read) < chunk)
            {
                Log(LogFormat(L"CRC32(): trying to read %1% bytes, but only %2% read") % chunk %
                        read,
                    LogLevelError);
                break;
            }
            crc = crc32(crc, buffer.data(), static_cast<uInt>(chunk));
            remaining -= chunk;
        }
    }
    Seek(static_cast<std::int64_t>(remembered), std::ios_base::beg);
    return static_cast<std::uint32_t>(crc);
}

bool FileStream::CrcSkippingHoles(std::uint64_t length, unsigned long& crc)
{
    // libstdc++'s buffer keeps the descriptor it opened; nothing it buffered
    // may stand between it and the file while the file is read beside it.
    if (!is_open())
    {
        return false;
    }
    const int descriptor = _M_file.fd();
    if (descriptor < 0 || pubsync() != 0)
    {
        return false;
    }
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < length)
    {
        // A short file keeps the plain reading's account of what it missed.
        return false;
    }
    std::vector<unsigned char> buffer(kCrcChunkSize);
    std::uint64_t position = 0;
    while (position < length)
    {
        // Where the next data lies; none before the end (ENXIO) means the
        // rest is a hole. A file system without holes says data everywhere.
        const off_t data = ::lseek(descriptor, static_cast<off_t>(position), SEEK_DATA);
        if (data < 0 && errno != ENXIO)
        {
            // Not known to be a hole: the plain reading finds out.
            return false;
        }
        const std::uint64_t dataStart =
            data < 0 ? length : std::min(static_cast<std::uint64_t>(data), length);
        if (dataStart > position)
        {
            crc = crc32_combine(crc, CrcOfZeros(dataStart - position),
                                static_cast<z_off_t>(dataStart - position));
            position = dataStart;
        }
        if (position >= length)
        {
            break;
        }
        const off_t hole = ::lseek(descriptor, static_cast<off_t>(position), SEEK_HOLE);
        const std::uint64_t dataEnd =
            hole < 0 ? length : std::min(static_cast<std::uint64_t>(hole), length);
        while (position < dataEnd)
        {
            const std::size_t chunk =
                static_cast<std::size_t>(std::min(dataEnd - position, kCrcChunkSize));
            const ssize_t read =
                ::pread(descriptor, buffer.data(), chunk, static_cast<off_t>(position));
            if (read <= 0)
            {
                Log(LogFormat(L"CRC32(): reading %1% bytes at %2% failed: the file changed") %
                        chunk % position,
                    LogLevelError);
                return false;
            }
            crc = crc32(crc, buffer.data(), static_cast<uInt>(read));
            position += static_cast<std::uint64_t>(read);
        }
    }
    return true;
}

}  // namespace klhelper
