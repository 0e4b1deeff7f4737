#include "settings/storage/PreferenceFileCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "core/logging/Logging.h"
#include "platform/files/AtomicFile.h"
#include "settings/plist/PlistDocument.h"

namespace klhelper
{
namespace
{

// What identifies one version of a file without reading it.
struct PreferenceFileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const PreferenceFileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

// The file's stamp, or the system error number.
int StampFile(const std::string& path, PreferenceFileStamp& stamp)
{
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0)
    {
        return errno;
    }
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    stamp.changed = status.st_ctim;
    return 0;
}

std::int64_t SystemClockSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::atomic<PreferenceFileCache::Clock> g_settleClock{&SystemClockSeconds};

// Whether a later change of the file must show in its times.
bool IsPreferenceFileSettled(const PreferenceFileStamp& stamp)
{
    const std::int64_t latest = std::max(stamp.modified.tv_sec, stamp.changed.tv_sec);
    return latest + PreferenceFileCache::kSettleSeconds < g_settleClock.load()();
}

struct CachedPreferenceFile
{
    bool known = false;
    PreferenceFileStamp stamp;
    bool settled = false;
    std::string bytes;
    PreferenceFileCache::Content content;
    PreferenceFileCache::Counts counts;
    // What was last said about the file; said again only when it changes,
    // so that a file that cannot be read is reported once, not at each of
    // the hundreds of lookups that loading the settings makes.
    std::wstring reported;
};

struct PreferenceFileTable
{
    std::mutex mutex;
    std::map<std::string, CachedPreferenceFile> files;
};

// Built on first use, so that lookups from other static objects find it.
PreferenceFileTable& Table()
{
    static PreferenceFileTable table;
    return table;
}

std::shared_ptr<const PreferenceFileCache::Dictionary> NoPreferenceEntries()
{
    static const auto empty = std::make_shared<const PreferenceFileCache::Dictionary>();
    return empty;
}

// `problem` receives what to log: a logger's write can set a setting and so
// come back here, so nothing is logged under the table's lock.
PreferenceFileCache::Content ParsePreferenceFile(const std::string& path, const std::string& bytes,
                                                 std::wstring& problem)
{
    PlistValue root;
    std::string reason;
    if (!ParsePlist(bytes, root, reason) || !root.Is(PlistValue::Type::Dictionary))
    {
        problem = (LogFormat(L"PreferenceDomain: unreadable preference file %1%: %2%") % path %
                   (reason.empty() ? std::string("not a dictionary") : reason))
                      .Str();
        return {PreferenceFileCache::State::Unreadable, NoPreferenceEntries()};
    }
    return {PreferenceFileCache::State::Read,
            std::make_shared<const PreferenceFileCache::Dictionary>(
                std::move(root.MutableDictionary()))};
}

PreferenceFileCache::Content PreferenceReadFailure(const std::string& path, int error,
                                                   std::wstring& problem)
{
    if (error == ENOENT)
    {
        return {PreferenceFileCache::State::Missing, NoPreferenceEntries()};
    }
    problem =
        (LogFormat(L"PreferenceDomain: cannot read %1%: %2%; its settings are taken as empty") %
         path % std::string(std::strerror(error)))
            .Str();
    return {PreferenceFileCache::State::Unreadable, NoPreferenceEntries()};
}

PreferenceFileCache::Content ReadLocked(CachedPreferenceFile& file, const std::string& path,
                                        std::wstring& problem)
{
    // The stamp is taken before the bytes are read: a change in between
    // costs one more read, never a stale content.
    PreferenceFileStamp stamp;
    if (const int error = StampFile(path, stamp))
    {
        file.known = false;
        return PreferenceReadFailure(path, error, problem);
    }
    if (file.known && file.settled && file.stamp == stamp)
    {
        return file.content;
    }
    std::string bytes;
    const int error = klplatform::ReadWholeFile(path, bytes);
    ++file.counts.reads;
    if (error != 0)
    {
        file.known = false;
        return PreferenceReadFailure(path, error, problem);
    }
    if (!file.known || bytes != file.bytes)
    {
        file.content = ParsePreferenceFile(path, bytes, problem);
        file.bytes = std::move(bytes);
        ++file.counts.parses;
    }
    file.known = true;
    file.stamp = stamp;
    file.settled = IsPreferenceFileSettled(stamp);
    return file.content;
}

PreferenceFileCache::Content LookupLocked(const std::string& path, std::wstring& problem)
{
    PreferenceFileTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    CachedPreferenceFile& file = table.files[path];
    PreferenceFileCache::Content content = ReadLocked(file, path, problem);
    if (content.state != PreferenceFileCache::State::Unreadable)
    {
        file.reported.clear();
    }
    else if (problem.empty() || problem == file.reported)
    {
        problem.clear();
    }
    else
    {
        file.reported = problem;
    }
    return content;
}

}  // namespace

PreferenceFileCache::Content PreferenceFileCache::Lookup(const std::string& path)
{
    std::wstring problem;
    Content content = LookupLocked(path, problem);
    if (!problem.empty())
    {
        Log(problem, LogLevelError);
    }
    return content;
}

void PreferenceFileCache::Remember(const std::string& path, std::string bytes, Dictionary entries)
{
    PreferenceFileTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    CachedPreferenceFile& file = table.files[path];
    file.known = StampFile(path, file.stamp) == 0;
    if (!file.known)
    {
        return;
    }
    // Just written, so never settled: the next lookup compares the bytes,
    // which also catches a writer that replaced the file since.
    file.settled = false;
    file.bytes = std::move(bytes);
    file.content = {State::Read, std::make_shared<const Dictionary>(std::move(entries))};
}

PreferenceFileCache::Counts PreferenceFileCache::CountsFor(const std::string& path)
{
    PreferenceFileTable& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    const auto found = table.files.find(path);
    return found == table.files.end() ? Counts() : found->second.counts;
}

void PreferenceFileCache::SetClock(Clock clock)
{
    g_settleClock = clock != nullptr ? clock : &SystemClockSeconds;
}

}  // namespace klhelper
