#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "settings/plist/PlistValue.h"

namespace klhelper
{

// The parsed content of the preference files, one copy per file for the whole
// process, so that reading a value does not parse the file again (the
// settings read every registered key one by one at start-up).
//
// A lookup compares the file's device, inode, size, modification and status
// change times with those of the last read and reads it again when one
// differs. The writers of preference files replace them by rename, so a write
// by another process gives a new inode and new times. A change within the
// same tick of the file system's clock can keep all of them, so for a file
// whose times are younger than kSettleSeconds every lookup reads the bytes
// again and parses only when they differ from those last parsed.
//
// Any thread; lookups wait for one another while a file is read.
class PreferenceFileCache
{
public:
    using Dictionary = PlistValue::DictionaryType;

    enum class State
    {
        Missing,
        Read,
        Unreadable  // not readable, not a property list or its root no dictionary
    };
    struct Content
    {
        State state = State::Missing;
        // Never null; empty unless the state is Read.
        std::shared_ptr<const Dictionary> entries;
    };

    // Longer than the coarsest clock of the file systems in use (two seconds
    // on FAT), so that a change after that has other times.
    static constexpr int kSettleSeconds = 3;

    PreferenceFileCache() = delete;

    // The file's content, read and parsed again when it may have changed.
    // Logs why a file is unreadable once, and again only when the reason
    // changes or the file was read in between.
    static Content Lookup(const std::string& path);
    // Records what this process has just written to the file, under the
    // writers' locks, so that the next lookup need not parse it.
    static void Remember(const std::string& path, std::string bytes, Dictionary entries);
    // What the lookups of this process have done with the file so far.
    struct Counts
    {
        std::uint64_t reads = 0;
        std::uint64_t parses = 0;
    };
    static Counts CountsFor(const std::string& path);

    // The wall clock of the settle rule, seconds since 1970; null restores
    // the system clock. For tests, which cannot age a file's change time.
    using Clock = std::int64_t (*)();
    static void SetClock(Clock clock);
};

}  // namespace klhelper
