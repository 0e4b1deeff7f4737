#pragma once

#include <cstdint>
#include <fstream>
#include <ios>
#include <string>

namespace klhelper
{

// A byte file buffer that remembers the path it opened and keeps its own
// 64-bit position. The position is never read back from the system: each
// read, write and seek advances or sets it from what the buffer operation
// returned. Operations report no errors of their own (false, a short count,
// -1) and never throw.
//
// One thread owns a stream at a time; there is no locking.
class FileStream : public std::filebuf
{
public:
    FileStream() = default;
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Closes the current file, then opens `path` (UTF-8) with the standard
    // open mode; false when the buffer could not open it.
    bool Open(const std::string& path, std::ios_base::openmode mode);
    // Closes the current file, then opens `relativePath` below `folder` (both
    // UTF-8) with the standard open mode, never through a symbolic link on the
    // way or in the last place (see platform/files/ContainedFileOpen.h); with
    // `createFolders`, missing folders on the way are made. For a partner's
    // names in the user's folders. False, with `error` set to the system error
    // number, when it could not; the path remembered is the joined one.
    bool OpenBelowFolder(const std::string& folder, const std::string& relativePath,
                         std::ios_base::openmode mode, bool createFolders, int& error);
    // Path empty and position 0 afterwards.
    void Close();
    bool IsOpen() const { return is_open(); }

    // Up to `count` bytes; the number read (0 for a negative count).
    std::int64_t Read(void* destination, std::int64_t count);
    // Writes and flushes; the number written, or -1 when the flush failed.
    std::int64_t Write(const void* source, std::int64_t count);

    std::uint64_t GetPosition() const { return m_position; }
    // Moves both the input and the output side. A seek the buffer refuses
    // leaves the position as it was.
    void Seek(std::int64_t offset, std::ios_base::seekdir origin);
    void SeekToBegin() { Seek(0, std::ios_base::beg); }
    void SeekToEnd() { Seek(0, std::ios_base::end); }
    // The file's size; the position is restored afterwards. 0 when closed.
    std::uint64_t GetSize();
    std::string GetFilePath() const { return m_path; }

    // CRC-32 (zlib's) of the first `length` bytes, of the whole file for 0.
    // The holes of a sparse file are not read (they hold zeros). A file
    // shorter than `length` logs the short read and gives the CRC of the
    // complete 64 KiB chunks before it. The position is restored.
    std::uint32_t CalculateCRC32(std::uint64_t length);

private:
    // The offset the buffer reached, or false when it refused the seek.
    bool SeekTo(std::int64_t offset, std::ios_base::seekdir origin, std::uint64_t& reached);
    // The CRC of a regular file at least `length` long, its data read and
    // its holes combined as zeros; false (`crc` to be made again) where it
    // cannot tell or the file changed under it.
    bool CrcSkippingHoles(std::uint64_t length, unsigned long& crc);

    std::string m_path;
    std::uint64_t m_position = 0;
};

}  // namespace klhelper
