#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/widgets/shared/JitterRecord.h"

namespace klgui
{

// Writes a diagnostic file about the timing of meeting audio: a marker, a
// header and one record per measured event, binary (mode 1, ".data") or as
// text (mode 2, ".log"). The file lives in the log directory, else in the
// user's private temporary folder; an existing file is continued. Files are
// opened for appending, never through a symbolic link nor when another user
// owns them, and a new one is readable by the user alone. Nothing reads
// these files back.
//
// Threads: no lock of its own; the meeting-audio code makes every call
// under its own mutex.
class JitterRecorder
{
public:
    static constexpr int kModeBinary = 1;
    static constexpr int kModeText = 2;
    // The meeting-audio code's own files (".m"), opened through OpenFile.
    static constexpr int kModeMatrix = 3;
    static constexpr std::int32_t kRecordSize = 13;

    struct CloseFile
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using File = std::unique_ptr<std::FILE, CloseFile>;

    JitterRecorder() = default;
    ~JitterRecorder();
    JitterRecorder(const JitterRecorder&) = delete;
    JitterRecorder& operator=(const JitterRecorder&) = delete;

    // Opens "<baseName>.data" or ".log" and writes the marker ("B" binary,
    // "T" otherwise); answers whether the file is open.
    bool Open(int mode, const std::wstring& baseName);
    bool IsOpen() const { return m_file != nullptr; }
    // The local time "yyyy/MM/dd HH:mm:ss.SSS", a tab and `text`: binary as
    // a 4-byte length, the UTF-8 bytes and the record size; as text plainly.
    void WriteHeader(const std::wstring& text);
    void WriteRecord(const JitterRecord& record);
    // Writes the buffered bytes out; a failure marks the stream failed, and
    // a failed stream writes nothing more.
    void Flush();
    bool HasFailed() const { return m_failed; }

    int GetMode() const { return m_mode; }
    std::int32_t GetRecordSize() const { return m_recordSize; }
    // The file actually opened; empty while closed.
    const std::string& GetPath() const { return m_path; }

    // Opens "<baseName>" with the mode's extension (".m" for 3, ".log" for
    // 2, ".data" otherwise) for appending in the log directory, else in the
    // user's private temporary folder; logs where it writes, or that it
    // could not. Path separators in the name become "_". `path` gets the
    // file's path.
    static bool OpenFile(const std::wstring& baseName, File& stream, int mode, std::string& path);

private:
    void Write(const void* data, std::size_t size);

    int m_mode = 0;
    std::int32_t m_recordSize = 0;
    std::vector<std::uint8_t> m_recordBuffer;
    File m_file;
    std::string m_path;
    bool m_failed = false;
};

}  // namespace klgui
