#include "core/files/FileStream.h"

#include <fcntl.h>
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
    std::vector<unsigned char> buffer(kCrcChunkSize);
    std::uint64_t remaining = length;
    while (remaining > 0)
    {
        const std::uint64_t chunk = std::min(remaining, kCrcChunkSize);
        const std::int64_t read = Read(buffer.data(), static_cast<std::int64_t>(chunk));
        if (static_cast<std::uint64_t>(read) < chunk)
        {
            Log(LogFormat(L"CRC32(): trying to read %1% bytes, but only %2% read") % chunk % read,
                LogLevelError);
            break;
        }
        crc = crc32(crc, buffer.data(), static_cast<uInt>(chunk));
        remaining -= chunk;
    }
    Seek(static_cast<std::int64_t>(remembered), std::ios_base::beg);
    return static_cast<std::uint32_t>(crc);
}

}  // namespace klhelper
