#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/observers/FileSystemObserverDelegate.h"

// Waits for a file of a given name to appear or change anywhere below a
// directory and tells its delegate either that it saw the file or, when
// events keep arriving after 10 seconds without it, that its time ran out.
// Paths below "/private" are passed over.
//
// Threads: the observer belongs to the thread that starts the observation;
// `post` hands work to that thread's queue (the main loop in the interface)
// and must accept work from any thread; it must queue the work, never run it
// inline on the calling thread. A thread of the observer's own waits
// for file events and posts each batch; the batch, and with it the delegate
// call, runs on the owner's thread. Once StopObserving has returned, nothing
// of that observation reaches the delegate. The delegate may release the
// observer from inside its call. Owned by a shared pointer.
class FileSystemObserver : public std::enable_shared_from_this<FileSystemObserver>
{
public:
    using Post = std::function<void(std::function<void()>)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::seconds kObservationTime{10};

    static std::shared_ptr<FileSystemObserver> FileSystemObserverWithFileToLookFor(
        const std::string& fileName, Post post, Clock clock = std::chrono::steady_clock::now);
    // Stops observing.
    ~FileSystemObserver();
    FileSystemObserver(const FileSystemObserver&) = delete;
    FileSystemObserver& operator=(const FileSystemObserver&) = delete;

    // Replaces a running observation by one of `path` and its subdirectories,
    // with a new 10-second period. False, logged, and idle when the path
    // cannot be watched.
    bool StartObservingAtPath(const std::string& path);
    // Ends the running observation; does nothing when there is none.
    void StopObserving();
    // One batch of changed paths: reports the first one that names the file,
    // else a time-out when the time has run out.
    void FilesChangedAtPaths(const std::vector<std::string>& paths);

    // True while an observation runs.
    bool HasStream() const { return m_stream != nullptr; }
    std::chrono::steady_clock::time_point GetTimeoutDate() const { return m_timeoutDate; }
    const std::string& GetFileToLookFor() const { return m_fileToLookFor; }
    void SetFileToLookFor(const std::string& fileName) { m_fileToLookFor = fileName; }
    const std::shared_ptr<FileSystemObserverDelegate>& GetDelegate() const { return m_delegate; }
    void SetDelegate(std::shared_ptr<FileSystemObserverDelegate> delegate);

private:
    struct Stream;

    FileSystemObserver(const std::string& fileName, Post post, Clock clock);
    void DeliverBatch(std::uint64_t generation, const std::vector<std::string>& paths);

    const Post m_post;
    const Clock m_clock;
    std::unique_ptr<Stream> m_stream;
    std::uint64_t m_generation = 0;
    std::chrono::steady_clock::time_point m_timeoutDate;
    std::string m_fileToLookFor;
    std::shared_ptr<FileSystemObserverDelegate> m_delegate;
};
