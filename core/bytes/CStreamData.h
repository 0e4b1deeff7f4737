#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace klhelper
{

class ZStream;

// A thread-safe byte buffer: producers append, consumers take from the front.
// In compress mode every appended byte passes through a zlib compressor, in
// decompress mode through a decompressor; the output goes straight into the
// free space behind the held bytes. The compressed streams are never
// finished: compression emits sync flushes only.
//
// Every public operation holds a recursive lock for its whole duration, so
// one producer thread and one consumer thread may share a buffer.
//
// Decompression is bounded: a decompressing buffer never holds more than its
// decompressed-size limit (default 64 MiB), so that a small compressed input
// cannot exhaust memory. An append that would exceed the limit stops there,
// logs at level 300 and returns false.
class CStreamData
{
public:
    enum Mode : std::uint32_t
    {
        ModePlain = 0,       // appended bytes are copied
        ModeCompress = 1,    // appended bytes are deflated
        ModeDecompress = 2,  // appended bytes are inflated
    };

    static constexpr std::uint32_t kInitialCapacity = 32768;
    // The array of held bytes starts this far into a page. A memcpy of a few
    // KiB up to about half a MiB runs more than ten times slower here when its
    // destination lies 1 to 31 bytes after its source modulo 4 KiB. Blocks
    // this large come page aligned or 16 bytes into a page from the
    // allocator, so half a page keeps copies into and out of the array, from
    // and to either kind, off that distance.
    static constexpr std::size_t kArrayPageOffset = 2048;
    static constexpr std::uint32_t kDefaultMaxDecompressedBytes = 64u * 1024 * 1024;

    // A mode other than the three above behaves as ModePlain.
    // maxDecompressedBytes limits what a decompressing buffer holds.
    CStreamData(std::uint32_t mode, std::uint32_t compressionType,
                std::uint32_t maxDecompressedBytes = kDefaultMaxDecompressedBytes);
    ~CStreamData();
    CStreamData(const CStreamData&) = delete;
    CStreamData& operator=(const CStreamData&) = delete;

    // Drops held bytes (logging at level 200 when there were any) and starts
    // a new compression stream with the current compression type.
    void ResetCompression();
    // Takes effect at the next ResetCompression.
    void SetCompressionType(std::uint32_t compressionType);

    // Appends the bytes (through the stream in the compressing modes); with
    // `flush` a compressing buffer emits everything it has taken so far.
    // Returns false when zlib reported an error or the decompressed-size
    // limit was reached: the error is logged at level 300, input not yet
    // consumed is dropped and the buffer stays usable. A decompressing buffer
    // keeps the bytes up to the end of a finished zlib stream.
    bool AddData(const void* bytes, std::uint32_t count, bool flush);
    bool Flush();

    // False, changing nothing, when fewer than `count` bytes are held.
    bool Read(void* destination, std::uint32_t count);
    bool Peek(void* destination, std::uint32_t count) const;
    // False when `count` is 0 or fewer bytes are held.
    bool Skip(std::uint32_t count);

    std::uint32_t GetSize() const;
    bool IsEmpty() const;
    void Clear();
    // The size of the underlying array (it grows but never shrinks).
    std::uint32_t GetCapacity() const;

    // Appends the whole file; throws CException when it cannot be opened or
    // read, when it gives no byte, or when appending fails.
    void ReadDataFromFile(const std::wstring& path);

private:
    bool AddPlain(const void* bytes, std::uint32_t count);
    bool AddThroughStream(const void* bytes, std::uint32_t count, bool flush);
    // The most bytes that may be held in this mode (the limit plus one spare
    // byte in decompress mode, so that output that exactly reaches the limit
    // can be told from output that exceeds it).
    std::uint64_t HeldLimit() const;
    // Ensures min(count, HeldLimit() - length) free bytes behind the held ones.
    void MakeRoom(std::uint64_t count);
    std::uint32_t FreeSpace() const { return m_capacity - m_readOffset - m_length; }
    std::uint8_t* HeldEnd() { return m_buffer.get() + m_readOffset + m_length; }

    struct ArrayRelease
    {
        void operator()(std::uint8_t* array) const;
    };
    using Array = std::unique_ptr<std::uint8_t[], ArrayRelease>;
    static Array AllocateArray(std::uint32_t capacity);

    Array m_buffer;
    std::uint32_t m_capacity = kInitialCapacity;
    std::uint32_t m_length = 0;
    std::uint32_t m_readOffset = 0;
    mutable std::recursive_mutex m_lock;
    std::uint32_t m_mode;
    std::shared_ptr<ZStream> m_stream;
    std::uint32_t m_compressionType;
    std::uint32_t m_maxDecompressedBytes;
};

}  // namespace klhelper
