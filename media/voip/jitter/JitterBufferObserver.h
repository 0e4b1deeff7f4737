#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace klmultimedia
{

// One matrix of a behaviour log, as a text file a numerical tool loads:
// "Name = [", a comment line per column, one row of integers per line,
// and "];" when closed. Flushed after every line.
class MatrixLogFile
{
public:
    explicit MatrixLogFile(std::wstring matrixName) : m_matrixName(std::move(matrixName)) {}
    ~MatrixLogFile();
    MatrixLogFile(const MatrixLogFile&) = delete;
    MatrixLogFile& operator=(const MatrixLogFile&) = delete;

    // Opens (truncating) a file of this user's only, never through a link;
    // otherwise the jitter recorder's place for it. Whether one is open.
    bool Open(const std::string& path);
    void BeginMatrix();
    void WriteColumnNames(std::initializer_list<const char*> names);
    void WriteRow(std::initializer_list<std::int64_t> values);
    void WriteRaw(const std::string& text);
    // Ends the matrix ("];") and closes the file.
    void Close();
    const std::string& GetPath() const { return m_path; }

private:
    struct CloseFile
    {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    std::wstring m_matrixName;
    std::unique_ptr<std::FILE, CloseFile> m_file;
    std::string m_path;
    bool m_enabled = true;
};

// The optional behaviour log of one jitter buffer: three matrix files
// ("JBB_<name>-GE-mat.m", "-PS-mat.m", "-PE-mat.m") with one row per get
// end, put start and put end. Called under its jitter buffer's lock.
class JitterBufferObserver
{
public:
    JitterBufferObserver();
    ~JitterBufferObserver();

    // A folder ending in "/" (one is added when missing).
    void SetDirectory(const std::wstring& directory);
    // Opens the three files under this name ("/" in it becomes "_").
    void Open(const std::wstring& name);
    void PutStart(std::int32_t getCount, std::int32_t stamp, std::uint32_t target, double latency,
                  std::uint32_t entries);
    void PutEnd(std::int32_t getCount, std::int32_t stamp, std::uint32_t target, double latency,
                std::uint32_t entries);
    void GetEnd(std::int32_t getCount, std::uint32_t result, std::int32_t stamp,
                std::uint32_t deletions, std::uint32_t target, double latency,
                std::uint32_t entries);

    const MatrixLogFile& GetEndFile() const { return m_getEnd; }
    const MatrixLogFile& PutStartFile() const { return m_putStart; }
    const MatrixLogFile& PutEndFile() const { return m_putEnd; }

private:
    std::wstring m_directory;
    std::wstring m_name = L"std";
    MatrixLogFile m_getEnd{L"GetEnd"};
    MatrixLogFile m_putStart{L"PutStart"};
    MatrixLogFile m_putEnd{L"PutEnd"};
};

}  // namespace klmultimedia
