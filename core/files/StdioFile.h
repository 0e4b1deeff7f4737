#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace klhelper
{

// Open modes of StdioFile::Open.
enum FileOpenMode : int
{
    FileOpenRead = 0,       // "r"
    FileOpenReadWrite = 1,  // "r+"
    FileOpenWrite = 2,      // "w"
    FileOpenWriteRead = 3,  // "w+"
    FileOpenAppend = 4,     // "a"
    FileOpenAppendRead = 5  // "a+"
};

// Flags of StdioFile::Open.
enum FileOpenFlags : std::uint16_t
{
    FileOpenBinary = 0x0001,
    // Never through a symbolic link, and only a file of the effective user.
    FileOpenOwnNoFollow = 0x0100,
    // With FileOpenOwnNoFollow: a file only its user may read or write
    // (mode 0600 when new; an existing one loses the rights of others).
    FileOpenUserOnly = 0x0200
};

// The stdio mode text of an open mode ("r", "r+", "w", "w+", "a", "a+"), with
// "b" appended for FileOpenBinary; empty for any other mode.
std::string GetFileOpenModeText(int mode, std::uint16_t flags);

// A file opened through the C stdio library. No lock: it belongs to one
// owner. Never throws.
class StdioFile
{
public:
    StdioFile() = default;
    ~StdioFile();
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    // False when a file is already open (it stays open) or the open fails
    // (GetLastError tells why).
    bool Open(const std::wstring& path, int mode, std::uint16_t flags);
    // False only when closing an open file failed.
    bool Close();
    bool IsOpen() const { return m_file != nullptr; }
    bool SeekToEnd();
    // Position in the file; 0 when closed.
    std::int32_t Tell() const;
    bool Flush();
    // True when the whole string was written as one item (so an empty string
    // gives false).
    bool Write(const std::string& bytes);

    const std::string& GetPath() const { return m_path; }
    int GetLastError() const { return m_lastError; }

private:
    std::string m_path;
    std::FILE* m_file = nullptr;
    std::int32_t m_lastError = 0;
};

}  // namespace klhelper
