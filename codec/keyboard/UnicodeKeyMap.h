#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace klplatform
{
class KeyboardLayoutData;
}

namespace klshared
{

// Carbon modifier flags, as the key translation and key combinations use them.
constexpr std::uint32_t kCarbonCmdKey = 0x100;
constexpr std::uint32_t kCarbonShiftKey = 0x200;
constexpr std::uint32_t kCarbonAlphaLock = 0x400;
constexpr std::uint32_t kCarbonOptionKey = 0x800;
constexpr std::uint32_t kCarbonControlKey = 0x1000;

// The key presses that type one character: a key code with modifiers held,
// and for accented characters a dead key pressed before (with its own
// modifiers).
struct KeyCombination
{
    std::uint16_t keyCode = 0;
    std::optional<std::uint16_t> deadKeyCode;
    std::uint32_t modifierFlags = 0;
    std::uint32_t deadKeyModifierFlags = 0;

    // Order: dead-key modifiers, dead key, modifiers, key code; keys compare
    // missing first and the extra ISO key (10) after every other key.
    int Compare(const KeyCombination& other) const;
    std::string Description() const;
};

// Key-code order of combinations (a missing key first, key code 10 last).
int CompareKeyCodes(const std::optional<std::uint16_t>& a, const std::optional<std::uint16_t>& b);
// Carbon modifier flags to the flags of posted events; other bits dropped.
std::uint32_t CarbonFlagsToEventFlags(std::uint32_t carbonFlags);

// All key combinations that type one UTF-16 code unit.
class UnicodeKeyMapEntry
{
public:
    explicit UnicodeKeyMapEntry(std::uint16_t unicode) : m_unicode(unicode) {}

    std::uint16_t Unicode() const { return m_unicode; }
    const std::vector<KeyCombination>& KeyCombinations() const { return m_combinations; }
    // Adds the combination unless one already there makes it redundant.
    void AddKeyCombination(const KeyCombination& combination);
    // The combination to type with: without a dead key when possible, with
    // the fewest modifiers, on the lowest key code.
    std::optional<KeyCombination> FirstCombination() const;

private:
    std::uint16_t m_unicode;
    std::vector<KeyCombination> m_combinations;
};

using UnicodeMappings = std::map<std::uint16_t, UnicodeKeyMapEntry>;

// The table of every character a layout can type, built by running the key
// translation over the character keys in the eight modifier states, with
// and without each dead key. Thread-safe; tables are swapped atomically.
class UnicodeKeyMap
{
public:
    // Builds the US table at once; the current layout's table is built by
    // the factory's builder, and again whenever the selected layout changes.
    // At the login window the layout is the one the authorisation plug-in
    // names when asked (and again when it names another); without an answer
    // within 2 seconds the selected layout is taken.
    UnicodeKeyMap();
    // Builds both tables at once on this thread and observes nothing.
    explicit UnicodeKeyMap(const std::string& inputSourceId);
    ~UnicodeKeyMap();
    UnicodeKeyMap(const UnicodeKeyMap&) = delete;
    UnicodeKeyMap& operator=(const UnicodeKeyMap&) = delete;

    // The entry of the code unit in the current layout's table.
    std::optional<UnicodeKeyMapEntry> MappingForUnicode(std::uint16_t unicode) const;
    // For one code unit only: its entry on the US layout.
    std::optional<UnicodeKeyMapEntry> MappingForString(const std::u16string& text) const;
    // Whether the current layout's table was built at least once.
    bool HasMappings() const;

    // Builds a new table of a layout (null gives an empty table, logging
    // every failed translation).
    static UnicodeMappings CopyMappings(const klplatform::KeyboardLayoutData* layout);
    // The character keys of the attached keyboard, ascending.
    static const std::vector<std::uint16_t>& VirtualKeyCodes();
    static bool IsDeadKey(const klplatform::KeyboardLayoutData* layout, std::uint16_t keyCode,
                          std::uint32_t modifierFlags, std::uint32_t* deadKeyState);
    static std::uint16_t UnicodeForKeyCode(const klplatform::KeyboardLayoutData* layout,
                                           std::uint16_t keyCode, std::uint32_t modifierFlags,
                                           std::uint32_t deadKeyState);

private:
    struct State;
    static void KeyboardLayoutChanged(const std::shared_ptr<State>& state);
    static void AuthPluginKeyboardLayoutChanged(const std::shared_ptr<State>& state,
                                                const std::string& inputSourceId);
    // Loads the layout of the id (the selected one when empty) and builds its
    // table in the background.
    static void ReloadAndBuild(const std::shared_ptr<State>& state,
                               const std::string& inputSourceId);

    std::shared_ptr<State> m_state;
    std::uint64_t m_layoutObserver = 0;
    std::uint64_t m_authPluginObserver = 0;
};

// Makes the unicode key maps, runs their background builds (one worker
// thread, in order) and tells every observer when any map has finished a
// build. Observers run on the building thread with no lock held.
class UnicodeKeyMapFactory
{
public:
    using Job = std::function<void()>;
    using Runner = std::function<void(Job)>;
    using DelayedRunner = std::function<void(std::chrono::milliseconds, Job)>;
    using ObserverId = std::uint64_t;

    static UnicodeKeyMapFactory& Instance();
    ~UnicodeKeyMapFactory();

    std::unique_ptr<UnicodeKeyMap> NewUnicodeKeyMap();

    // Where builds run; an empty runner restores the worker thread. Tests
    // keep the jobs and run them when they want.
    void SetRunner(Runner runner);
    void RunBuild(Job job);
    // Where work waits for a time-out before it runs: the main loop, or a
    // test's manual clock; an empty runner restores the main loop.
    void SetDelayedRunner(DelayedRunner runner);
    void RunAfter(std::chrono::milliseconds delay, Job job);

    ObserverId AddFinishedObserver(std::function<void()> observer);
    void RemoveFinishedObserver(ObserverId id);
    void PostFinished();

private:
    UnicodeKeyMapFactory() = default;
    void WorkerLoop();

    std::mutex m_mutex;
    Runner m_runner;
    DelayedRunner m_delayedRunner;
    ObserverId m_lastId = 0;
    std::map<ObserverId, std::function<void()>> m_observers;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_worker;
};

}  // namespace klshared
