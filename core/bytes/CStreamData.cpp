#include "core/bytes/CStreamData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "core/bytes/CompactionOffset.h"
#include "core/bytes/ZStream.h"
#include "core/errors/CException.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"

namespace klhelper
{

namespace
{
constexpr std::uint32_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kFileChunkSize = 10000;
// The output window offered per compressed input byte.
constexpr std::uint64_t kInflateRatio = 4;
constexpr std::size_t kStreamDataPage = 4096;

void LogZlibResult(int result)
{
    if (GetLogLevel() > LogLevelError)
    {
        return;
    }
    switch (result)
    {
        case Z_BUF_ERROR:
            Log(L"ZLib: inflate/deflate - no progress possible (not fatal)", LogLevelError);
            break;
        case Z_MEM_ERROR:
            Log(L"ZLib: inflate/deflate - not enough memory", LogLevelError);
            break;
        case Z_STREAM_ERROR:
            Log(L"ZLib: inflate/deflate - m_Stream state inconsistent", LogLevelError);
            break;
        default:
            Log(L"ZLib: inflate/deflate result = " + std::to_wstring(result), LogLevelError);
            break;
    }
}

// The zlib record of the buffer's stream and one step of it.
class StreamStep
{
public:
    StreamStep(ZStream& stream, bool compress)
        : m_deflate(compress ? static_cast<ZStreamDeflate*>(&stream) : nullptr),
          m_inflate(compress ? nullptr : static_cast<ZStreamInflate*>(&stream))
    {
    }

    z_stream& Record() { return m_deflate ? m_deflate->Record() : m_inflate->Record(); }
    int Run(int flushMode)
    {
        return m_deflate ? m_deflate->Deflate(flushMode) : m_inflate->Inflate(flushMode);
    }

    // Leaves no pointer into the caller's bytes or the buffer behind.
    void Release()
    {
        z_stream& record = Record();
        record.next_in = nullptr;
        record.avail_in = 0;
        record.next_out = nullptr;
        record.avail_out = 0;
    }

private:
    ZStreamDeflate* m_deflate;
    ZStreamInflate* m_inflate;
};

// The output room offered to a stream step for `count` new input bytes.
// Inflated data is usually several times its input: a window of that size
// lets zlib write most of it in one call.
std::uint64_t FirstOutputWindow(bool compress, std::uint32_t count)
{
    return compress ? count
                    : std::max<std::uint64_t>(std::uint64_t{count} * kInflateRatio,
                                              CStreamData::kInitialCapacity);
}

// The room for the next call of a step that filled its window, with
// `pendingInput` bytes not taken yet and `held` bytes held.
std::uint64_t NextOutputWindow(bool compress, std::uint32_t pendingInput, std::uint32_t held)
{
    return compress ? std::max(pendingInput, CStreamData::kInitialCapacity)
                    : std::max<std::uint64_t>(
                          std::uint64_t{pendingInput} * kInflateRatio,
                          std::max<std::uint64_t>(held / 2, CStreamData::kInitialCapacity));
}
}  // namespace

CStreamData::Array CStreamData::AllocateArray(std::uint32_t capacity)
{
    void* page = ::operator new (std::size_t{capacity} + kArrayPageOffset,
                                 std::align_val_t{kStreamDataPage});
    return Array(static_cast<std::uint8_t*>(page) + kArrayPageOffset);
}

void CStreamData::ArrayRelease::operator()(std::uint8_t* array) const
{
    ::operator delete (array - kArrayPageOffset, std::align_val_t{kStreamDataPage});
}

CStreamData::CStreamData(std::uint32_t mode, std::uint32_t compressionType,
                         std::uint32_t maxDecompressedBytes)
    : m_buffer(AllocateArray(kInitialCapacity)),
      m_mode(mode),
      m_compressionType(compressionType),
      m_maxDecompressedBytes(std::min(maxDecompressedBytes, kMaxU32 - 1))
{
    ResetCompression();
}

CStreamData::~CStreamData() = default;

void CStreamData::ResetCompression()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_length != 0)
    {
        Log(L"CStreamData::ResetCompression(): stream was not empty. OK on Presenter change.",
            LogLevelWarning);
        m_length = 0;
    }
    if (m_mode == ModeDecompress)
    {
        m_stream = std::make_shared<ZStreamInflate>();
    }
    else if (m_mode == ModeCompress)
    {
        m_stream = std::make_shared<ZStreamDeflate>(m_compressionType);
    }
    else
    {
        m_stream.reset();
    }
}

void CStreamData::SetCompressionType(std::uint32_t compressionType)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_compressionType = compressionType;
}

bool CStreamData::AddData(const void* bytes, std::uint32_t count, bool flush)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (bytes == nullptr)
    {
        count = 0;
    }
    if (!m_stream)
    {
        return AddPlain(bytes, count);
    }
    return AddThroughStream(bytes, count, flush);
}

bool CStreamData::Flush()
{
    return AddData(nullptr, 0, true);
}

bool CStreamData::AddPlain(const void* bytes, std::uint32_t count)
{
    if (count == 0)
    {
        return true;
    }
    if (static_cast<std::uint64_t>(m_length) + count > HeldLimit())
    {
        Log(LogFormat(L"CStreamData: cannot hold %1% more bytes") % count, LogLevelError);
        return false;
    }
    MakeRoom(count);
    std::memcpy(HeldEnd(), bytes, count);
    m_length += count;
    return true;
}

bool CStreamData::AddThroughStream(const void* bytes, std::uint32_t count, bool flush)
{
    if (count == 0 && !flush)
    {
        return true;
    }
    const bool compress = m_mode == ModeCompress;
    StreamStep step(*m_stream, compress);
    z_stream& record = step.Record();
    record.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    record.avail_in = count;
    const int flushMode = compress && !flush ? Z_NO_FLUSH : Z_SYNC_FLUSH;
    MakeRoom(FirstOutputWindow(compress, count));

    bool succeeded = true;
    bool outputWasFull = false;
    while (true)
    {
        if (FreeSpace() == 0)
        {
            // zlib makes no progress without output space.
            MakeRoom(kInitialCapacity);
        }
        const auto space = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(FreeSpace(), HeldLimit() - m_length));
        if (space == 0)
        {
            Log(L"CStreamData: the buffer is full", LogLevelError);
            succeeded = false;
            break;
        }
        record.next_out = HeldEnd();
        record.avail_out = space;
        const int result = step.Run(flushMode);
        const std::uint32_t produced = space - record.avail_out;
        if (result == Z_BUF_ERROR && outputWasFull && record.avail_in == 0)
        {
            // The last window was filled exactly and zlib held nothing more.
            break;
        }
        if (result != Z_OK && result != Z_STREAM_END)
        {
            LogZlibResult(result);
            succeeded = result == Z_BUF_ERROR && record.avail_in == 0;
            break;
        }
        if (!compress && static_cast<std::uint64_t>(m_length) + produced > m_maxDecompressedBytes)
        {
            Log(LogFormat(L"CStreamData: decompressed data exceeds the limit of %1% bytes") %
                    m_maxDecompressedBytes,
                LogLevelError);
            succeeded = false;
            break;
        }
        m_length += produced;
        if (result == Z_STREAM_END)
        {
            // A finished stream: its bytes are kept, anything behind it is not.
            if (record.avail_in != 0)
            {
                LogZlibResult(result);
                succeeded = false;
            }
            break;
        }
        // A full window may leave output inside zlib even when all input was
        // taken: only a window with room left shows that zlib is done.
        outputWasFull = record.avail_out == 0;
        if (record.avail_in == 0 && !outputWasFull)
        {
            break;
        }
        MakeRoom(NextOutputWindow(compress, record.avail_in, m_length));
    }
    step.Release();
    return succeeded;
}

std::uint64_t CStreamData::HeldLimit() const
{
    return m_mode == ModeDecompress ? static_cast<std::uint64_t>(m_maxDecompressedBytes) + 1
                                    : kMaxU32;
}

void CStreamData::MakeRoom(std::uint64_t count)
{
    const std::uint64_t limit = HeldLimit();
    const std::uint64_t wanted = std::min<std::uint64_t>(count, limit - m_length);
    if (m_readOffset + m_length + wanted <= m_capacity)
    {
        return;
    }
    if (m_length + wanted <= m_capacity)
    {
        const std::uint64_t slack = m_capacity - m_length - wanted;
        const std::size_t to = CompactionOffset(m_readOffset, static_cast<std::size_t>(slack));
        std::memmove(m_buffer.get() + to, m_buffer.get() + m_readOffset, m_length);
        m_readOffset = static_cast<std::uint32_t>(to);
        return;
    }
    const auto newCapacity =
        static_cast<std::uint32_t>(std::min((m_length + wanted) * 3 / 2, limit));
    // Every array starts at the same page offset: the held bytes keep their
    // distance from it off the slow one as a compaction does.
    Array grown = AllocateArray(newCapacity);
    const std::size_t to = CompactionOffset(
        m_readOffset, static_cast<std::size_t>(
                          newCapacity - std::min<std::uint64_t>(newCapacity, m_length + wanted)));
    std::memcpy(grown.get() + to, m_buffer.get() + m_readOffset, m_length);
    m_buffer = std::move(grown);
    m_capacity = newCapacity;
    m_readOffset = static_cast<std::uint32_t>(to);
}

bool CStreamData::Read(void* destination, std::uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!Peek(destination, count))
    {
        return false;
    }
    m_readOffset += count;
    m_length -= count;
    return true;
}

bool CStreamData::Peek(void* destination, std::uint32_t count) const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (count > m_length)
    {
        return false;
    }
    if (count != 0)
    {
        std::memcpy(destination, m_buffer.get() + m_readOffset, count);
    }
    return true;
}

bool CStreamData::Skip(std::uint32_t count)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (count == 0 || count > m_length)
    {
        return false;
    }
    m_readOffset += count;
    m_length -= count;
    return true;
}

std::uint32_t CStreamData::GetSize() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_length;
}

bool CStreamData::IsEmpty() const
{
    return GetSize() == 0;
}

void CStreamData::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_length = 0;
}

std::uint32_t CStreamData::GetCapacity() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_capacity;
}

void CStreamData::ReadDataFromFile(const std::wstring& path)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::FILE* file = std::fopen(ToUtf8(path).c_str(), "rbe");
    if (file == nullptr)
    {
        const int error = errno;
        throw CException(0, ToUtf8(L"ReadDataFromFile(): failed to open '" + path +
                                   L"' with error " + std::to_wstring(error)));
    }
    std::unique_ptr<std::uint8_t[]> chunk(new std::uint8_t[kFileChunkSize]);
    bool appended = true;
    std::size_t got = 0;
    while (appended && (got = std::fread(chunk.get(), 1, kFileChunkSize, file)) != 0)
    {
        appended = AddData(chunk.get(), static_cast<std::uint32_t>(got), false);
    }
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError != 0)
    {
        throw CException(0, ToUtf8(L"ReadDataFromFile(): failed to read '" + path +
                                   L"' with error " + std::to_wstring(readError)));
    }
    if (!appended)
    {
        throw CException(0, ToUtf8(L"ReadDataFromFile(): failed to append '" + path + L"'"));
    }
    if (m_length == 0)
    {
        throw CException(0, "ReadDataFromFile(): empty file");
    }
    if (!Flush())
    {
        throw CException(0, ToUtf8(L"ReadDataFromFile(): failed to append '" + path + L"'"));
    }
}

}  // namespace klhelper
