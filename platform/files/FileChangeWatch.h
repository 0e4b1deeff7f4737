#pragma once

#include <memory>
#include <string>
#include <vector>

namespace klplatform
{

// Watches a directory and every directory below it for files that appear or
// change (made, written, moved in, attributes changed); removals are not
// reported. Directories that appear below it later are watched as they
// appear, and what they already hold by then is reported too. Symbolic links
// are not followed.
//
// WaitForChanges belongs to one thread at a time; Interrupt may be called
// from any thread.
class FileChangeWatch
{
public:
    // Null when the directory cannot be watched; `error` then holds the
    // system error number.
    static std::unique_ptr<FileChangeWatch> Create(const std::string& directory, int& error);

    virtual ~FileChangeWatch() = default;

    // Blocks until changes arrive and fills `paths` with the full paths
    // changed, in the order reported, each once. Returns false, with no
    // paths, once Interrupt was called or the watch failed (`error` then
    // holds the system error number; it is 0 after an interruption).
    virtual bool WaitForChanges(std::vector<std::string>& paths, int& error) = 0;
    // Wakes WaitForChanges and makes it, and every later call, return false.
    virtual void Interrupt() = 0;
};

}  // namespace klplatform
