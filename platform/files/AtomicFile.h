#pragma once

#include <string>

namespace klplatform
{

// Whole-file operations for files that several threads and processes read and
// replace, such as the preference files. Paths are UTF-8. Results are 0 or
// the system error number.

// Reads the whole file; ENOENT when it does not exist.
int ReadWholeFile(const std::string& path, std::string& bytes);

// Writes the bytes into a new temporary file in the target's folder, flushes
// it to disk and renames it over the target, so that readers see either the
// old or the new content and a crash never leaves a partly written file.
// `permissions` are the new file's mode bits.
int ReplaceFileAtomically(const std::string& path, const std::string& bytes, unsigned permissions);

// Creates the folder and its missing parents.
int CreateDirectories(const std::string& path, unsigned permissions);

// Removes the file; 0 also when it did not exist.
int RemoveFile(const std::string& path);

// An exclusive advisory lock (flock) on a lock file, created when missing,
// held from construction until destruction. Excludes other processes and
// other open descriptions in this process alike; waits for the lock.
class ExclusiveFileLock
{
public:
    explicit ExclusiveFileLock(const std::string& lockFilePath);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool IsLocked() const { return m_descriptor >= 0; }
    int GetError() const { return m_error; }

private:
    int m_descriptor = -1;
    int m_error = 0;
};

}  // namespace klplatform
