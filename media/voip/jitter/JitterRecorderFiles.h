#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace klmultimedia
{

// One diagnostic file of the jitter recorder: a header, then one record per
// event (type, wall-clock microseconds, stamp).
class IJitterEventFile
{
public:
    virtual ~IJitterEventFile() = default;
    virtual void WriteHeader(const std::wstring& text) = 0;
    virtual void WriteRecord(std::uint8_t type, std::int64_t timeUs, std::int32_t stamp) = 0;
    virtual void Flush() = 0;
};

// What meeting audio needs of the application's jitter recorder, which lives
// above the media layer: the application installs it at start-up. Without
// it the event log records nothing and matrix files have no fallback.
// Any thread.
class IJitterRecorderFiles
{
public:
    static constexpr int kModeBinary = 1;
    static constexpr int kModeText = 2;

    virtual ~IJitterRecorderFiles() = default;
    // "<baseName>" in the recorder's folders (binary or text); null when no
    // file could be opened.
    virtual std::unique_ptr<IJitterEventFile> OpenEventFile(int mode,
                                                            const std::wstring& baseName) = 0;
    // The recorder's place for a matrix file ("<baseName>.m") that could
    // not be opened where it was asked for; null when none opens. `path`
    // gets the file's path.
    virtual std::FILE* OpenMatrixFallback(const std::wstring& baseName, std::string& path) = 0;
};

void InstallJitterRecorderFiles(std::shared_ptr<IJitterRecorderFiles> files);
std::shared_ptr<IJitterRecorderFiles> GetJitterRecorderFiles();

}  // namespace klmultimedia
