#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/files/StdioFile.h"

namespace klhelper
{

// A text file that several threads append lines to: one StdioFile behind a
// mutex. Opened for appending, never truncated, never through a symbolic
// link and only when it belongs to the effective user. Never throws.
class LockedTextFile
{
public:
    // Opens for appending unless already open; true when the file is open.
    // With `userOnly`, only the user may read or write it (mode 0600).
    bool Open(const std::wstring& path, bool userOnly = false);
    void Close();
    // Appends the text (UTF-8) at the current end of the file, which other
    // processes may have moved, and flushes; false when not open or when the
    // write failed.
    bool Write(const std::wstring& text);
    // The file's size after the last write; 0 when closed.
    std::int32_t GetSize();
    bool IsOpen();
    // System error number of the last failed open.
    int GetLastError();

private:
    std::mutex m_mutex;
    StdioFile m_file;
};

}  // namespace klhelper
