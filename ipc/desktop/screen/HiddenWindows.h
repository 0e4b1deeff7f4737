#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace klhelper
{
class BCommand;
}

namespace klshared
{

// The windows kept out of the shared picture (the meeting's blacklist, by
// X window id): the interface adds and removes them, every session's screen
// paints them out. Any thread (one lock).
class HiddenWindows
{
public:
    // The interface's change of the meeting's blacklist (control command
    // 20): the window's number as 8 little-endian bytes (parameter 2) and
    // the operation (parameter 4: 20 adds, 21 removes).
    struct Change
    {
        std::uint64_t window = 0;
        bool add = false;
    };
    static constexpr std::uint8_t kChangeType = 20;
    // None for a command of another type or one whose parameters do not
    // make a change.
    static std::optional<Change> ReadChange(const klhelper::BCommand& command);
    // Takes a change; false when it changed nothing.
    bool Apply(const Change& change);

    // False when nothing changed.
    bool Add(std::uint64_t window);
    bool Remove(std::uint64_t window);
    // The windows and a count that grows with every change.
    std::vector<std::uint64_t> Get(std::uint64_t& version) const;
    std::uint64_t GetVersion() const;

private:
    mutable std::mutex m_mutex;
    std::set<std::uint64_t> m_windows;
    std::uint64_t m_version = 0;
};

}  // namespace klshared
