#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace klhelper
{

// The sixteen numbered master hosts derived from the built-in master host
// name, and the one this process uses. Installations spread over the hosts
// by the low four bits of their numeric ID; one without an ID draws a random
// host. The choice is made once and kept for the lifetime of the object.
//
// Threads: any. The list is built once under a mutex; the chosen index is an
// atomic that two first calls may both write (the later write wins); each
// entry is read under its own mutex.
class MasterServerList
{
public:
    static constexpr int kHostCount = 16;

    // Any 32-bit random number; only its low four bits are used.
    using RandomSource = std::function<std::uint32_t()>;
    // The built-in master host name: three labels separated by ".".
    using HostNameSource = std::function<std::wstring()>;

    explicit MasterServerList(RandomSource randomSource);
    ~MasterServerList();
    MasterServerList(const MasterServerList&) = delete;
    MasterServerList& operator=(const MasterServerList&) = delete;

    // The configured server unless it is empty or `useList` is set; else the
    // chosen list entry. On the first call the list is built from
    // `hostNameSource` (later calls do not ask it), and the first call that
    // needs an entry chooses it from `hint` (hint & 15) or, for hint 0, from
    // the random source.
    std::wstring GetMasterServer(const HostNameSource& hostNameSource, int hint,
                                 const std::wstring& configuredServer, bool useList);

    // The sixteen host names for a built-in name "a.b.c": "a1.b.c" to
    // "a16.b.c". A name without exactly three non-empty labels cannot be
    // numbered: every entry is then the name itself (and an error is logged).
    static std::vector<std::wstring> BuildHostNames(const std::wstring& builtInHostName);

    // -1 until an entry was chosen.
    int GetChosenIndex() const { return m_chosenIndex.load(); }

private:
    struct Entry;

    void BuildOnce(const HostNameSource& hostNameSource);
    int ChooseIndex(int hint);

    const RandomSource m_randomSource;
    std::mutex m_buildMutex;
    std::atomic<bool> m_built{false};
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::atomic<int> m_chosenIndex{-1};
};

}  // namespace klhelper
