/*
 * Watches a directory tree on a separate thread and judges the changes on the owner's thread. The
 * watching thread does not touch the observer: it posts each batch of paths with a weak pointer
 * and the number of its observation, and DeliverBatch drops the batch if that observation is over.
 * A match or an expired time first stops the observation and then calls the delegate, so an
 * observation reports at most once.
 */
#include "app/observers/FileSystemObserver.h"

#include <cstring>
#include <utility>

#include "core/logging/Logging.h"
#include "core/text/PercentEncoding.h"
#include "core/text/TextConversion.h"
#include "core/threads/CThread.h"
#include "platform/files/FileChangeWatch.h"
#include "platform/files/PathComponents.h"

namespace
{

constexpr std::chrono::milliseconds kStopLimit{2000};

// "/private" itself or a path below it (not "/privateer").
bool IsBelowPrivate(const std::string& directory)
{
    static const std::string kPrivate = "/private";
    // A directory shorter than the prefix, such as "/pri", compares unequal, so the index in the
    // second test stays within the string.
    return directory.compare(0, kPrivate.size(), kPrivate) == 0 &&
           (directory.size() == kPrivate.size() || directory[kPrivate.size()] == '/');
}

// The file URL of a directory: "file://", the path with every byte outside
// the unreserved set and "/" percent-encoded, and a closing "/".
std::string DirectoryFileUrl(const std::string& directory)
{
    std::string url = "file://" + klhelper::PercentEncode(directory, "-._~/");  // unreserved, "/"
    if (url.back() != '/')
    {
        url += '/';
    }
    return url;
}

}  // namespace

// One running observation: the watch and the thread that waits on it.
struct FileSystemObserver::Stream
{
    // Declared before the thread and so destroyed after it, because the thread's function holds a
    // plain reference to the watch.
    std::unique_ptr<klplatform::FileChangeWatch> watch;
    std::unique_ptr<klhelper::CThread> thread;
};

std::shared_ptr<FileSystemObserver> FileSystemObserver::FileSystemObserverWithFileToLookFor(
    const std::string& fileName, Post post, Clock clock)
{
    // The constructor is private, which std::make_shared could not call.
    return std::shared_ptr<FileSystemObserver>(
        new FileSystemObserver(fileName, std::move(post), std::move(clock)));
}

FileSystemObserver::FileSystemObserver(const std::string& fileName, Post post, Clock clock)
    : m_post(std::move(post)), m_clock(std::move(clock)), m_fileToLookFor(fileName)
{
}

FileSystemObserver::~FileSystemObserver()
{
    StopObserving();
}

void FileSystemObserver::SetDelegate(std::shared_ptr<FileSystemObserverDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

bool FileSystemObserver::StartObservingAtPath(const std::string& path)
{
    // Stops the old observation first, so even a failed start leaves none running.
    StopObserving();
    m_timeoutDate = m_clock() + kObservationTime;

    int error = 0;
    std::unique_ptr<klplatform::FileChangeWatch> watch =
        klplatform::FileChangeWatch::Create(path, error);
    if (!watch)
    {
        klhelper::Log(klhelper::LogFormat(L"FileSystemObserver: cannot watch %1%: %2%") %
                          klhelper::Utf8ToWString(path) %
                          klhelper::Utf8ToWString(std::strerror(error)),
                      klhelper::LogLevelError);
        return false;
    }

    auto stream = std::make_unique<Stream>();
    stream->watch = std::move(watch);
    // Gives this observation its own number, which tells its batches from those of earlier ones
    // still waiting in the owner's queue.
    const std::uint64_t generation = ++m_generation;
    // Refers to the watch object itself, which stays in place when the stream is moved into the
    // member below.
    klplatform::FileChangeWatch& events = *stream->watch;
    // Captures a copy of the post function and a weak pointer instead of the observer, so neither
    // the thread nor a queued batch keeps the observer alive.
    stream->thread = std::make_unique<klhelper::CThread>(
        [&events, post = m_post, self = weak_from_this(), generation]
        {
            std::vector<std::string> paths;
            int failure = 0;
            while (events.WaitForChanges(paths, failure))
            {
                post(
                    [self, generation, paths]
                    {
                        // Fails when the observer was destroyed while the batch was queued; the
                        // batch is then discarded.
                        if (const auto observer = self.lock())
                        {
                            observer->DeliverBatch(generation, paths);
                        }
                    });
            }
            if (failure != 0)
            {
                klhelper::Log(klhelper::LogFormat(L"FileSystemObserver: watching failed: %1%") %
                                  klhelper::Utf8ToWString(std::strerror(failure)),
                              klhelper::LogLevelError);
            }
        });
    stream->thread->Start();
    m_stream = std::move(stream);
    return true;
}

void FileSystemObserver::StopObserving()
{
    // Taken out of the member first, so HasStream is false at once and a second call finds nothing
    // to stop.
    std::unique_ptr<Stream> stream = std::move(m_stream);
    if (!stream)
    {
        return;
    }
    // Must come before the join: the thread sits in WaitForChanges and ends only when that call
    // returns false.
    stream->watch->Interrupt();
    stream->thread->JoinWithin(kStopLimit);
}

// If batch 1 is still queued when a restart raises the number to 2, it no longer matches and is
// dropped. A stop without a restart leaves the number as it is, which is why the stream is tested
// as well.
void FileSystemObserver::DeliverBatch(std::uint64_t generation,
                                      const std::vector<std::string>& paths)
{
    // Batches of an observation that has since been stopped or replaced are
    // dropped.
    if (m_stream && generation == m_generation)
    {
        FilesChangedAtPaths(paths);
    }
}

void FileSystemObserver::FilesChangedAtPaths(const std::vector<std::string>& paths)
{
    // The delegate may release this observer, or be replaced, during its call.
    const std::shared_ptr<FileSystemObserver> keepAlive = shared_from_this();
    const std::shared_ptr<FileSystemObserverDelegate> delegate = m_delegate;
    for (const std::string& path : paths)
    {
        const std::string directory = klplatform::ParentFolderOf(path);
        // The last component must match exactly, including case. A match in "/private/tmp" is
        // skipped and the search goes on with the next path.
        if (klplatform::LastComponentOf(path) == m_fileToLookFor && !IsBelowPrivate(directory))
        {
            // Stopping before the call lets the delegate start a new observation from inside it
            // without that one being ended here.
            StopObserving();
            if (delegate)
            {
                delegate->FileSystemObserverDidObserveChangeInFileAtURL(
                    *this, m_fileToLookFor, DirectoryFileUrl(directory));
            }
            return;
        }
    }
    // Looked at only when a batch arrives without a match: with a start at 0 s and batches at 4 s
    // and 13 s, the time-out is reported at 13 s, and a match in that late batch would still win.
    if (m_timeoutDate < m_clock())
    {
        StopObserving();
        if (delegate)
        {
            delegate->FileSystemObserverDidTimeout(*this);
        }
    }
}
